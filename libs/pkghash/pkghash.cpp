/*
 * Computes MD5 digests of package files. FileMD5WithProgress reads a whole file in 1 MiB chunks
 * and reports progress to an optional callback. StreamMD5 keeps a running digest that a download
 * feeds as bytes arrive, and HashFilePrefix seeds it from the bytes already on disk. StreamMD5
 * holds its Md5 in an optional, so a failed initialisation leaves it counting bytes but yielding
 * an empty digest. HexDigest formats the raw digest for either Md5 backend.
 */
#include "pkghash/pkghash.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "pkghash/md5.h"
#include "platform/platform.h"

namespace pkghash {

namespace {

constexpr size_t kChunk = 1 << 20;  // 1 MiB
// Between the first and last reports, a chunk is reported only when more than 200 ms passed since
// the previous report.
constexpr auto kReportEvery = std::chrono::milliseconds(200);

// Reads until `n` bytes are in `buf` or the file ends; the count read.
tx::Result<size_t> ReadFull(platform::File& f, unsigned char* buf, size_t n) {
  size_t have = 0;
  while (have < n) {
    auto r = f.Read(buf + have, n - have);
    if (!r) return tx::Fail(r.error());
    // A zero read is the end of the file; the caller then sees a count below n.
    if (*r == 0) break;
    have += *r;
  }
  return have;
}

std::optional<Md5> NewOrNothing() {
  auto m = Md5::New();
  if (!m) return std::nullopt;
  return std::move(*m);
}

}  // namespace

struct StreamMD5::Ctx {
  // When Md5::New fails this stays empty; Update then only counts bytes, and Hex returns an empty
  // string.
  std::optional<Md5> md5 = NewOrNothing();
};

StreamMD5::StreamMD5() : ctx_(std::make_unique<Ctx>()) {}
StreamMD5::~StreamMD5() = default;
StreamMD5::StreamMD5(StreamMD5&&) noexcept = default;
StreamMD5& StreamMD5::operator=(StreamMD5&&) noexcept = default;

void StreamMD5::Update(const void* data, size_t n) {
  if (n == 0) return;
  if (ctx_->md5) ctx_->md5->Update(data, n);
  size_ += static_cast<int64_t>(n);
}

void StreamMD5::Reset() {
  ctx_->md5 = NewOrNothing();
  size_ = 0;
}

std::string StreamMD5::Hex() const {
  if (!ctx_->md5) return {};
  // The digest is taken from a copy because finishing ends a hash; the original keeps accepting
  // bytes.
  auto copy = ctx_->md5->Clone();
  if (!copy) return {};
  auto hex = copy->Hex();
  return hex ? *hex : std::string();
}

tx::Status HashFilePrefix(std::string_view path, int64_t n, StreamMD5& md5) {
  md5.Reset();
  auto f = platform::File::Open(path, platform::File::Mode::Read);
  if (!f) return tx::Fail(f.error());
  std::vector<unsigned char> buf(kChunk);
  while (md5.size() < n) {
    // Asks only for the bytes still missing: with n = 2500000 the reads want 1048576, 1048576 and
    // then 402848.
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, n - md5.size()));
    auto have = ReadFull(*f, buf.data(), want);
    if (!have) {
      md5.Reset();
      return tx::Fail(have.error());
    }
    // The file ended before n bytes. The partial digest is dropped, so nothing can be appended to
    // a wrong prefix.
    if (*have == 0) {
      const int64_t got = md5.size();
      md5.Reset();
      return tx::Fail(fmt::format("read {}: file ends at {} of {} bytes", path, got, n));
    }
    md5.Update(buf.data(), *have);
  }
  return tx::Ok();
}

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
      // done >= total makes the chunk that reaches the file size always reported, so the last two
      // calls both carry (total, total).
      if (now - last > kReportEvery || done >= total) {
        progress(done, total);
        last = now;
      }
    }
    // A short chunk means the end of the file, so no further read is made; a file of exact 1 MiB
    // multiples ends on the next empty read instead.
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
