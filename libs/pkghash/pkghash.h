// pkghash: MD5 of a package file, with progress.
//
// Reads the file in 1 MiB chunks. `progress` (may be empty) is called with (0, size)
// first, then with (hashed, size) after a chunk when more than 200 ms passed since the
// previous call or when everything is hashed, and once more at the end of the file.
// Returns 32 lower-case hex digits, or the open/read error (Go-like OS text).
// Runs on the caller's thread; `path` is a Windows-form path (platform/platform.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pkghash {

using HashProgressFn = std::function<void(int64_t done, int64_t total)>;

tx::Result<std::string> FileMD5WithProgress(std::string_view path, const HashProgressFn& progress = {});

}  // namespace pkghash
