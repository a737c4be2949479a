// minizip's file functions over an already open platform::File.
//
// minizip reads and writes through callbacks; these route them to a platform::File
// that the caller opened (so paths stay Windows-form and errors stay ours), with a
// read buffer because minizip reads the central directory a few bytes at a time.
// The first I/O error is kept so the caller can return it instead of minizip's bare
// error code. minizip's "close" leaves the file open: its owner closes it.
// One MinizipFile serves one unzFile or zipFile on one thread.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace archivex {

class MinizipFile {
 public:
  explicit MinizipFile(platform::File* file) : file_(file) {}
  MinizipFile(const MinizipFile&) = delete;
  MinizipFile& operator=(const MinizipFile&) = delete;

  // Callbacks for unzOpen2_64 / zipOpen2_64; the path argument is ignored.
  zlib_filefunc64_def Funcs();
  // The first I/O error seen, if any.
  const std::optional<tx::Error>& error() const { return err_; }

  // Callback bodies (public for the C shims).
  unsigned long Read(void* buf, unsigned long n);
  unsigned long Write(const void* buf, unsigned long n);
  uint64_t Tell() const { return pos_; }
  long Seek(uint64_t offset, int origin);

 private:
  bool syncFilePos(int64_t want);
  void fail(const tx::Error& e) {
    if (!err_) err_ = e;
  }

  platform::File* file_;
  int64_t pos_ = 0;      // minizip's position
  int64_t filePos_ = 0;  // the descriptor's position
  std::vector<char> buf_;
  int64_t bufStart_ = 0;  // file offset of buf_[0]
  int64_t knownEnd_ = -1;  // the size of the file once a read has met its end
  std::optional<tx::Error> err_;
};

}  // namespace archivex
