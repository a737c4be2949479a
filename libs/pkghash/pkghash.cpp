#include "pkghash/pkghash.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/platform.h"

namespace pkghash {

namespace {

constexpr size_t kChunk = 1 << 20;  // 1 MiB
constexpr auto kReportEvery = std::chrono::milliseconds(200);

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

CtxPtr NewMD5() {
  CtxPtr c(EVP_MD_CTX_new());
  if (c && EVP_DigestInit_ex(c.get(), EVP_md5(), nullptr) != 1) c.reset();
  return c;
}

std::string HexOf(EVP_MD_CTX* c) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (EVP_DigestFinal_ex(c, md, &mdLen) != 1) return {};
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(mdLen * 2);
  for (unsigned int i = 0; i < mdLen; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

// Reads until `n` bytes are in `buf` or the file ends; the count read.
tx::Result<size_t> ReadFull(platform::File& f, unsigned char* buf, size_t n) {
  size_t have = 0;
  while (have < n) {
    auto r = f.Read(buf + have, n - have);
    if (!r) return tx::Fail(r.error());
    if (*r == 0) break;
    have += *r;
  }
  return have;
}

}  // namespace

tx::Result<std::string> FileMD5WithProgress(std::string_view path, const HashProgressFn& progress) {
  auto f = platform::File::Open(path, platform::File::Mode::Read);
  if (!f) return tx::Fail(f.error());
  auto size = f->Size();
  if (!size) return tx::Fail(size.error());
  const int64_t total = *size;

  CtxPtr ctx = NewMD5();
  if (!ctx) return tx::Fail("md5: cannot initialise digest");

  if (progress) progress(0, total);
  std::vector<unsigned char> buf(kChunk);
  int64_t done = 0;
  auto last = std::chrono::steady_clock::now();
  for (;;) {
    // Fill the whole chunk where the file allows, so every call hashes a full 1 MiB.
    auto have = ReadFull(*f, buf.data(), kChunk);
    if (!have) return tx::Fail(have.error());
    if (*have == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), *have);
    done += static_cast<int64_t>(*have);
    if (progress) {
      auto now = std::chrono::steady_clock::now();
      if (now - last > kReportEvery || done >= total) {
        progress(done, total);
        last = now;
      }
    }
    if (*have < kChunk) break;
  }
  if (progress) progress(done, total);

  std::string out = HexOf(ctx.get());
  if (out.empty()) return tx::Fail("md5: cannot finish digest");
  return out;
}

struct StreamMD5::Ctx {
  CtxPtr c = NewMD5();
};

StreamMD5::StreamMD5() : ctx_(std::make_unique<Ctx>()) {}
StreamMD5::~StreamMD5() = default;
StreamMD5::StreamMD5(StreamMD5&&) noexcept = default;
StreamMD5& StreamMD5::operator=(StreamMD5&&) noexcept = default;

void StreamMD5::Update(const void* data, size_t n) {
  if (n == 0) return;
  if (ctx_->c) EVP_DigestUpdate(ctx_->c.get(), data, n);
  size_ += static_cast<int64_t>(n);
}

void StreamMD5::Reset() {
  ctx_->c = NewMD5();
  size_ = 0;
}

std::string StreamMD5::Hex() const {
  if (!ctx_->c) return {};
  CtxPtr copy(EVP_MD_CTX_new());
  if (!copy || EVP_MD_CTX_copy_ex(copy.get(), ctx_->c.get()) != 1) return {};
  return HexOf(copy.get());
}

tx::Status HashFilePrefix(std::string_view path, int64_t n, StreamMD5& md5) {
  md5.Reset();
  auto f = platform::File::Open(path, platform::File::Mode::Read);
  if (!f) return tx::Fail(f.error());
  std::vector<unsigned char> buf(kChunk);
  while (md5.size() < n) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(kChunk, n - md5.size()));
    auto have = ReadFull(*f, buf.data(), want);
    if (!have) {
      md5.Reset();
      return tx::Fail(have.error());
    }
    if (*have == 0) {
      const int64_t got = md5.size();
      md5.Reset();
      return tx::Fail(fmt::format("read {}: file ends at {} of {} bytes", path, got, n));
    }
    md5.Update(buf.data(), *have);
  }
  return tx::Ok();
}

}  // namespace pkghash
