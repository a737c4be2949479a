// File and folder operations on Windows-form paths.
#include <algorithm>
#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/errors.h"
#include "platform/posix/remove_tree.h"
#include "winpath/winpath.h"

namespace platform {

using posix::SysError;

namespace {

// Maps the path or returns the mapping error from the enclosing function.
#define TX_HOST(var, win)                      \
  auto var##_r = HostPath(win);                \
  if (!var##_r) return tx::Fail(var##_r.error()); \
  const std::string& var = *var##_r

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the type bits,
// so a regular file at 0100644 gives 0644.
FileInfo InfoOf(const struct stat& st) {
  FileInfo fi;
  fi.isDir = S_ISDIR(st.st_mode);
  fi.isRegular = S_ISREG(st.st_mode);
  fi.isSymlink = S_ISLNK(st.st_mode);
  fi.size = st.st_size;
  fi.mode = st.st_mode & 07777;
  return fi;
}

}  // namespace

// Follows links, so a link reports its target; Lstat below reports the link itself.
tx::Result<FileInfo> Stat(std::string_view path) {
  TX_HOST(host, path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return tx::Fail(SysError("stat", path, errno));
  return InfoOf(st);
}

tx::Result<FileInfo> Lstat(std::string_view path) {
  TX_HOST(host, path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return tx::Fail(SysError("lstat", path, errno));
  return InfoOf(st);
}

// Any Stat failure counts as absent, including a permission error.
bool Exists(std::string_view path) { return Stat(path).has_value(); }
// Lists a folder's entries without "." and "..", sorted by name.
tx::Result<std::vector<DirEntry>> ReadDir(std::string_view path) {
  TX_HOST(host, path);
  DIR* d = ::opendir(host.c_str());
  if (!d) return tx::Fail(SysError("open", path, errno));
  std::vector<DirEntry> out;
  while (struct dirent* e = ::readdir(d)) {
    DirEntry de;
    de.name = e->d_name;
    if (de.name == "." || de.name == "..") continue;
    const std::string full = host + "/" + de.name;
    struct stat st {};
    // Each entry is lstat'd to detect a link, and a link then takes its target's type; if lstat
    // fails, the entry is still listed with DirEntry's default flags.
    if (::lstat(full.c_str(), &st) == 0) {
      de.isSymlink = S_ISLNK(st.st_mode);
      if (de.isSymlink) ::stat(full.c_str(), &st);
      de.isDir = S_ISDIR(st.st_mode);
      de.isRegular = S_ISREG(st.st_mode);
    }
    out.push_back(std::move(de));
  }
  ::closedir(d);
  // Plain byte order, so uppercase names come before lowercase ones.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

tx::Status Mkdir(std::string_view path, uint32_t perm) {
  TX_HOST(host, path);
  if (::mkdir(host.c_str(), perm) != 0) return tx::Fail(SysError("mkdir", path, errno));
  return {};
}

// Creates the folder and any missing parents, parents first. For "D:\Tarvex\a" it recurses on
// "D:\Tarvex", then on "D:\". There the path length 3 is at most vol+1 = 3, so a missing drive
// fails with ENOENT, while an existing drive returns early from Stat.
tx::Status MkdirAll(std::string_view path, uint32_t perm) {
  if (auto st = Stat(path)) {
    if (st->isDir) return {};
    return tx::Fail(SysError("mkdir", path, ENOTDIR));
  }
  const std::string clean = winpath::Clean(path);
  const size_t vol = winpath::VolumeNameLen(clean);
  // A drive root is never created: a missing drive stays missing.
  if (vol > 0 && clean.size() <= vol + 1) return tx::Fail(SysError("mkdir", path, ENOENT));
  const std::string parent = winpath::Dir(clean);
  // Recursion stops at "." for a relative name and at "\" for a rootless one, since neither is
  // created.
  if (parent != clean && parent != "." && parent != "\\") {
    if (auto st = MkdirAll(parent, perm); !st) return st;
  }
  TX_HOST(host, path);
  if (::mkdir(host.c_str(), perm) != 0) {
    const int err = errno;
    // The mkdir can fail because the folder appeared meanwhile; that counts as success.
    if (IsDir(path)) return {};
    return tx::Fail(SysError("mkdir", path, err));
  }
  return {};
}

// Tries the path as a file first, then as an empty folder.
tx::Status Remove(std::string_view path) {
  TX_HOST(host, path);
  if (::unlink(host.c_str()) == 0) return {};
  const int e1 = errno;
  if (::rmdir(host.c_str()) == 0) return {};
  const int e2 = errno;
  // Report the error that fits what the entry is.
  return tx::Fail(SysError("remove", path, e2 == ENOTDIR ? e1 : (e1 == EISDIR ? e2 : e1)));
}

tx::Status RemoveAll(std::string_view path) {
  // An empty path or "." removes nothing and reports success.
  if (path.empty() || path == ".") return {};
  TX_HOST(host, path);
  return posix::RemoveTree(host, path);
}

tx::Status Rename(std::string_view from, std::string_view to) {
  TX_HOST(hf, from);
  TX_HOST(ht, to);
  if (::rename(hf.c_str(), ht.c_str()) != 0) {
    const int err = errno;
    // Both Windows paths go into the text as "rename <from> <to>: <reason>".
    return tx::Fail(tx::Error("rename " + std::string(from) + " " + std::string(to) + ": " +
                                  posix::SysReason(err).text(),
                              posix::SysReason(err).kind(), err));
  }
  return {};
}

tx::Result<int64_t> FileSize(std::string_view path) {
  auto st = Stat(path);
  if (!st) return tx::Fail(st.error());
  return st->size;
}

tx::Status Chmod(std::string_view path, uint32_t mode) {
  TX_HOST(host, path);
  if (::chmod(host.c_str(), mode) != 0) return tx::Fail(SysError("chmod", path, errno));
  return {};
}

// ---- File ------------------------------------------------------------------------

tx::Result<File> File::Open(std::string_view path, Mode mode, uint32_t perm) {
  // perm is used only by the modes that create, and the process umask still applies to it.
  TX_HOST(host, path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Write: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case Mode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    case Mode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  const int fd = ::open(host.c_str(), flags, perm);
  if (fd < 0) return tx::Fail(SysError("open", path, errno));
  // The Windows path is kept only for error texts.
  return File(fd, std::string(path));
}

// The moved-from object gets -1, so only one destructor closes the descriptor.
File::File(File&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The descriptor already held is closed before the other one is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}
File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

// Retries when a signal interrupts the read; a result of 0 means end of file.
tx::Result<size_t> File::Read(void* buf, size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd_, buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return tx::Fail(SysError("read", path_, errno));
  }
}

tx::Status File::WriteAll(const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  // Loops because write may take only part of the buffer.
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return tx::Fail(SysError("write", path_, errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

tx::Status File::Sync() {
  if (::fsync(fd_) != 0) return tx::Fail(SysError("sync", path_, errno));
  return {};
}

// Only starts write-back on Linux and ignores the result; it does nothing on other systems.
void File::StartWriteBack() {
#ifdef __linux__
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

tx::Status File::Truncate(int64_t size) {
  if (::ftruncate(fd_, size) != 0) return tx::Fail(SysError("truncate", path_, errno));
  return {};
}

tx::Result<int64_t> File::Seek(int64_t offset) {
  // Offsets are absolute, from the start of the file.
  const off_t r = ::lseek(fd_, offset, SEEK_SET);
  if (r < 0) return tx::Fail(SysError("seek", path_, errno));
  return static_cast<int64_t>(r);
}

tx::Result<int64_t> File::SeekEnd() {
  const off_t r = ::lseek(fd_, 0, SEEK_END);
  if (r < 0) return tx::Fail(SysError("seek", path_, errno));
  return static_cast<int64_t>(r);
}

tx::Result<int64_t> File::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return tx::Fail(SysError("stat", path_, errno));
  return static_cast<int64_t>(st.st_size);
}

tx::Status File::Close() {
  if (fd_ < 0) return {};
  const int fd = fd_;
  // fd_ is cleared before closing, so the destructor never closes it again even if close fails,
  // and a second Close returns success.
  fd_ = -1;
  if (::close(fd) != 0) return tx::Fail(SysError("close", path_, errno));
  return {};
}

}  // namespace platform
