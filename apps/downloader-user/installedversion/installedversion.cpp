/*
 * Writes, reads and compares the installed-version stamp. Every input is trimmed first, so blank
 * directories and versions take their documented defaults.
 */
#include "installedversion/installedversion.h"

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace installedversion {

std::string installedVersionPath(std::string_view dir) { return winpath::Join({dir, kStampName}); }

tx::Status writeInstalledVersion(std::string_view dir, std::string_view version) {
  const std::string d = tx::TrimSpace(dir);
  // A blank directory is a no-op success, so callers without an install directory need no special
  // case.
  if (d.empty()) return tx::Ok();
  if (auto st = platform::MkdirAll(d, 0755); !st) return st;
  std::string v = tx::TrimSpace(version);
  if (v.empty()) v = "unknown";
  // The stamp is written through WriteFileAtomic with a trailing line feed, which reading trims
  // off again.
  return platform::WriteFileAtomic(installedVersionPath(d), v + "\n", 0644);
}

std::string readInstalledVersion(std::string_view dir) {
  const std::string d = tx::TrimSpace(dir);
  if (d.empty()) return "";
  auto data = platform::ReadFile(installedVersionPath(d));
  if (!data) return "";
  return tx::TrimSpace(*data);
}

bool versionsDiffer(std::string_view local, std::string_view catalogue) {
  const std::string l = tx::TrimSpace(local);
  const std::string c = tx::TrimSpace(catalogue);
  if (c.empty()) return false;
  if (l.empty()) return true;
  // "V1.2" and "v1.2 " compare equal, so no update is offered.
  return !tx::EqualFold(l, c);
}

}  // namespace installedversion
