#include "pkghash/pkghash.h"

#include <chrono>
#include <vector>

#include "pkghash/md5.h"
#include "platform/platform.h"

namespace pkghash {

namespace {

constexpr size_t kChunk = 1 << 20;  // 1 MiB
constexpr auto kReportEvery = std::chrono::milliseconds(200);

}  // namespace

tx::Result<std::string> FileMD5WithProgress(std::string_view path, const HashProgressFn& progress) {
  auto f = platform::File::Open(path, platform::File::Mode::Read);
  if (!f) return tx::Fail(f.error());
  auto size = f->Size();
  if (!size) return tx::Fail(size.error());
  const int64_t total = *size;

  auto md5 = Md5::New();
  if (!md5) return tx::Fail(md5.error());

  if (progress) progress(0, total);
  std::vector<unsigned char> buf(kChunk);
  int64_t done = 0;
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    // Fill the whole chunk where the file allows, so every call hashes a full 1 MiB.
    size_t have = 0;
    while (have < kChunk) {
      auto n = f->Read(buf.data() + have, kChunk - have);
      if (!n) return tx::Fail(n.error());
      if (*n == 0) break;
      have += *n;
    }
    if (have == 0) break;
    md5->Update(buf.data(), have);
    done += static_cast<int64_t>(have);
    if (progress) {
      auto now = std::chrono::steady_clock::now();
      if (now - last > kReportEvery || done >= total) {
        progress(done, total);
        last = now;
      }
    }
    if (have < kChunk) break;
  }
  if (progress) progress(done, total);

  return md5->Hex();
}

std::string HexDigest(const unsigned char* md, size_t n) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

}  // namespace pkghash
