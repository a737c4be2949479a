/*
 * Implements the shared checks for paths beneath a folder. Split breaks a relative path into its
 * elements and refuses rooted, drive-qualified or ".." paths with kind Escape. NUL characters and
 * element-level refusals are left to the platform's NameRules. SplitRename applies Split to both
 * names of a rename, while Display and LinkError build the dest\rel texts that errors show.
 */
#include "platform/beneath_rules.h"

#include "winpath/winpath.h"

namespace platform::beneath {

std::string Display(std::string_view dest, std::string_view rel) {
  return rel.empty() ? std::string(dest) : winpath::Join({dest, winpath::FromSlash(rel)});
}

tx::Error LinkError(std::string_view op, const std::string& shown, int sysCode) {
  return tx::Error(std::string(op) + " " + shown + ": path goes through a link", tx::ErrorKind::Escape, sysCode);
}

tx::Result<std::vector<std::string>> Split(std::string_view rel, const std::string& shown, const NameRules& rules) {
  if (winpath::VolumeNameLen(rel) > 0 || (!rel.empty() && winpath::IsSeparator(rel[0]))) {
    return tx::Fail(tx::Error("open " + shown + ": path is not relative", tx::ErrorKind::Escape));
  }
  // A NUL anywhere refuses the whole path before any element is examined.
  if (rel.find('\0') != std::string_view::npos) return tx::Fail(rules.nul(shown));
  std::vector<std::string> out;
  size_t i = 0;
  // Using <= lets an empty rel or a trailing separator produce one final empty element that
  // rules.element still sees; "a/" yields "a" and "", and only "a" is kept.
  while (i <= rel.size()) {
    size_t j = i;
    while (j < rel.size() && !winpath::IsSeparator(rel[j])) ++j;
    const std::string_view el = rel.substr(i, j - i);
    if (el == "..") {
      return tx::Fail(tx::Error("open " + shown + ": path leaves its folder", tx::ErrorKind::Escape));
    }
    if (rules.element) {
      if (auto refused = rules.element(el, shown)) return tx::Fail(*refused);
    }
    // Empty and "." elements are dropped after the checks, so "bin/./x" gives {"bin", "x"}.
    if (!el.empty() && el != ".") out.emplace_back(el);
    i = j + 1;
  }
  return out;
}

tx::Result<RenamePaths> SplitRename(std::string_view dest, std::string_view fromRel, std::string_view toRel,
                                    const NameRules& rules, int invalidCode) {
  RenamePaths p{{}, {}, Display(dest, fromRel), Display(dest, toRel)};
  auto from = Split(fromRel, p.fromShown, rules);
  if (!from) return tx::Fail(from.error());
  auto to = Split(toRel, p.toShown, rules);
  if (!to) return tx::Fail(to.error());
  // An empty list means the path names dest itself ("" or "."), which a rename cannot move or
  // replace.
  if (from->empty() || to->empty()) {
    return tx::Fail(
        tx::Error("rename " + p.fromShown + " " + p.toShown + ": invalid argument", tx::ErrorKind::Other, invalidCode));
  }
  p.from = std::move(*from);
  p.to = std::move(*to);
  return p;
}

tx::Status RequireInside(bool inside, std::string_view path, std::string_view root) {
  if (inside) return {};
  return tx::Fail(
      tx::Error("remove " + std::string(path) + ": not inside " + std::string(root), tx::ErrorKind::Escape));
}

}  // namespace platform::beneath
