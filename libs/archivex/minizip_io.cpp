/*
 * Routes minizip's file callbacks to a MinizipFile. That object keeps minizip's position apart
 * from the descriptor's and serves reads from a buffer. Seek only moves the logical position. Read
 * and Write bring the descriptor to that position through syncFilePos, and only when they must
 * touch the file. A write drops the buffer and the known end, since it may change both.
 */
#include "archivex/minizip_io.h"

#include <algorithm>
#include <cstring>

namespace archivex {

namespace {

// One refill covers the many small reads minizip makes.
constexpr size_t kReadBuffer = 256 * 1024;

MinizipFile* self(voidpf opaque) { return static_cast<MinizipFile*>(opaque); }

// The MinizipFile itself serves as minizip's stream handle; the path and mode are ignored.
voidpf ZCALLBACK openFn(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK readFn(voidpf opaque, voidpf, void* buf, uLong n) { return self(opaque)->Read(buf, n); }
uLong ZCALLBACK writeFn(voidpf opaque, voidpf, const void* buf, uLong n) {
  return self(opaque)->Write(buf, n);
}
ZPOS64_T ZCALLBACK tellFn(voidpf opaque, voidpf) { return self(opaque)->Tell(); }
long ZCALLBACK seekFn(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  return self(opaque)->Seek(offset, origin);
}
// Closing does nothing; the owner of the platform::File closes it.
int ZCALLBACK closeFn(voidpf, voidpf) { return 0; }
// Any recorded error counts, even from an earlier call.
int ZCALLBACK errorFn(voidpf opaque, voidpf) { return self(opaque)->error() ? 1 : 0; }

}  // namespace

zlib_filefunc64_def MinizipFile::Funcs() {
  zlib_filefunc64_def f{};
  f.zopen64_file = openFn;
  f.zread_file = readFn;
  f.zwrite_file = writeFn;
  f.ztell64_file = tellFn;
  f.zseek64_file = seekFn;
  f.zclose_file = closeFn;
  f.zerror_file = errorFn;
  f.opaque = this;
  return f;
}

bool MinizipFile::syncFilePos(int64_t want) {
  // Sequential refills start where the last read ended, so they need no seek.
  if (filePos_ == want) return true;
  auto r = file_->Seek(want);
  if (!r) {
    fail(r.error());
    return false;
  }
  filePos_ = *r;
  return true;
}

unsigned long MinizipFile::Read(void* out, unsigned long n) {
  char* dst = static_cast<char*>(out);
  unsigned long got = 0;
  while (got < n) {
    const int64_t bufEnd = bufStart_ + static_cast<int64_t>(buf_.size());
    // Example: with bufStart_ 1000 and pos_ 1010, the copy starts at offset 10 of the buffer and
    // takes as much as both the request and the buffer allow.
    if (pos_ >= bufStart_ && pos_ < bufEnd) {
      const size_t off = static_cast<size_t>(pos_ - bufStart_);
      const size_t take = std::min<size_t>(n - got, buf_.size() - off);
      std::memcpy(dst + got, buf_.data() + off, take);
      got += take;
      pos_ += static_cast<int64_t>(take);
      continue;
    }
    // Past a known end nothing more can come (minizip probes there a lot on damaged input).
    if (knownEnd_ >= 0 && pos_ >= knownEnd_) break;
    // Refill the buffer at the current position.
    if (!syncFilePos(pos_)) break;
    buf_.resize(kReadBuffer);
    auto r = file_->Read(buf_.data(), buf_.size());
    if (!r) {
      buf_.clear();
      fail(r.error());
      break;
    }
    // A short read shrinks the buffer; the descriptor now sits just after the bytes read.
    buf_.resize(*r);
    bufStart_ = pos_;
    filePos_ = pos_ + static_cast<int64_t>(*r);
    if (*r == 0) {
      // Later reads at or past this offset return without a system call; the caller sees fewer
      // bytes than it asked for.
      knownEnd_ = pos_;
      break;
    }
  }
  return got;
}

unsigned long MinizipFile::Write(const void* data, unsigned long n) {
  buf_.clear();
  // Buffered bytes and the known end may no longer match the file after a write.
  knownEnd_ = -1;
  if (!syncFilePos(pos_)) return 0;
  if (auto st = file_->WriteAll(data, n); !st) {
    fail(st.error());
    return 0;
  }
  pos_ += static_cast<int64_t>(n);
  filePos_ = pos_;
  return n;
}

long MinizipFile::Seek(uint64_t offset, int origin) {
  int64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = pos_; break;
    case ZLIB_FILEFUNC_SEEK_END: {
      auto size = file_->Size();
      if (!size) {
        fail(size.error());
        return -1;
      }
      base = *size;
      break;
    }
    // An unknown origin is refused without moving.
    default: return -1;
  }
  // minizip passes negative offsets from the end as wrapped unsigned values.
  const int64_t want = static_cast<int64_t>(static_cast<uint64_t>(base) + offset);
  // Example: SEEK_END on a 100-byte file with offset -10 gives 90; with offset -200 it gives -100
  // and is refused.
  if (want < 0) return -1;
  // Seeking past the end is allowed and touches no file; only the next Read or Write moves the
  // descriptor.
  pos_ = want;
  return 0;
}

}  // namespace archivex
