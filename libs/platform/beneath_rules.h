// The platform-neutral rules of the functions that work beneath a folder (posix/ and
// win32/ share them): which relative paths may be walked at all, how the results are
// named in error texts, and when a removal is refused as not inside its root. Each
// platform supplies only its OS error numbers and texts. Thread-safe, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform::beneath {

// `dest` and `rel` joined for error texts ("D:\x" and "bin/a" give "D:\x\bin\a").
std::string Display(std::string_view dest, std::string_view rel);

// "<op> <shown>: path goes through a link", kind Escape, carrying the OS's number.
tx::Error LinkError(std::string_view op, const std::string& shown, int sysCode);

// What the platform refuses in a relative path before it is walked.
struct NameRules {
  // The error for a path holding a NUL (the OS would cut it there and name another file).
  tx::Error (*nul)(const std::string& shown);
  // The error for an element the OS would read as something else; nullptr: none.
  std::optional<tx::Error> (*element)(std::string_view el, const std::string& shown) = nullptr;
};

// The elements of `rel` ("\" or "/" separators; empty and "." elements dropped). A rooted
// path or one with a drive fails with kind Escape ("path is not relative"), as does any
// ".." element ("path leaves its folder"): neither can stay beneath anything.
tx::Result<std::vector<std::string>> Split(std::string_view rel, const std::string& shown, const NameRules& rules);

// The two relative paths of a rename beneath `dest`, split by Split, with their display
// forms. Neither may name `dest` itself: "rename <from> <to>: invalid argument", kind
// Other, carrying the OS's number `invalidCode`.
struct RenamePaths {
  std::vector<std::string> from, to;
  std::string fromShown, toShown;
};
tx::Result<RenamePaths> SplitRename(std::string_view dest, std::string_view fromRel, std::string_view toRel,
                                    const NameRules& rules, int invalidCode);

// A removal beneath `root` goes ahead only for a path strictly inside it: nothing when
// `inside` holds, else "remove <path>: not inside <root>" with kind Escape.
tx::Status RequireInside(bool inside, std::string_view path, std::string_view root);

}  // namespace platform::beneath
