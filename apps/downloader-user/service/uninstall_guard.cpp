#include "service/uninstall_guard.h"

#include <string>

#include "base/text.h"
#include "winpath/winpath.h"

namespace service {

namespace {

constexpr const char* kOutsideRoot = "卸载路径不在安装根目录内，已拒绝";

// Whether `target` lies under `root` element by element with the same bytes; only the
// drive letter may differ in case (drive letters are case-free everywhere).
bool underRootLetterForLetter(const std::string& root, const std::string& target) {
  const std::string rootVol = winpath::VolumeName(root);
  const std::string targVol = winpath::VolumeName(target);
  if (!tx::EqualFold(rootVol, targVol)) return false;
  std::string prefix = root.substr(rootVol.size());
  if (prefix.empty() || prefix.back() != winpath::kSeparator) prefix += winpath::kSeparator;
  const std::string rest = target.substr(targVol.size());
  return tx::HasPrefix(rest, prefix) && rest.size() > prefix.size();
}

}  // namespace

tx::Status assertSafeUninstallPath(std::string_view rootIn, std::string_view targetIn) {
  const std::string rootTrim = tx::TrimSpace(rootIn);
  const std::string targetTrim = tx::TrimSpace(targetIn);
  if (rootTrim.empty() || targetTrim.empty()) return tx::Fail("路径无效");
  const std::string root = winpath::Clean(rootTrim);
  const std::string target = winpath::Clean(targetTrim);
  if (root == target) return tx::Fail("拒绝删除安装根目录");
  auto rel = winpath::Rel(root, target);
  if (!rel || *rel == "." || *rel == ".." || tx::HasPrefix(*rel, "..\\")) return tx::Fail(kOutsideRoot);
  // Windows compares names without regard to case, but this host may not: there
  // "D:\TARVEX\x" is a different folder from anything inside "D:\Tarvex".
  if (!underRootLetterForLetter(root, target)) return tx::Fail(kOutsideRoot);
  return {};
}

}  // namespace service
