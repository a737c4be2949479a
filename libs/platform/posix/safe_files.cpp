// Whole-file replacement, deletion confined beneath a root, and free space.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "platform/beneath_rules.h"
#include "platform/no_space.h"
#include "platform/platform.h"
#include "platform/posix/errors.h"
#include "platform/posix/remove_tree.h"
#include "winpath/winpath.h"

namespace platform {

using posix::SysError;

namespace {

// One lock per target file, so concurrent writers of the same file take turns while
// writers of different files do not wait for each other. Entries are never removed: the
// program rewrites a handful of files.
std::mutex& WriterLock(const std::string& host) {
  // The table lock is held only to find or create the entry. Entries are never erased, so the
  // returned reference stays valid after the table lock is released.
  static std::mutex tableMu;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::lock_guard<std::mutex> lk(tableMu);
  auto& m = table[host];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Ten characters drawn from 36 symbols. Each thread seeds its own generator, so threads share no
// generator state.
std::string RandomSuffix() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(10, '0');
  for (char& c : s) c = kDigits[rng() % 36];
  return s;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string HostDir(const std::string& host) {
  const auto slash = host.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

// Returns the text after the last '/', so "/a/" gives "" and "a" gives "a".
std::string HostBase(const std::string& host) {
  const auto slash = host.find_last_of('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

// realpath() of the path or, when it does not exist, of its nearest existing parent with
// the missing elements appended unchanged.
tx::Result<std::string> RealOrNearest(const std::string& host, std::string_view win) {
  // Walks up one element per failed realpath and keeps the stripped names in `rest`. For
  // "/x/new/f" where only "/x" exists, this gives realpath("/x") + "/new/f". Errors other than
  // ENOENT and ENOTDIR fail at once. Reaching a path that is its own parent, such as "/" or ".",
  // fails with ENOENT.
  std::string cur = host;
  std::string rest;
  while (true) {
    char buf[PATH_MAX];
    if (::realpath(cur.c_str(), buf)) {
      std::string out = buf;
      // This avoids "//new" when the existing part resolves to "/".
      if (!rest.empty()) out += (out == "/" ? "" : "/") + rest;
      return out;
    }
    if (errno != ENOENT && errno != ENOTDIR) return tx::Fail(SysError("realpath", win, errno));
    const std::string parent = HostDir(cur);
    if (parent == cur) return tx::Fail(SysError("realpath", win, ENOENT));
    rest = rest.empty() ? HostBase(cur) : HostBase(cur) + "/" + rest;
    cur = parent;
  }
}

bool UnderOrSame(const std::string& real, const std::string& realRoot) {
  if (real == realRoot) return true;
  // The check on the character after the prefix keeps "/a/bc" from counting as under "/a/b". A
  // root of "/" contains every path.
  if (realRoot == "/") return true;
  return real.size() > realRoot.size() && real.starts_with(realRoot) &&
         real[realRoot.size()] == '/';
}

// The root must exist. It is resolved through links, so a root moved away with a link left in its
// place still resolves to where it now is.
tx::Result<std::string> RealRoot(std::string_view root) {
  auto host = HostPath(root);
  if (!host) return tx::Fail(host.error());
  char buf[PATH_MAX];
  if (!::realpath(host->c_str(), buf)) return tx::Fail(SysError("realpath", root, errno));
  return std::string(buf);
}

// The host path of `path` with its parent folder resolved (the last element as it is).
tx::Result<std::string> ResolvedParent(std::string_view path) {
  // Only the parent is resolved, so a link in the last place is judged by where it sits, not where
  // it points. For an empty, "." or ".." last element, the resolved parent itself is returned.
  // Error texts use winpath::Dir(path).
  auto host = HostPath(winpath::Clean(path));
  if (!host) return tx::Fail(host.error());
  auto parent = RealOrNearest(HostDir(*host), winpath::Dir(path));
  if (!parent) return tx::Fail(parent.error());
  const std::string base = HostBase(*host);
  if (base.empty() || base == "." || base == "..") return *parent;
  return *parent == "/" ? "/" + base : *parent + "/" + base;
}

}  // namespace

tx::Status WriteFileAtomic(std::string_view path, std::string_view data, uint32_t perm) {
  auto host = HostPath(path);
  if (!host) return tx::Fail(host.error());
  // Steps in order: lock, create a unique temporary beside the target, chmod, write all, fsync,
  // close, rename, then fsync the folder. Any failure before the rename removes the temporary and
  // leaves the target as it was.
  std::lock_guard<std::mutex> lk(WriterLock(*host));
  const std::string dir = HostDir(*host);
  std::string tmp;
  int fd = -1;
  // Only a name collision is retried, up to 18 opens in all (tries 0 to 17). O_EXCL keeps this
  // call from taking over a file another writer is still filling.
  for (int tries = 0; fd < 0; ++tries) {
    tmp = *host + ".tmp-" + RandomSuffix();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, perm);
    if (fd < 0 && (errno != EEXIST || tries > 16)) return tx::Fail(SysError("open", path, errno));
  }
  auto fail = [&](std::string_view op, int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return tx::Fail(SysError(op, path, err));
  };
  // The umask may have narrowed the mode given to open().
  if (::fchmod(fd, perm) != 0) return fail("chmod", errno);
  size_t done = 0;
  while (done < data.size()) {
    // write may store fewer bytes than asked, so the loop continues from `done`. An EINTR retries
    // the same write.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return tx::Fail(SysError("close", path, err));
  }
  // The temporary is in the target's folder, so rename stays on one file system. The rename
  // replaces the old file in a single step, so readers see either the old content or the new.
  if (::rename(tmp.c_str(), host->c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return tx::Fail(SysError("rename", path, err));
  }
  // Flush the folder too, so the new name survives a crash.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure to open or sync the folder is ignored, because the data is already in place under
  // its name.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

// A missing path is an error here. The resolved host path is turned back into Windows form.
tx::Result<std::string> RealPath(std::string_view path) {
  auto host = HostPath(path);
  if (!host) return tx::Fail(host.error());
  char buf[PATH_MAX];
  if (!::realpath(host->c_str(), buf)) return tx::Fail(SysError("realpath", path, errno));
  return WinPath(buf);
}

tx::Result<bool> IsBeneath(std::string_view root, std::string_view path) {
  auto realRoot = RealRoot(root);
  if (!realRoot) return tx::Fail(realRoot.error());
  auto real = ResolvedParent(path);
  if (!real) return tx::Fail(real.error());
  // The root itself counts as beneath here; RemoveAllBeneath refuses it.
  return UnderOrSame(*real, *realRoot);
}

tx::Status RemoveAllBeneath(std::string_view root, std::string_view path) {
  auto realRoot = RealRoot(root);
  if (!realRoot) return tx::Fail(realRoot.error());
  auto real = ResolvedParent(path);
  if (!real) return tx::Fail(real.error());
  // Requires strictly inside: removing the root itself is refused like an escape.
  if (auto st = beneath::RequireInside(!(*real == *realRoot) && UnderOrSame(*real, *realRoot), path, root); !st) return st;
  // The resolved path is removed, and RemoveTree uses lstat, so a link in the last place goes away
  // as a link.
  return posix::RemoveTree(*real, path);
}

tx::Result<uint64_t> FreeSpace(std::string_view path) {
  // A test override, when set, replaces the real query entirely.
  if (auto forTests = FreeSpaceForTests()) return *forTests;
  auto host = HostPath(path);
  if (!host) return tx::Fail(host.error());
  auto real = RealOrNearest(*host, path);
  if (!real) return tx::Fail(real.error());
  // The nearest existing element: statvfs needs something that exists.
  std::string cur = *real;
  struct statvfs sv {};
  // The missing elements RealOrNearest appended make statvfs fail with ENOENT, so the loop drops
  // them one by one until an existing folder answers.
  while (::statvfs(cur.c_str(), &sv) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return tx::Fail(SysError("statfs", path, errno));
    const std::string parent = HostDir(cur);
    if (parent == cur) return tx::Fail(SysError("statfs", path, errno));
    cur = parent;
  }
  // Bytes available to an unprivileged user. For example, 1000 free blocks of 4096 bytes gives
  // 4096000.
  return static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
}

}  // namespace platform
