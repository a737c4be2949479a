// The path component of a download address, as a URL parser sees it.
//
// Follows the common URL rules closely enough for choosing a package kind: scheme,
// "//authority", "?query" and "#fragment" are separated, the path is percent-decoded,
// an address with a scheme but no "/" after it is opaque (empty path). Texts that are
// not URLs (control characters, bad "%" escapes, an invalid host or port, a colon in
// the first segment of a scheme-less address) give no result. Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archivex {

std::optional<std::string> urlPath(std::string_view raw);

}  // namespace archivex
