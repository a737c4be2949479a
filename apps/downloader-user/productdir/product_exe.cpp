/*
 * Locates an installed product's executable. productExePath first tries each name from
 * productExeCandidates as a path inside the product folder, then walks the folder for a file with
 * one of those names, then for any ".exe". Both walks share walkRoot and walkFirst and differ only
 * in the name test they pass.
 */
#include "productdir/product_exe.h"

#include <functional>
#include <set>

#include "base/text.h"
#include "installpath/inside_root.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "productdir/product_dir.h"
#include "winpath/winpath.h"

namespace productdir {

namespace {

// Unknown ids give "", so only the shortcut's exe can name their program.
std::string_view builtinExeName(std::string_view id) {
  if (id == "corvyn_run") return "CorvynRun-AI-Agent.exe";
  if (id == "ios_center") return "新中控.exe";
  if (id == "android_center") return "duvaroviz-new.exe";
  if (id == "harmony_center") return "新中控.exe";
  return {};
}

// Walks `dir` (at `level` folders below the root) and returns the first file that
// passes `test`, or "".
std::string walkFirst(const std::string& dir, int level, int depth,
                      const std::function<bool(const std::string&)>& test) {
  auto entries = platform::ReadDir(dir);
  // An unreadable folder yields "", so the caller simply moves on to its next entry.
  if (!entries) return {};
  for (const auto& e : *entries) {
    const std::string path = winpath::Join({dir, e.name});
    if (e.isDir) {
      // A linked folder may lead anywhere: the search stays inside the product folder.
      if (e.isSymlink || level + 1 > depth) continue;
      if (auto found = walkFirst(path, level + 1, depth, test); !found.empty()) return found;
      continue;
    }
    // The test sees the bare file name, while the match is returned as a full path.
    if (test(e.name)) return path;
  }
  return {};
}

std::string walkRoot(std::string_view root, int depth, const std::function<bool(const std::string&)>& test) {
  if (!platform::IsDir(root)) return {};
  // The root is cleaned first, so every path returned starts from the cleaned form.
  return walkFirst(winpath::Clean(root), 0, depth, test);
}

std::string lastElement(std::string_view p) {
  // A candidate that ends in a separator, such as "bin\", gives "", which the caller drops.
  const size_t k = p.find_last_of("\\/");
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

}  // namespace

std::vector<std::string> productExeCandidates(const manifest::Component& c) {
  std::vector<std::string> out;
  const std::string_view builtin = builtinExeName(c.ID);
  if (!builtin.empty()) out.emplace_back(builtin);
  if (c.Shortcut) {
    std::string exe = tx::TrimSpace(c.Shortcut->Exe);
    // For example, "DUVAROVIZ-NEW.EXE" is dropped for android_center because it matches the
    // built-in name apart from case.
    if (!exe.empty() && !(!builtin.empty() && tx::EqualFold(exe, builtin))) out.push_back(std::move(exe));
  }
  return out;
}

std::string findNamedRunnableUnder(std::string_view root, const std::vector<std::string>& candidates, int depth) {
  std::set<std::string> names;
  for (const auto& cand : candidates) {
    // Names are case-folded before going into the set, so the lookup ignores case and duplicates
    // collapse.
    std::string name = tx::FoldCase(lastElement(cand));
    if (!name.empty()) names.insert(std::move(name));
  }
  if (names.empty()) return {};
  return walkRoot(root, depth, [&](const std::string& name) { return names.contains(tx::FoldCase(name)); });
}

std::string findRunnableUnder(std::string_view root, int depth) {
  return walkRoot(root, depth, [](const std::string& name) {
    const std::string lower = tx::FoldCase(name);
    return lower.size() >= 4 && lower.ends_with(".exe");
  });
}

std::optional<std::string> productExePath(std::string_view installRoot, const manifest::Component* c) {
  if (!c) return std::nullopt;
  const std::string dir = productTargetDir(installRoot, c);
  if (dir.empty() || !platform::IsDir(dir)) return std::nullopt;
  const auto candidates = productExeCandidates(*c);
  for (const auto& cand : candidates) {
    // The direct check has no depth limit, so "a/b/c/d/deep.exe" is found here even though neither
    // walk reaches it.
    const std::string path = winpath::Join({dir, winpath::FromSlash(cand)});
    // The catalogue names the file; it must not be able to name one outside the product.
    if (installpath::strictlyBelow(dir, path) && platform::FileExists(path)) return path;
  }
  // All candidates go to the named search, including those whose direct path was missing or
  // rejected.
  if (auto p = findNamedRunnableUnder(dir, candidates, kProductExeSearchDepth); !p.empty()) return p;
  if (auto p = findRunnableUnder(dir, kProductExeSearchDepth); !p.empty()) return p;
  return std::nullopt;
}

}  // namespace productdir
