// Decompressed streams that feed the tar reader, read from an open archive file.
//
// A source reads the compressed file sequentially and counts the bytes it has read
// (the progress measure of the tar extractors). Errors of the decompressor carry its
// own wording; errors reading the file are the file system's. Owned by one extraction,
// used on one thread; the file must outlive the source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace archivex {

class TarSource {
 public:
  explicit TarSource(platform::File* file) : file_(file) {}
  virtual ~TarSource() = default;
  TarSource(const TarSource&) = delete;
  TarSource& operator=(const TarSource&) = delete;

  // The next decompressed bytes, valid until the next call; empty at the regular end.
  virtual tx::Result<std::span<const char>> Next() = 0;
  // Bytes of the compressed file read so far; any thread may ask.
  virtual int64_t consumed() const { return consumed_.load(std::memory_order_relaxed); }

 protected:
  // Reads up to n bytes of the compressed file; 0 at its end.
  tx::Result<size_t> readInput(char* buf, size_t n) {
    auto r = file_->Read(buf, n);
    if (r) consumed_.fetch_add(static_cast<int64_t>(*r), std::memory_order_relaxed);
    return r;
  }

 private:
  platform::File* file_;
  std::atomic<int64_t> consumed_{0};
};

// XZ (several concatenated streams and padding, no memory limit). Reads and checks the
// stream header now: a file that is not XZ fails with "xz: <decoder error>".
tx::Result<std::unique_ptr<TarSource>> newXZSource(platform::File* file);

// Zstandard, accepting windows up to 512 MiB. Checks nothing now: input that is not
// Zstandard fails at the first Next() with the decoder's error. Set-up failures give
// "zstd: <error>".
tx::Result<std::unique_ptr<TarSource>> newZstdSource(platform::File* file);

// Runs `inner` on a helper thread a few MiB ahead of the reader, so decompression
// overlaps with writing the entries (as a "tar | xz -d" pipeline does). Same results,
// errors and end as `inner`; destroying it stops and joins the helper.
std::unique_ptr<TarSource> withReadAhead(std::unique_ptr<TarSource> inner);

}  // namespace archivex
