/*
 * Picks the default install root from the first existing drive from D: to Z:. It also finds the
 * folder a dialog should start in by walking up from a path, then falling back to its drive root,
 * the home folder and finally "C:\".
 */
#include "installroot/default_root.h"

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace installroot {

std::string preferredWindowsInstallRoot() {
  // C: is deliberately absent from the list.
  for (char letter : std::string("DEFGHIJKLMNOPQRSTUVWXYZ")) {
    const std::string root = std::string(1, letter) + ":\\";
    if (platform::IsDir(root)) return winpath::Join({root, "Tarvex"});
  }
  return "D:\\Tarvex";
}

std::string existingDirOrFallback(const std::string& path) {
  const std::string clean = winpath::Clean(tx::TrimSpace(path));
  std::string cur = clean;
  // A relative path stops at "." and a rooted path without a drive stops at "\", so neither checks
  // the current folder.
  while (!cur.empty() && cur != "." && cur != "\\") {
    if (platform::IsDir(cur)) return cur;
    const std::string parent = winpath::Dir(cur);
    // At a drive root Dir returns the same path, which ends the climb.
    if (parent == cur) break;
    cur = parent;
  }
  const std::string vol = winpath::VolumeName(clean);
  if (!vol.empty() && platform::IsDir(vol + "\\")) return vol + "\\";
  const std::string home = platform::HomeDir();
  if (!tx::TrimSpace(home).empty() && platform::IsDir(home)) return home;
  return "C:\\";
}

}  // namespace installroot
