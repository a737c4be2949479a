// Lexical Windows path rules, the same on every OS.
//
// Paths are UTF-8 text in Windows form: "\" separators (a "/" is accepted as one),
// an optional volume name (a drive "D:" or a UNC prefix "\\host\share"). Nothing here
// touches the file system; platform/ maps these paths to the host at system calls.
// All functions are pure and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace winpath {

inline constexpr char kSeparator = '\\';

bool IsSeparator(char c);

// Length of the leading volume name: 2 for "D:", the length of "\\host\share" for UNC
// paths, 0 otherwise.
size_t VolumeNameLen(std::string_view path);
std::string VolumeName(std::string_view path);

// Lexical cleaning: "/" becomes "\", repeated separators collapse, "." elements go,
// ".." removes the element before it (and is dropped at a root), a trailing
// separator goes except after a drive root, an empty result becomes ".".
// "D:" becomes "D:." and "D:/Tarvex/apps" becomes "D:\Tarvex\apps".
std::string Clean(std::string_view path);

// Joins the non-empty elements with "\" and cleans the result; "" when all are empty.
std::string Join(std::initializer_list<std::string_view> elems);
std::string JoinList(const std::vector<std::string>& elems);

// Last element, without trailing separators; "." for "", "\" for a root.
std::string Base(std::string_view path);
// Everything but the last element, cleaned; the volume is kept.
std::string Dir(std::string_view path);
// The extension of Base(path) from its last "." ("" when none).
std::string Ext(std::string_view path);

// Absolute: a volume (drive or UNC) followed by a separator ("D:\x", "\\h\s\x").
bool IsAbs(std::string_view path);

// Turns every "/" into "\" (no cleaning).
std::string FromSlash(std::string_view path);

// The path of `targ` relative to `base`, comparing volume names and elements without
// regard to letter case, as Windows does. Fails when no such path exists (different
// volumes, one rooted and the other not, `base` reaching above with "..").
tx::Result<std::string> Rel(std::string_view base, std::string_view targ);

// Splits a cleaned relative or rooted path into its elements (volume excluded).
std::vector<std::string> Elements(std::string_view path);

}  // namespace winpath
