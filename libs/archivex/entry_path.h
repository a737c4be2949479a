// The two tests that keep every extracted entry inside the destination.
//
// Names are entry names already normalised to "/" separators by the extractor.
// Pure and thread-safe, except makeDestRoot and the writers below, which touch the disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace archivex {

// Creates `destDir` with its parents (0755) and returns the cleaned destination root.
// A relative destination stays relative: every target is built from it by the same
// lexical rules, so the inside test needs no current directory.
tx::Result<std::string> makeDestRoot(std::string_view destDir);

// First test: an empty name, a name beginning with "../" or containing "/../".
bool escapesByName(std::string_view name);

// The target of `name` under `destDir` (slashes turned into "\", "." and ".." resolved),
// or nothing when it lies outside `root`, i.e. is neither the root nor below it.
std::optional<std::string> targetInside(std::string_view root, std::string_view name);

// The writers of entries: `target` is a targetInside result for `root`. Nothing below
// `root` that is already a link on disk is followed, so no entry lands outside through
// one; meeting a link fails with kind Escape (see illegalPath). Missing folders of the
// entry are created (0755).
tx::Status makeDirInside(std::string_view root, std::string_view target);
tx::Result<platform::File> createFileInside(std::string_view root, std::string_view target, uint32_t perm);

// `st` unchanged, except that an entry that met a link becomes
// "illegal path in <format>: <quoted name>".
tx::Status illegalPath(tx::Status st, std::string_view format, std::string_view name);

}  // namespace archivex
