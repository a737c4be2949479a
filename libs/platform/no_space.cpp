// The not-enough-space error, byte-count texts and the free-space test seam (the same
// on every OS).
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/no_space.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace platform {

std::string FormatBytes(uint64_t bytes, bool roundUp) {
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  // Below 1024 the count is exact, with no decimal.
  if (bytes < 1024) return std::to_string(bytes) + " B";
  int unit = 0;
  long double v = static_cast<long double>(bytes);
  // Division stops at PB (index 5), so larger values stay in PB.
  while (v >= 1024 && unit < 5) {
    v /= 1024;
    ++unit;
  }
  long double tenths = v * 10;
  // The 1e-9 nudge keeps an exact value from moving a tenth through float error: 1024 bytes gives
  // v = 1 and tenths = 10, and ceil(10 - 1e-9) stays 10.
  tenths = roundUp ? std::ceil(tenths - 1e-9L) : std::floor(tenths + 1e-9L);
  // Rounding up may reach the next unit (1023.95 KB -> "1 MB").
  if (tenths >= 10240 && unit < 5) {
    // (1 << 20) - 1 bytes is 1023.999 KB; rounded up it becomes 10240 tenths, then ceil(10240 /
    // 1024) = 10 tenths of a MB, shown as "1 MB".
    tenths = std::ceil(tenths / 1024);
    ++unit;
  }
  const auto t = static_cast<uint64_t>(tenths);
  std::string out = std::to_string(t / 10);
  // Whole values drop the decimal, giving "300 MB" rather than "300.0 MB".
  if (t % 10 != 0) out += "." + std::to_string(t % 10);
  return out + " " + kUnits[unit];
}

namespace {
// The mutex guards the override so FreeSpace may read it from any thread while a test sets it.
std::mutex gFreeMu;
std::optional<uint64_t> gFreeForTests;
}  // namespace

void SetFreeSpaceForTests(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> lk(gFreeMu);
  gFreeForTests = bytes;
}

std::optional<uint64_t> FreeSpaceForTests() {
  std::lock_guard<std::mutex> lk(gFreeMu);
  return gFreeForTests;
}

tx::Error NoSpaceError(std::string_view path, uint64_t needed, uint64_t free) {
  std::string drive = winpath::VolumeName(path);
  // A path without a volume name is shown in its cleaned form instead.
  if (drive.empty()) drive = winpath::Clean(path);
  return tx::Error("磁盘空间不足：" + drive + " 需要 " + FormatBytes(needed, true) + "，可用 " +
                       FormatBytes(free, false),
                   tx::ErrorKind::NoSpace);
}

tx::Status CheckFreeSpace(std::string_view path, uint64_t needed) {
  auto free = FreeSpace(path);
  if (!free) return tx::Fail(free.error());
  if (needed > *free) return tx::Fail(NoSpaceError(path, needed, *free));
  return {};
}

tx::Error ExplainNoSpace(const tx::Error& err, std::string_view path, uint64_t needed) {
  if (!err.Is(tx::ErrorKind::NoSpace)) return err;
  auto free = FreeSpace(path);
  // When the free space cannot be queried, the text reports 0 bytes free.
  return NoSpaceError(path, needed, free ? *free : 0);
}

}  // namespace platform
