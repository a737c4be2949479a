// Files and folders beneath a destination folder, never following a link below it.
//
// Every element below the destination is opened relative to its parent's descriptor
// with O_NOFOLLOW, so a link anywhere in the relative path (including its last element)
// is met, never followed, and no name is resolved twice. openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS does the same in one call where the kernel has
// it; any failure there is re-run as the walk, which alone decides the error.
#include "platform/posix/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/beneath_rules.h"
#include "platform/platform.h"
#include "platform/posix/errors.h"
#include "winpath/winpath.h"

namespace platform {

using posix::SysError;

namespace {

std::atomic<bool> gWalkOnly{false};
std::atomic<bool> gNoOpenat2{false};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

using beneath::Display;

tx::Error LinkError(std::string_view op, const std::string& shown) { return beneath::LinkError(op, shown, ELOOP); }

// What this system refuses in a relative path before walking it.
static constexpr beneath::NameRules kRules{
    .nul = [](const std::string& s) { return SysError("path", tx::Quote(s), EINVAL); }};

tx::Result<std::vector<std::string>> Split(std::string_view rel, const std::string& shown) {
  return beneath::Split(rel, shown, kRules);
}

tx::Result<Fd> OpenDest(std::string_view dest) {
  auto host = HostPath(dest);
  if (!host) return tx::Fail(host.error());
  // The destination itself may be a link (a moved install root): followed on purpose.
  Fd fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return tx::Fail(SysError("open", dest, errno));
  return fd;
}

bool IsLinkAt(int dirFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One openat2 call beneath `dirFd`; -1 when the kernel cannot or the call failed.
int TryOpenat2(int dirFd, const std::vector<std::string>& els, size_t n, int flags, uint32_t perm) {
  if (n == 0 || gWalkOnly.load(std::memory_order_relaxed) || gNoOpenat2.load(std::memory_order_relaxed)) {
    return -1;
  }
  std::string joined;
  for (size_t i = 0; i < n; ++i) {
    if (i) joined += '/';
    joined += els[i];
  }
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? perm : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, dirFd, joined.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
    // No openat2 here, or a filter forbids it: walk from now on.
    if (errno == ENOSYS || errno == E2BIG) gNoOpenat2.store(true, std::memory_order_relaxed);
  }
  return static_cast<int>(fd);
}

// Opens the first `n` elements as folders beneath `destFd`, creating missing ones when
// `create`. `dest` and `rel` only name things in errors.
tx::Result<Fd> OpenDirs(const Fd& destFd, const std::vector<std::string>& els, size_t n, bool create,
                        uint32_t perm, std::string_view dest) {
  if (int fd = TryOpenat2(destFd.get(), els, n, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); fd >= 0) {
    return Fd(fd);
  }
  Fd cur(::dup(destFd.get()));
  if (cur.get() < 0) return tx::Fail(SysError("open", dest, errno));
  std::string shown(dest);
  for (size_t i = 0; i < n; ++i) {
    shown = winpath::Join({shown, els[i]});
    if (create && ::mkdirat(cur.get(), els[i].c_str(), perm) != 0 && errno != EEXIST) {
      const int err = errno;
      if (IsLinkAt(cur.get(), els[i])) return tx::Fail(LinkError("mkdir", shown));
      return tx::Fail(SysError("mkdir", shown, err));
    }
    Fd next(::openat(cur.get(), els[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      const int err = errno;
      if (IsLinkAt(cur.get(), els[i])) return tx::Fail(LinkError("open", shown));
      return tx::Fail(SysError(create ? "mkdir" : "open", shown, err));
    }
    cur = std::move(next);
  }
  return cur;
}

int OpenFlags(File::Mode mode) {
  int flags = O_CLOEXEC | O_NOFOLLOW;
  switch (mode) {
    case File::Mode::Read: flags |= O_RDONLY; break;
    case File::Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case File::Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case File::Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    case File::Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  return flags;
}

}  // namespace

namespace posix {
void SetBeneathWalkOnly(bool walkOnly) { gWalkOnly.store(walkOnly); }
}  // namespace posix

tx::Status MkdirAllBeneath(std::string_view dest, std::string_view rel, uint32_t perm) {
  const std::string shown = Display(dest, rel);
  auto els = Split(rel, shown);
  if (!els) return tx::Fail(els.error());
  auto destFd = OpenDest(dest);
  if (!destFd) return tx::Fail(destFd.error());
  auto dir = OpenDirs(*destFd, *els, els->size(), true, perm, dest);
  if (!dir) return tx::Fail(dir.error());
  return {};
}

tx::Result<File> File::OpenBeneath(std::string_view dest, std::string_view rel, Mode mode, uint32_t perm) {
  const std::string shown = Display(dest, rel);
  auto els = Split(rel, shown);
  if (!els) return tx::Fail(els.error());
  if (els->empty()) return tx::Fail(SysError("open", shown, EISDIR));
  auto destFd = OpenDest(dest);
  if (!destFd) return tx::Fail(destFd.error());
  const int flags = OpenFlags(mode);
  if (int fd = TryOpenat2(destFd->get(), *els, els->size(), flags, perm); fd >= 0) return File(fd, shown);
  auto dir = OpenDirs(*destFd, *els, els->size() - 1, false, 0, dest);
  if (!dir) return tx::Fail(dir.error());
  const std::string& last = els->back();
  const int fd = ::openat(dir->get(), last.c_str(), flags, perm);
  if (fd < 0) {
    const int err = errno;
    if (IsLinkAt(dir->get(), last)) return tx::Fail(LinkError("open", shown));
    return tx::Fail(SysError("open", shown, err));
  }
  return File(fd, shown);
}

tx::Status RenameBeneath(std::string_view dest, std::string_view fromRel, std::string_view toRel) {
  auto paths = beneath::SplitRename(dest, fromRel, toRel, kRules, EINVAL);
  if (!paths) return tx::Fail(paths.error());
  const auto& [from, to, fromShown, toShown] = *paths;
  auto destFd = OpenDest(dest);
  if (!destFd) return tx::Fail(destFd.error());
  auto fromDir = OpenDirs(*destFd, from, from.size() - 1, false, 0, dest);
  if (!fromDir) return tx::Fail(fromDir.error());
  auto toDir = OpenDirs(*destFd, to, to.size() - 1, false, 0, dest);
  if (!toDir) return tx::Fail(toDir.error());
  // rename replaces the name itself: a link at `toRel` is replaced, never written through.
  if (::renameat(fromDir->get(), from.back().c_str(), toDir->get(), to.back().c_str()) != 0) {
    const int err = errno;
    return tx::Fail(tx::Error("rename " + fromShown + " " + toShown + ": " + posix::SysReason(err).text(),
                              posix::SysReason(err).kind(), err));
  }
  return {};
}

}  // namespace platform
