// Shared by the platforms' FreeSpace: the value SetFreeSpaceForTests set, if any.
// Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

std::optional<uint64_t> FreeSpaceForTests();

}  // namespace platform
