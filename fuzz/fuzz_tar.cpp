// tar.xz and tar.zst extraction of arbitrary bytes stays inside its destination and never
// writes through a link already there.
//
// The first byte picks the mode: the rest is used as the compressed file (0: XZ,
// 1: Zstandard), or as a tar stream that the harness compresses (2: XZ, 3: Zstandard),
// so the tar reader is reached without the fuzzer having to forge checksums.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archivex/archivex.h"
#include "archivex/testing/archive_builders.h"
#include "platform/platform.h"
#include "sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzzbox::Init();
  const int mode = data[0] % 4;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode == 2) body = archivex::testing::CompressXZ(body, 0);
  if (mode == 3) body = archivex::testing::CompressZstd(body);
  const bool xz = mode % 2 == 0;
  const std::string name = xz ? "a.tar.xz" : "a.tar.zst";
  if (!platform::WriteFile("C:\\fz\\" + name, body)) std::abort();
  // Odd-length inputs meet links planted in the destination; even ones an empty folder.
  if (size % 2 == 1) fuzzbox::PlantLinks();
  bool finished = false;
  int64_t last = 0;
  auto st = archivex::ExtractWithProgress(
      "C:\\fz\\" + name, fuzzbox::kDest,
      [&](int64_t done, int64_t total, double percent, const std::string& m) {
        if (percent < 0 || percent > 100 || done < last || done > total || finished) std::abort();
        last = done;
        finished = m == archivex::kExtracted;
      });
  if (st.has_value() != finished) std::abort();
  fuzzbox::CheckAndClean(name);
  return 0;
}
