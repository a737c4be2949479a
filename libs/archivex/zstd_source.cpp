// Zstandard decompression with libzstd.
#include <zstd.h>

#include <string>

#include "archivex/tar_source.h"

namespace archivex {

namespace {

// Frames may declare windows up to 2^29 bytes (512 MiB); the library's default stops
// at 2^27.
constexpr int kWindowLogMax = 29;

// Lowercases the first letter of the library's error name so it reads on after the "zstd: "
// prefix; for example, "Foo bar" becomes "zstd: foo bar".
tx::Error zstdError(size_t code) {
  std::string text = ZSTD_getErrorName(code);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return tx::Error("zstd: " + text);
}

class ZstdSource final : public TarSource {
 public:
  // The input buffer takes the library's suggested read size, and the output buffer takes twice
  // its suggested flush size.
  explicit ZstdSource(platform::File* file)
      : TarSource(file), in_(ZSTD_DStreamInSize()), out_(ZSTD_DStreamOutSize() * 2) {}
  ~ZstdSource() override { ZSTD_freeDCtx(dctx_); }

  // Must succeed before the first Next. newZstdSource calls it and puts "zstd: " in front of its
  // errors.
  tx::Status Start() {
    dctx_ = ZSTD_createDCtx();
    if (!dctx_) return tx::Fail("cannot allocate memory");
    const size_t r = ZSTD_DCtx_setParameter(dctx_, ZSTD_d_windowLogMax, kWindowLogMax);
    if (ZSTD_isError(r)) return tx::Fail(tx::Error(ZSTD_getErrorName(r)));
    return {};
  }

  tx::Result<std::span<const char>> Next() override {
    for (;;) {
      // Refills only after the previous read is fully used. A read of zero bytes marks the end of
      // input.
      if (in_buf_.pos == in_buf_.size && !eof_) {
        auto n = readInput(in_.data(), in_.size());
        if (!n) return tx::Fail(n.error());
        in_buf_ = ZSTD_inBuffer{in_.data(), *n, 0};
        if (*n == 0) eof_ = true;
      }
      if (in_buf_.pos == in_buf_.size && eof_ && !pending_) {
        // All input used: the end is regular only between frames.
        if (frameOpen_) return tx::Fail("zstd: unexpected end of input");
        return std::span<const char>();
      }
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      const size_t before = in_buf_.pos;
      const size_t r = ZSTD_decompressStream(dctx_, &out, &in_buf_);
      if (ZSTD_isError(r)) return tx::Fail(zstdError(r));
      // Using up input means a frame is in progress. A return of 0 means the frame is fully
      // decoded and flushed, so input may end here.
      if (in_buf_.pos > before) frameOpen_ = true;
      if (r == 0) frameOpen_ = false;
      // A full output buffer may hide more output that needs no further input.
      pending_ = out.pos == out.size;
      // The span points into out_, and the next call overwrites it.
      if (out.pos > 0) return std::span<const char>(out_.data(), out.pos);
      // No input was used, none is left and no output came: the frame was cut short.
      if (in_buf_.pos == before && in_buf_.pos == in_buf_.size && eof_ && frameOpen_) {
        return tx::Fail("zstd: unexpected end of input");
      }
    }
  }

 private:
  ZSTD_DCtx* dctx_ = nullptr;
  std::vector<char> in_, out_;
  ZSTD_inBuffer in_buf_{nullptr, 0, 0};
  bool eof_ = false;
  bool frameOpen_ = false;
  bool pending_ = false;
};

}  // namespace

tx::Result<std::unique_ptr<TarSource>> newZstdSource(platform::File* file) {
  auto src = std::make_unique<ZstdSource>(file);
  if (auto st = src->Start(); !st) return tx::Fail(tx::Error::Prefix("zstd: ", st.error()));
  return std::unique_ptr<TarSource>(std::move(src));
}

}  // namespace archivex
