// Where a component's package file goes in the download cache.
//
// The file is named <id>-<version><ext>. Both parts come from the catalogue, so the
// name is refused when it would place the file anywhere but inside the cache: ".."
// elements climbing out of it, or a ":" (a drive, or a Windows stream name). Any other
// name is kept as it is; a "/" or "\" in an id makes a subfolder of the cache.
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace installpath {

std::string packageFileName(std::string_view id, std::string_view version, std::string_view ext);

// cacheDir joined with fileName, or the error "illegal package file name: %q".
tx::Result<std::string> packagePathInCache(std::string_view cacheDir, std::string_view fileName);

// The refusal's text for `fileName`.
std::string illegalPackageNameText(std::string_view fileName);

}  // namespace installpath
