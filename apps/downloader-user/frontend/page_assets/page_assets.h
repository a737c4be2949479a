#pragma once
// The page's built files (index.html, its one script and style sheet, the
// icon), embedded in the executable so that the shell and the dev host serve
// them without touching the disk.
//
// Data are immutable and live for the whole process: every function is
// thread-safe and the returned views never dangle. Nothing here fails; a
// missing file is a nullptr.
#include <span>
#include <string_view>

namespace page_assets {

struct Asset {
  std::string_view path;  // "/index.html", "/assets/index.js", ...
  std::string_view mime;  // Content-Type to send, with charset for text
  std::string_view data;  // the file's bytes
};

// The embedded file served at `path`; "/" means "/index.html". nullptr when there is none.
// Query strings are not part of `path`. Thread-safe (immutable data).
const Asset* Find(std::string_view path);
std::span<const Asset> All();
std::string_view AppIconPng();  // the 512 x 512 application icon

}  // namespace page_assets
