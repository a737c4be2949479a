// The default install root and the folder a folder dialog starts in. Plain functions;
// any thread (read-only file-system queries).
#pragma once

#include <string>

namespace installroot {

// The first existing drive of D: to Z: joined with "Tarvex"; "D:\Tarvex" when none.
std::string preferredWindowsInstallRoot();
// The nearest existing folder at or above `path`, else its drive root, else the home
// folder, else "C:\".
std::string existingDirOrFallback(const std::string& path);

}  // namespace installroot
