// Runs test code against a really full disk: a child process in its own mount namespace
// (and user namespace when not privileged) with a small tmpfs mounted over a folder.
//
// Not for production use. Thread-compatible; the parent only waits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/error.h"

namespace archivex::testing {

enum class SmallDiskRun { Passed, Failed, Unavailable };

// Mounts a tmpfs of `kib` KiB over the existing host folder `hostDir` in a child process
// and runs `body` there; body returns "" when its checks pass, else what went wrong
// (printed to stderr). Unavailable when the system allows no private mount.
SmallDiskRun RunOnSmallDisk(const std::string& hostDir, int kib, const std::function<std::string()>& body);

// `bytes` of noise that no compressor shrinks.
std::string Incompressible(size_t bytes);

// Runs `extract` on a 64 KiB disk over `hostDir` (drive C's "C:\small" on the host)
// with the free-space check told there is a gigabyte, so the disk fills while writing.
// Passed when the extraction then fails with the check's own no-space error for C:.
SmallDiskRun ExtractOntoFullDisk(const std::string& hostDir, const std::function<tx::Status()>& extract);

}  // namespace archivex::testing
