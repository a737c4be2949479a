/*
 * Turns an OS error number into a tx::Error: its text comes from strerror with a leading capital
 * lowered, and its kind is chosen from a few error numbers. The text is either "<op> <path>:
 * <reason>" or just the reason.
 */
#include "platform/posix/errors.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::posix {

namespace {

tx::ErrorKind KindOf(int err) {
  switch (err) {
    case ENOENT: return tx::ErrorKind::NotExist;
    case EEXIST: return tx::ErrorKind::Exist;
    case EACCES: case EPERM: return tx::ErrorKind::Permission;
    case ENOSPC: case EDQUOT: return tx::ErrorKind::NoSpace;
    default: return tx::ErrorKind::Other;
  }
}

std::string Reason(int err) {
  std::string r = std::strerror(err);
  // Only a word like "No" is lowered, giving "no such file or directory"; a leading all-caps word
  // such as an acronym keeps its case.
  if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z' && !(r.size() > 1 && r[1] >= 'A' && r[1] <= 'Z')) {
    r[0] = static_cast<char>(r[0] + 32);
  }
  return r;
}

}  // namespace

tx::Error SysError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += Reason(err);
  return tx::Error(std::move(text), KindOf(err), err);
}

tx::Error SysReason(int err) { return tx::Error(Reason(err), KindOf(err), err); }

}  // namespace platform::posix
