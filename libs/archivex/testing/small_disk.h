// Runs test code against a really full disk: a child process in its own mount namespace
// (and user namespace when not privileged) with a small tmpfs mounted over a folder.
//
// Not for production use. Thread-compatible; the parent only waits.
#pragma once

#include <functional>
#include <string>

namespace archivex::testing {

enum class SmallDiskRun { Passed, Failed, Unavailable };

// Mounts a tmpfs of `kib` KiB over the existing host folder `hostDir` in a child process
// and runs `body` there; body returns "" when its checks pass, else what went wrong
// (printed to stderr). Unavailable when the system allows no private mount.
SmallDiskRun RunOnSmallDisk(const std::string& hostDir, int kib, const std::function<std::string()>& body);

}  // namespace archivex::testing
