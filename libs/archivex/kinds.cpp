// Package kinds from file names and download addresses.
#include <array>
#include <string>
#include <string_view>

#include "archivex/archivex.h"
#include "archivex/url_path.h"
#include "base/text.h"

namespace archivex {

namespace {

// Tested in this order, so ".tar.zst" wins over ".zst".
constexpr std::array<std::string_view, 10> kKinds = {
    ".tar.xz", ".tar.gz", ".tar.zst", ".tar.bz2", ".txz", ".tgz", ".zip", ".exe", ".zst", ".xz",
};

// Last element of a "/"-separated path: "." for "", "/" for slashes only.
std::string_view lastElement(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 0 && p.back() == '/') p.remove_suffix(1);
  // For example "///" gives "/", and "a/b.zip/" loses its trailing slash and gives "b.zip".
  if (p.empty()) return "/";
  const size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::string PackageExt(std::string_view name) {
  // Backslashes become "/", so a Windows path like "C:\d\x.zip" splits into elements too.
  std::string p = tx::TrimSpace(name);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  const std::string base = tx::FoldCase(lastElement(p));
  for (std::string_view kind : kKinds) {
    // "pkg.tar.zst" meets ".tar.zst" before ".zst" in the table.
    if (base.ends_with(kind)) return std::string(kind);
  }
  const size_t dot = base.rfind('.');
  // A name outside the table keeps its last dot and what follows ("notes.txt" gives ".txt"); a
  // name without a dot gives "".
  return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string PackageExtFromURL(std::string_view url) {
  const std::string trimmed = tx::TrimSpace(url);
  // An empty address counts as a zip.
  if (trimmed.empty()) return ".zip";
  std::string path = urlPath(trimmed).value_or(trimmed);
  // The query is cut here too, since the raw text is used when urlPath gives nothing.
  if (const size_t q = path.find('?'); q != std::string::npos) path.resize(q);
  const std::string kind = PackageExt(path);
  // The short forms are returned as their long forms.
  if (kind == ".txz") return ".tar.xz";
  if (kind == ".tgz") return ".tar.gz";
  for (std::string_view k : kKinds) {
    if (kind == k) return kind;
  }
  // Kinds outside the table, "" included, fall back to ".zip".
  return ".zip";
}

}  // namespace archivex
