// The checks run on a small disk, the same on every system.
#include <cstdint>

#include "archivex/testing/small_disk.h"
#include "platform/platform.h"

namespace archivex::testing {

std::string Incompressible(size_t bytes) {
  std::string noise(bytes, '\0');
  uint32_t x = 7;
  // Each byte comes from a linear congruential step, keeping the top eight bits. The fixed seed
  // makes the noise the same on every run.
  for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  return noise;
}

SmallDiskRun ExtractOntoFullDisk(const std::string& hostDir, const std::function<tx::Status()>& extract) {
  return RunOnSmallDisk(hostDir, 64, [&extract]() -> std::string {
    // A gigabyte reported free lets the pre-check pass, so only the 64 KiB tmpfs stops the writes.
    platform::SetFreeSpaceForTests(1ull << 30);
    auto st = extract();
    if (st) return "extraction succeeded";
    if (!st.error().Is(tx::ErrorKind::NoSpace) || !st.error().text().starts_with("磁盘空间不足：C: 需要 ")) {
      return st.error().text();
    }
    return "";
  });
}

}  // namespace archivex::testing
