// The preferences file that remembers the last accepted install root:
// <roaming>\Tarvex\tx_startup\prefs.json, where <roaming> is the trimmed APPDATA or
// else <home>\AppData\Roaming. Reading fails silently; writing failures are only
// logged. Thread-safe as far as the file system is.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace installroot {

// The folder, or nullopt when there is no preferences location (blank home); an error
// when the home folder cannot be had.
tx::Result<std::optional<std::string>> prefsDir();
tx::Result<std::optional<std::string>> prefsPath();

// The saved root, trimmed, or "" on any failure.
std::string loadSavedInstallRoot();
// Saves the trimmed root; does nothing for a blank one.
void saveInstallRootPrefs(const std::string& root);

// The exact file content for a root: "{\n  \"install_root\": \"D:\\\\Tarvex\"\n}".
std::string encodePrefs(const std::string& root);

}  // namespace installroot
