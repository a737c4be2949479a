// Windows-form paths to host paths and back, through the drives folder.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/platform.h"
#include "platform/posix/errors.h"
#include "winpath/winpath.h"

namespace platform {

namespace {

// Returns a copy of the text with every backslash turned into '/', so Windows-form separators can
// be handed to host calls.
std::string Slashes(std::string_view p) {
  std::string out(p);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Creates each prefix of the path that ends before a '/', then the whole path, tolerating ones
// that already exist. For "/a/b" the prefixes are "" (skipped), "/a" and "/a/b". A trailing slash
// only repeats the last mkdir, which then fails with EEXIST and is ignored.
tx::Status HostMkdirAll(const std::string& host) {
  std::string cur;
  size_t i = 0;
  while (i <= host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    cur = host.substr(0, j);
    if (!cur.empty() && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) {
      return std::unexpected(posix::SysError("mkdir", cur, errno));
    }
    i = j + 1;
  }
  return {};
}

// Falls back to the path unchanged when realpath fails, for example when the path does not exist
// yet.
std::string RealOr(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return p;
}

// Lexically cleans a host path (collapses "//", drops "." and resolves "..").
std::string CleanHost(std::string_view p) {
  // Slashes turns any backslash in the cleaned result into '/', so the output uses host
  // separators.
  std::string w = winpath::Clean(std::string(p));
  std::string out = Slashes(w);
  return out;
}

}  // namespace

// Precedence is TX_DRIVES_DIR, then XDG_DATA_HOME, then HOME, then "/tmp". With only HOME=/home/u
// set, the result is "/home/u/.local/share/tarvex/drives". An empty variable counts as unset.
std::string DrivesDir() {
  if (auto d = Getenv("TX_DRIVES_DIR"); d && !d->empty()) return *d;
  std::string base;
  if (auto x = Getenv("XDG_DATA_HOME"); x && !x->empty()) {
    base = *x;
  } else {
    auto home = Getenv("HOME");
    base = (home && !home->empty() ? *home : std::string("/tmp")) + "/.local/share";
  }
  return base + "/tarvex/drives";
}

// A folder given through TX_DRIVES_DIR is used as it is and nothing is created in it. Otherwise
// the c and d drive folders are made, and the first failure is returned.
tx::Status InitDrives() {
  if (auto d = Getenv("TX_DRIVES_DIR"); d && !d->empty()) return {};
  const std::string dir = DrivesDir();
  for (const char* letter : {"c", "d"}) {
    if (auto st = HostMkdirAll(dir + "/" + letter); !st) return st;
  }
  return {};
}

// "D:\x\y" maps to DrivesDir() + "/d/x/y". A path with no volume is only cleaned and re-slashed,
// so it stays relative or host-rooted.
tx::Result<std::string> HostPath(std::string_view win) {
  // The OS would cut the path at a NUL byte and name another file.
  if (win.find('\0') != std::string_view::npos) {
    return tx::Fail(posix::SysError("path", tx::Quote(win), EINVAL));
  }
  const size_t vol = winpath::VolumeNameLen(win);
  // A volume name longer than two characters is a UNC share, which has no drive folder.
  if (vol > 2) return tx::Fail("unsupported network path: " + std::string(win));
  if (vol == 2) {
    char letter = win[0];
    // Drive folders are lowercase, so "D:" and "d:" reach the same folder.
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
    // Cleaned as a rooted path, so ".." stops at the drive's root: a drive-relative
    // "D:..\x" is "D:\x" and never a folder beside the drives folder.
    std::string_view tail = win.substr(2);
    while (!tail.empty() && winpath::IsSeparator(tail[0])) tail.remove_prefix(1);
    std::string rest = Slashes(winpath::Clean("\\" + std::string(tail)));
    size_t k = 0;
    while (k < rest.size() && rest[k] == '/') ++k;
    std::string host = DrivesDir() + "/" + letter;
    if (k < rest.size()) host += "/" + rest.substr(k);
    return host;
  }
  // An empty input maps to an empty string and is not an error.
  if (win.empty()) return std::string();
  return Slashes(winpath::Clean(win));
}

// Paths that are empty or relative only have their slashes turned. An absolute path is matched, in
// both its cleaned and resolved forms, against each single-letter drive folder. A failed ReadDir
// leaves no candidates, so the path falls through to plain backslash form.
std::string WinPath(std::string_view hostIn) {
  if (hostIn.empty() || hostIn[0] != '/') return winpath::FromSlash(hostIn);
  const std::string host = CleanHost(hostIn);
  const std::string real = RealOr(host);
  const std::string drives = DrivesDir();
  std::string bestLetter;
  std::string bestRest;
  size_t bestLen = 0;
  auto entries = ReadDir(drives);
  if (entries) {
    for (const auto& e : *entries) {
      if (e.name.size() != 1 || !(e.name[0] >= 'a' && e.name[0] <= 'z') || !e.isDir) continue;
      // Each drive folder is tried both as written and resolved, so a drives folder reached
      // through a link still matches.
      for (const std::string& root : {CleanHost(drives + "/" + e.name), RealOr(drives + "/" + e.name)}) {
        for (const std::string* p : {&host, &real}) {
          if (*p == root || p->starts_with(root + "/") || root == "/") {
            // The longest matching root wins; strict '>' keeps the first of equal-length matches.
            // With root "/h/drives/d" and path "/h/drives/d/x", bestRest is "x" and the result is
            // "D:\x".
            if (root.size() + 1 > bestLen) {
              bestLen = root.size() + 1;
              bestLetter = e.name;
              // std::min covers a path equal to the root, which gives an empty rest and so "D:\".
              bestRest = root == "/" ? p->substr(1) : p->substr(std::min(p->size(), root.size() + 1));
            }
          }
        }
      }
    }
  }
  if (!bestLetter.empty()) {
    // Subtracting 32 uppercases the ASCII letter found in the drives folder.
    std::string out(1, static_cast<char>(bestLetter[0] - 32));
    out += ":\\";
    out += winpath::FromSlash(bestRest);
    return out;
  }
  return winpath::FromSlash(host);
}

// True only when the letter's drive folder exists and is a folder. stat follows links, so a link
// to a folder also counts.
bool DriveExists(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + 32);
  if (letter < 'a' || letter > 'z') return false;
  struct stat st {};
  const std::string p = DrivesDir() + "/" + letter;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
