// Install-root helpers shared by the operation files: the default-root search and the
// dialog's starting folder. Thread-safe (read-only file-system queries).
#pragma once

#include <string>

namespace service {

// The first existing drive of D: to Z: joined with "Tarvex"; "D:\Tarvex" when none.
std::string preferredWindowsInstallRoot();
// The nearest existing folder at or above `path`, else its drive root, else the home
// folder, else "C:\".
std::string existingDirOrFallback(const std::string& path);

}  // namespace service
