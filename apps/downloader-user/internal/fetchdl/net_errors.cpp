// How failures are judged and shown, and the small numbers every report needs.
#include <algorithm>

#include "fetchdl/fetchdl.h"
#include "platform/platform.h"

namespace fetchdl {

// Caps the result at 100, so 7 of 5 gives 140 and returns 100. A total of zero or below returns 0
// instead of dividing by it.
double Percent(int64_t received, int64_t total) {
  if (total <= 0) return 0;
  double p = static_cast<double>(received) * 100.0 / static_cast<double>(total);
  return std::min(p, 100.0);
}

// Returns the first positive of the expected size and the attempt's total. Otherwise it returns
// the file size, whatever its sign.
int64_t pickTotal(int64_t expectedSize, int64_t attemptTotal, int64_t fileSize) {
  if (expectedSize > 0) return expectedSize;
  if (attemptTotal > 0) return attemptTotal;
  return fileSize;
}

// A size that cannot be read counts as 0.
int64_t fileSize(std::string_view path) {
  auto s = platform::FileSize(path);
  return s ? *s : 0;
}

bool isTransientNetErr(const tx::Error& err) { return err.Is(tx::ErrorKind::Transient); }

std::string friendlyNetErr(const tx::Error& err) {
  // Every transient failure shows one shared text.
  if (isTransientNetErr(err)) return kFriendlyNetText;
  return err.text();
}

}  // namespace fetchdl
