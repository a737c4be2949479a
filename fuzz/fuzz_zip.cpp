// Zip extraction of arbitrary bytes stays inside its destination, never writes through a
// link already there, and reports sane progress.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archivex/archivex.h"
#include "platform/platform.h"
#include "sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzbox::Init();
  const std::string archive = "C:\\fz\\a.zip";
  if (!platform::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  // Odd-length inputs meet links planted in the destination; even ones an empty folder.
  if (size % 2 == 1) fuzzbox::PlantLinks();
  bool finished = false;
  auto st = archivex::ExtractZipWithProgress(
      archive, fuzzbox::kDest, [&](int64_t done, int64_t, double percent, const std::string& m) {
        if (percent < 0 || percent > 100 || done < 0 || finished) std::abort();
        finished = m == archivex::kExtracted;
      });
  if (st.has_value() != finished) std::abort();  // the final report comes with success only
  fuzzbox::CheckAndClean("a.zip");
  return 0;
}
