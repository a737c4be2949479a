// XZ decompression with liblzma.
#include <lzma.h>

#include <algorithm>
#include <string>

#include "archivex/tar_source.h"

namespace archivex {

namespace {

// Input is read from the file in 64 KiB pieces; each Next call hands out at most 256 KiB of
// decompressed data, the size of out_.
constexpr size_t kInBuffer = 64 * 1024;
constexpr size_t kOutBuffer = 256 * 1024;
// The fixed size of an xz stream header; Start feeds the decoder exactly this many bytes and no
// more.
constexpr size_t kStreamHeader = 12;

// The decoder's error, in the words of the xz tool.
tx::Error lzmaError(lzma_ret ret) {
  switch (ret) {
    case LZMA_FORMAT_ERROR: return tx::Error("file format not recognized");
    case LZMA_OPTIONS_ERROR: return tx::Error("unsupported options");
    case LZMA_DATA_ERROR: return tx::Error("compressed data is corrupt");
    case LZMA_BUF_ERROR: return tx::Error("unexpected end of input");
    case LZMA_MEM_ERROR: return tx::Error("cannot allocate memory");
    case LZMA_UNSUPPORTED_CHECK: return tx::Error("unsupported type of integrity check");
    default: return tx::Error("internal error (bug) " + std::to_string(static_cast<int>(ret)));
  }
}

class XZSource final : public TarSource {
 public:
  explicit XZSource(platform::File* file) : TarSource(file), in_(kInBuffer), out_(kOutBuffer) {}
  ~XZSource() override { lzma_end(&s_); }

  // Starts the decoder and runs it over the stream header only.
  tx::Status Start() {
    // UINT64_MAX sets no memory limit, and LZMA_CONCATENATED lets several streams follow one
    // another, which is why Next must pass LZMA_FINISH once the input has run out.
    if (lzma_ret r = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED); r != LZMA_OK) {
      return tx::Fail(lzmaError(r));
    }
    // Only the header is decoded here, so a file that is not xz fails when the source is made
    // rather than on the first Next; the bytes after the header are hidden by shrinking avail_in
    // and given back afterwards, so Next starts with them.
    while (consumedByDecoder_ < kStreamHeader) {
      if (auto st = fill(); !st) return st;
      // fill succeeded but had nothing to give: the file ended inside the header.
      if (s_.avail_in == 0) return tx::Fail(lzmaError(LZMA_BUF_ERROR));
      const size_t give = std::min(s_.avail_in, kStreamHeader - consumedByDecoder_);
      const size_t rest = s_.avail_in - give;
      s_.avail_in = give;
      s_.next_out = reinterpret_cast<uint8_t*>(out_.data());
      s_.avail_out = out_.size();
      const lzma_ret r = lzma_code(&s_, LZMA_RUN);
      const size_t used = give - s_.avail_in;
      consumedByDecoder_ += used;
      s_.avail_in += rest;
      if (r != LZMA_OK) return tx::Fail(lzmaError(r));
      if (used == 0) return tx::Fail(lzmaError(LZMA_PROG_ERROR));  // cannot happen: no progress
    }
    return {};
  }

  tx::Result<std::span<const char>> Next() override {
    if (ended_) return std::span<const char>();
    for (;;) {
      if (auto st = fill(); !st) return tx::Fail(st.error());
      s_.next_out = reinterpret_cast<uint8_t*>(out_.data());
      s_.avail_out = out_.size();
      // Once fill has seen the end of the file, LZMA_FINISH tells the decoder that no more input
      // follows.
      const lzma_ret r = lzma_code(&s_, eof_ ? LZMA_FINISH : LZMA_RUN);
      const size_t produced = out_.size() - s_.avail_out;
      if (r == LZMA_STREAM_END) ended_ = true;
      else if (r != LZMA_OK) return tx::Fail(lzmaError(r));
      // The loop goes on while the decoder only consumes input; an end with nothing produced
      // returns an empty span, as every later call does.
      if (produced > 0 || ended_) return std::span<const char>(out_.data(), produced);
    }
  }

 private:
  // Refills the input when the decoder has used all of it.
  tx::Status fill() {
    // Unread input must reach the decoder first, and after the end of the file there is nothing
    // left to read.
    if (s_.avail_in > 0 || eof_) return {};
    auto n = readInput(in_.data(), in_.size());
    if (!n) return tx::Fail(n.error());
    if (*n == 0) eof_ = true;
    s_.next_in = reinterpret_cast<const uint8_t*>(in_.data());
    s_.avail_in = *n;
    return {};
  }

  lzma_stream s_ = LZMA_STREAM_INIT;
  std::vector<char> in_, out_;
  size_t consumedByDecoder_ = 0;
  bool eof_ = false;
  bool ended_ = false;
};

}  // namespace

tx::Result<std::unique_ptr<TarSource>> newXZSource(platform::File* file) {
  auto src = std::make_unique<XZSource>(file);
  if (auto st = src->Start(); !st) return tx::Fail(tx::Error::Prefix("xz: ", st.error()));
  return std::unique_ptr<TarSource>(std::move(src));
}

}  // namespace archivex
