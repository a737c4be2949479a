/*
 * Makes the destination root and keeps every entry inside it through two checks on the name: a
 * quick textual check, then a lexical check after joining the name onto the root. Callers run
 * makeDestRoot first, then escapesByName and targetInside on each entry, then one of the writers
 * with the accepted target. The writers hand the platform a path relative to the root, and
 * illegalPath rewords the Escape errors they return.
 */
#include "archivex/entry_path.h"

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace archivex {

tx::Result<std::string> makeDestRoot(std::string_view destDir) {
  if (auto st = platform::MkdirAll(destDir, 0755); !st) return tx::Fail(st.error());
  // Cleaned after it exists, and this cleaned string is the root that every later Join and Rel
  // compares against.
  return winpath::Clean(destDir);
}

bool escapesByName(std::string_view name) {
  // Example: "a/../../x" is caught by its "/../". A bare ".." passes this check and is left to
  // targetInside.
  return name.empty() || name.starts_with("../") || name.find("/../") != std::string_view::npos;
}

std::optional<std::string> targetInside(std::string_view root, std::string_view name) {
  // Example: root "C:\out" and name "a/../../x" give "C:\x", whose Rel is "..\x", so the name is
  // refused; ".." gives Rel "..".
  std::string target = winpath::Join({root, winpath::FromSlash(name)});
  auto rel = winpath::Rel(root, target);
  if (!rel) return std::nullopt;
  // Only a whole ".." element counts: a name "..foo" gives Rel "..foo" and stays inside.
  if (*rel == ".." || rel->starts_with("..\\") || winpath::IsAbs(*rel)) return std::nullopt;
  return target;
}

}  // namespace archivex

namespace archivex {

namespace {

// `target` relative to `root`; targetInside already made sure it is inside.
std::string relInside(std::string_view root, std::string_view target) {
  auto rel = winpath::Rel(root, target);
  // When Rel fails, the root itself (".") is used.
  return rel ? *rel : std::string(".");
}

}  // namespace

tx::Status makeDirInside(std::string_view root, std::string_view target) {
  // The relative part goes to the platform, which walks down from the root itself.
  return platform::MkdirAllBeneath(root, relInside(root, target), 0755);
}

tx::Result<platform::File> createFileInside(std::string_view root, std::string_view target, uint32_t perm) {
  const std::string rel = relInside(root, target);
  // Parent folders first; for "never/listed/f.txt" this is "never\listed".
  if (auto st = platform::MkdirAllBeneath(root, winpath::Dir(rel), 0755); !st) return tx::Fail(st.error());
  return platform::File::OpenBeneath(root, rel, platform::File::Mode::Write, perm);
}

tx::Status illegalPath(tx::Status st, std::string_view format, std::string_view name) {
  // Successes and errors of any kind other than Escape pass through untouched.
  if (st || st.error().kind() != tx::ErrorKind::Escape) return st;
  return tx::Fail(tx::Error::Wrap("illegal path in " + std::string(format) + ": " + tx::Quote(name), st.error()));
}

}  // namespace archivex
