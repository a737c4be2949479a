/*
 * Finds the folders that should receive the developer disk image and the homes of installed iOS
 * centers, reading the disk through platform/ and building paths with winpath. Each discovery
 * starts from iosCenterBase for every id in iosCenterComponentIDs. It narrows that base to a home
 * with findIOSCenterHome, tries the standard relative paths there, then runs a depth-limited walk.
 * Results go into a Candidates list, which cleans each path and drops repeats while keeping
 * first-seen order. developerDiskImageDirs falls back from remembered and center folders to a root
 * search and then to proposed folders, while locateDeveloperDiskImageDirs always adds the root
 * search and never proposes.
 */
#include "centerhome/centerhome.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "componentkind/component_kind.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace centerhome {

namespace {

constexpr const char* kIOSCenterDefaultDir = "IosCenter";
constexpr const char* kDDIName = "DeveloperDiskImage";

// The ordered, duplicate-free list of existing folders that the two discoveries build.
class Candidates {
 public:
  // Only existing folders are kept, and the path is cleaned before the duplicate check, so a path
  // with a trailing backslash and the same path without it count as one entry.
  void add(std::string_view path) {
    if (path.empty()) return;
    std::string p = winpath::Clean(path);
    if (seen_.contains(p) || !platform::IsDir(p)) return;
    seen_.insert(p);
    list_.push_back(std::move(p));
  }
  // A proposed folder: taken without looking at the disk.
  void propose(std::string p) {
    // Unlike add, this neither cleans the path nor checks the disk, so the caller cleans it first
    // to keep duplicates detectable.
    if (seen_.contains(p)) return;
    seen_.insert(p);
    list_.push_back(std::move(p));
  }
  bool empty() const { return list_.empty(); }
  // Moves the list out; each caller returns right after calling take.
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> list_;
};

// findIOSCenterHome gives "" only when base cannot be listed, and base itself is then used, so
// callers always get a folder to join onto.
std::string homeOf(const std::string& base) {
  std::string h = findIOSCenterHome(base);
  return h.empty() ? base : h;
}

// Adds the standard places and the search results of the iOS center at `base`.
void addCenterFolders(Candidates& c, const std::string& base) {
  const std::string home = homeOf(base);
  // The standard places go first so they lead the list; the walk below can meet the same folders
  // again, and Candidates drops those repeats.
  for (const auto& rel : developerDiskImageRelPaths()) c.add(winpath::Join({home, rel}));
  for (const auto& dir : searchDeveloperDiskImageDirs(base, 6)) c.add(dir);
}

// Depth-first recursion in the order ReadDir returns entries; depth counts levels below the root,
// and a folder beyond maxDepth is neither reported nor entered. With maxDepth 5,
// R\a\1\2\3\DeveloperDiskImage sits at depth 5 and is reported, but one level deeper is not.
void walk(const std::string& dir, int depth, int maxDepth, std::vector<std::string>& out) {
  auto entries = platform::ReadDir(dir);
  if (!entries) return;
  for (const auto& e : *entries) {
    // Files and symbolic links are skipped, so links are never followed and cannot make the walk
    // loop.
    if (!e.isDir || e.isSymlink) continue;
    const int d = depth + 1;
    if (d > maxDepth) continue;
    const std::string sub = winpath::Join({dir, e.name});
    // A matching folder is reported but not entered, so a DeveloperDiskImage inside another is
    // never found; the name compares byte for byte.
    if (e.name == kDDIName) {
      out.push_back(sub);
      continue;
    }
    walk(sub, d, maxDepth, out);
  }
}

}  // namespace

const std::vector<std::string>& iosCenterComponentIDs() {
  // Built once on first call; initialisation of a function-local static is thread-safe.
  static const std::vector<std::string> ids = {std::string(componentkind::kIosCenterID)};
  return ids;
}

const std::vector<std::string>& developerDiskImageRelPaths() {
  static const std::vector<std::string> rel = {winpath::Join({"bridgebin", "config", kDDIName}),
                                               winpath::Join({"config", kDDIName})};
  return rel;
}

std::string iosCenterBase(std::string_view installRoot, const manifest::Manifest* m, std::string_view id) {
  std::string name = kIOSCenterDefaultDir;
  if (m) {
    // A blank or all-space TargetDir falls back to the default folder name; a non-blank one is
    // used untrimmed.
    if (const auto* c = m->ComponentByID(id); c && !tx::TrimSpace(c->TargetDir).empty()) name = c->TargetDir;
  }
  // FromSlash turns a catalogue path such as "apps/ios" into apps\ios before the join.
  return winpath::Join({installRoot, winpath::FromSlash(name)});
}

bool isIOSCenterHome(std::string_view dir) {
  // Either marker folder is enough; the executables are checked only when neither exists.
  if (platform::IsDir(winpath::Join({dir, "config"})) || platform::IsDir(winpath::Join({dir, "bridgebin"}))) {
    return true;
  }
  // Whether letter case matters depends on the file system behind FileExists.
  for (const char* exe : {"ioscenter.exe", "IosCenter.exe", "rovevoda.exe", "RoVevoda.exe", "tarvex-ios.exe", "main.exe"}) {
    if (platform::FileExists(winpath::Join({dir, exe}))) return true;
  }
  return false;
}

std::string findIOSCenterHome(std::string_view dir) {
  if (isIOSCenterHome(dir)) return std::string(dir);
  auto entries = platform::ReadDir(dir);
  if (!entries) return "";
  for (const auto& e : *entries) {
    // Only direct subfolders are checked, and the first home in listing order wins.
    if (!e.isDir) continue;
    std::string sub = winpath::Join({dir, e.name});
    if (isIOSCenterHome(sub)) return sub;
  }
  // When no home is found, dir comes back as is, unlike the "" of an unlistable dir.
  return std::string(dir);
}

std::string preferredCreateDeveloperDiskImageDir(std::string_view home) {
  // A home with bridgebin gets the folder under it; otherwise config sits directly under the home.
  if (platform::IsDir(winpath::Join({home, "bridgebin"}))) return winpath::Join({home, "bridgebin", "config", kDDIName});
  return winpath::Join({home, "config", kDDIName});
}

std::vector<std::string> searchDeveloperDiskImageDirs(std::string_view root, int maxDepth) {
  std::vector<std::string> out;
  if (!platform::IsDir(root)) return out;
  const std::string r(root);
  // A root that is itself named DeveloperDiskImage is returned alone, without walking.
  if (winpath::Base(r) == kDDIName) {
    out.push_back(r);
    return out;
  }
  walk(r, 0, maxDepth, out);
  return out;
}

tx::Result<std::vector<std::string>> developerDiskImageDirs(std::string_view installRoot,
                                                            const manifest::Manifest* m,
                                                            const std::vector<std::string>& remembered) {
  if (installRoot.empty()) return tx::Fail("请先设置安装目录");
  Candidates c;
  // Remembered folders come first, and add drops those that no longer exist.
  for (const auto& dir : remembered) c.add(dir);
  std::vector<std::string> bases;
  for (const auto& id : iosCenterComponentIDs()) {
    const std::string base = iosCenterBase(installRoot, m, id);
    // Missing bases are skipped and are not kept for proposals either.
    if (!platform::IsDir(base)) continue;
    bases.push_back(base);
    addCenterFolders(c, base);
  }
  // The root search runs only when nothing was found so far, so any center folder hides other
  // DeveloperDiskImage folders under the install root.
  if (c.empty()) {
    for (const auto& dir : searchDeveloperDiskImageDirs(installRoot, 5)) c.add(dir);
  }
  if (!c.empty()) return c.take();
  // As a last resort, one folder is proposed per center home; it is not created, and propose skips
  // the disk check that would drop it.
  for (const auto& base : bases) c.propose(winpath::Clean(preferredCreateDeveloperDiskImageDir(homeOf(base))));
  if (!c.empty()) return c.take();
  return tx::Fail(
      "未找到 DeveloperDiskImage。可点「查找」扫描安装目录，或「手动选择」该文件夹；也可先安装 iOS USB 中控");
}

tx::Result<std::vector<std::string>> locateDeveloperDiskImageDirs(std::string_view installRoot,
                                                                  const manifest::Manifest* m) {
  if (installRoot.empty()) return tx::Fail("请先设置安装目录");
  Candidates c;
  for (const auto& id : iosCenterComponentIDs()) {
    const std::string base = iosCenterBase(installRoot, m, id);
    if (platform::IsDir(base)) addCenterFolders(c, base);
  }
  // Unlike developerDiskImageDirs, the root search always runs here; folders already found under
  // the center keep their earlier place.
  for (const auto& dir : searchDeveloperDiskImageDirs(installRoot, 5)) c.add(dir);
  if (c.empty()) return tx::Fail("安装目录下未找到名为 DeveloperDiskImage 的文件夹");
  return c.take();
}

std::vector<std::string> previewDeveloperDiskImagePaths(std::string_view root, const manifest::Manifest* m) {
  std::vector<std::string> out;
  for (const auto& id : iosCenterComponentIDs()) {
    const std::string base = iosCenterBase(root, m, id);
    // There is no disk access, so the base is used without narrowing it to a home.
    for (const auto& rel : developerDiskImageRelPaths()) out.push_back(winpath::Join({base, rel}));
  }
  return out;
}

std::vector<std::string> iosCenterHomes(std::string_view installRoot, const manifest::Manifest* m) {
  std::vector<std::string> out;
  if (installRoot.empty()) return out;
  for (const auto& id : iosCenterComponentIDs()) {
    const std::string base = iosCenterBase(installRoot, m, id);
    if (!platform::IsDir(base)) continue;
    std::string home = winpath::Clean(homeOf(base));
    // Two ids could lead to the same home; the linear find keeps the first one and its order.
    if (std::find(out.begin(), out.end(), home) == out.end()) out.push_back(std::move(home));
  }
  return out;
}

std::vector<std::string> appendUniquePath(std::vector<std::string> list, std::string_view path) {
  // Existing elements are cleaned only for the comparison and stay as stored; the comparison is
  // byte for byte, so letter case counts.
  std::string p = winpath::Clean(path);
  for (const auto& e : list) {
    if (winpath::Clean(e) == p) return list;
  }
  list.push_back(std::move(p));
  return list;
}

}  // namespace centerhome
