// pkghash: MD5 of a package file, with progress, and MD5 of bytes as they arrive.
//
// FileMD5WithProgress reads the file in 1 MiB chunks. `progress` (may be empty) is called
// with (0, size) first, then with (hashed, size) after a chunk when more than 200 ms passed
// since the previous call or when everything is hashed, and once more at the end of the
// file. Returns 32 lower-case hex digits, or the open/read error (the OS text).
//
// StreamMD5 hashes a file while it is being written (a download), so a finished file
// needs no second read; HashFilePrefix feeds it the bytes already on disk before a
// resumed transfer appends more.
//
// Runs on the caller's thread; `path` is a Windows-form path (platform/platform.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pkghash {

using HashProgressFn = std::function<void(int64_t done, int64_t total)>;

tx::Result<std::string> FileMD5WithProgress(std::string_view path, const HashProgressFn& progress = {});

// Incremental MD5. Move-only; one thread at a time.
class StreamMD5 {
 public:
  StreamMD5();
  ~StreamMD5();
  StreamMD5(StreamMD5&&) noexcept;
  StreamMD5& operator=(StreamMD5&&) noexcept;

  void Update(const void* data, size_t n);
  void Reset();                        // back to no bytes
  int64_t size() const { return size_; }  // bytes fed since the last Reset
  // Digest of the bytes fed so far as 32 lower-case hex digits; the state is kept, so
  // more bytes may follow.
  std::string Hex() const;

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
  int64_t size_ = 0;
};

// Resets `md5` and feeds it the first `n` bytes of the file at `path`. Errors: the open
// or read error, or a file shorter than `n` (the digest is then reset).
tx::Status HashFilePrefix(std::string_view path, int64_t n, StreamMD5& md5);

}  // namespace pkghash
