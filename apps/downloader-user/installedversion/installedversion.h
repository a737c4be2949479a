// The installed-version stamp: a small file ".tx_installed_version" that the installer
// leaves in an install directory so the product list can tell which catalogue version it
// holds. The file is the trimmed version ("unknown" when empty) and one line feed.
//
// Stateless, thread-safe; all file access goes through platform/.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace installedversion {

inline constexpr const char* kStampName = ".tx_installed_version";

// `dir` joined with the stamp's file name.
std::string installedVersionPath(std::string_view dir);

// Creates `dir` (0755) and writes the stamp (0644), replacing an older one. A blank
// `dir` writes nothing and succeeds. Errors are the file system's, unchanged.
tx::Status writeInstalledVersion(std::string_view dir, std::string_view version);

// The recorded version, trimmed; "" when `dir` is blank or the stamp cannot be read.
std::string readInstalledVersion(std::string_view dir);

// Whether an update is to be offered: false when the catalogue version is blank, true
// when only the local one is blank, else whether they differ ignoring letter case.
bool versionsDiffer(std::string_view local, std::string_view catalogue);

}  // namespace installedversion
