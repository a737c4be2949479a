// How failures are judged and shown, and the small numbers every report needs.
#include <algorithm>

#include "base/text.h"
#include "fetchdl/fetchdl.h"
#include "platform/platform.h"

namespace fetchdl {

namespace {

// Texts of failures that a new attempt can get past. They are matched in error texts
// from any layer (the transport's messages and the system's), besides the transport's
// own classification (ErrorKind::Transient).
constexpr std::string_view kTransientFragments[] = {
    "wsarecv",
    "wsasend",
    "connection was aborted",
    "connection reset",
    "broken pipe",
    "unexpected eof",
    "eof",
    "i/o timeout",
    "tls: handshake timeout",
    "use of closed network connection",
    "forcibly closed",
    "temporary failure",
    "network is unreachable",
    "no route to host",
    "http2: stream closed",
    "server closed idle connection",
};

}  // namespace

double Percent(int64_t received, int64_t total) {
  if (total <= 0) return 0;
  double p = static_cast<double>(received) * 100.0 / static_cast<double>(total);
  return std::min(p, 100.0);
}

int64_t pickTotal(int64_t expectedSize, int64_t attemptTotal, int64_t fileSize) {
  if (expectedSize > 0) return expectedSize;
  if (attemptTotal > 0) return attemptTotal;
  return fileSize;
}

int64_t fileSize(std::string_view path) {
  auto s = platform::FileSize(path);
  return s ? *s : 0;
}

bool isTransientNetErr(const tx::Error& err) {
  std::string lower = tx::ToLowerASCII(err.text());
  if (tx::HasPrefix(lower, "download http ")) return false;
  for (std::string_view f : kTransientFragments) {
    if (lower.find(f) != std::string::npos) return true;
  }
  return err.Is(tx::ErrorKind::Transient);
}

std::string friendlyNetErr(const tx::Error& err) {
  if (isTransientNetErr(err)) return kFriendlyNetText;
  return err.text();
}

}  // namespace fetchdl
