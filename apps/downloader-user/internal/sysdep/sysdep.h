// Handing an address, a folder or a file to the desktop: open the address with its
// handler, show the folder in the file manager, start the file as if double-clicked.
//
// Each call starts one system program and returns at once; nothing waits for it,
// watches it or reads its exit status. The program is looked up on PATH at each call
// and the address or path goes to it as one argument, never through a shell, so no
// character in it can make anything else run. On Linux the program is `xdg-open`
// and paths are handed over as host paths.
//
// Errors: a refused address (OpenURL), else only a start failure (program not found, not startable, a path with no host
// form); the started program's own failure is never seen. Thread-safe; no shared state.
#pragma once

#include <string>

#include "base/error.h"

namespace sysdep {

// Opens a web address: "http://" or "https://" and a host. Anything else (a file
// address, a path, "--help") is refused with "只能打开 http 或 https 网址：<address>"
// and nothing is started.
tx::Status OpenURL(const std::string& address);
// Shows a folder (Windows-form path) in the file manager; a missing folder is passed
// on unchanged.
tx::Status OpenFolder(const std::string& path);
// Starts a file (Windows-form path): an executable runs, another file opens with its
// associated program.
tx::Status RunFile(const std::string& path);

}  // namespace sysdep
