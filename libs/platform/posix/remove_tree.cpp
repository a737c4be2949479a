// Removal of a host path and everything under it, never following links.
#include "platform/posix/remove_tree.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/errors.h"

namespace platform::posix {

tx::Status RemoveTree(const std::string& host, std::string_view win) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return tx::Fail(SysError("lstat", win, errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(host.c_str()) != 0 && errno != ENOENT) return tx::Fail(SysError("unlink", win, errno));
    return {};
  }
  // O_NOFOLLOW: a folder swapped for a link after the lstat above is not entered.
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return tx::Fail(SysError("open", win, errno));
  DIR* d = ::fdopendir(fd);
  if (!d) {
    const int err = errno;
    ::close(fd);
    return tx::Fail(SysError("open", win, err));
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  tx::Status first;
  for (const auto& n : names) {
    auto st2 = RemoveTree(host + "/" + n, std::string(win) + "\\" + n);
    if (!st2 && first) first = st2;
  }
  if (::rmdir(host.c_str()) != 0 && errno != ENOENT) {
    if (first) return tx::Fail(SysError("unlinkat", win, errno));
  }
  return first;
}

}  // namespace platform::posix
