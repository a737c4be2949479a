#include "installpath/inside_root.h"

#include <string>

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace installpath {

namespace {

// Whether `target` is `root` or lies under it element by element with the same bytes;
// only the drive letter may differ in case (drive letters are case-free everywhere).
bool underRootLetterForLetter(const std::string& root, const std::string& target) {
  const std::string rootVol = winpath::VolumeName(root);
  const std::string targVol = winpath::VolumeName(target);
  if (!tx::EqualFold(rootVol, targVol)) return false;
  const std::string rootRest = root.substr(rootVol.size());
  const std::string rest = target.substr(targVol.size());
  if (rest == rootRest) return true;
  std::string prefix = rootRest;
  if (prefix.empty() || prefix.back() != winpath::kSeparator) prefix += winpath::kSeparator;
  return rest.starts_with(prefix) && rest.size() > prefix.size();
}

// Whether the target's real location lies under the root's. A root that does not exist
// yet has nothing on disk below it that could lead elsewhere.
bool realLocationInside(const std::string& root, const std::string& target, RootUse use) {
  if (!platform::Lstat(root)) return true;
  std::string judged = target;
  if (use == RootUse::Install) {
    if (auto real = platform::RealPath(target)) judged = *real;
  }
  auto beneath = platform::IsBeneath(root, judged);
  return beneath && *beneath;
}

}  // namespace

tx::Status checkInsideRoot(std::string_view rootIn, std::string_view targetIn, RootUse use) {
  const bool install = use == RootUse::Install;
  const std::string rootTrim = tx::TrimSpace(rootIn);
  const std::string targetTrim = tx::TrimSpace(targetIn);
  if (rootTrim.empty()) return tx::Fail(install ? "请先设置安装目录" : "路径无效");
  if (!install && targetTrim.empty()) return tx::Fail("路径无效");
  const std::string root = winpath::Clean(rootTrim);
  const std::string target = winpath::Clean(targetTrim);
  const auto outside = [&] {
    return tx::Fail(install ? "安装目录不在安装根目录内，已拒绝：" + std::string(targetIn)
                            : std::string("卸载路径不在安装根目录内，已拒绝"),
                    tx::ErrorKind::Escape);
  };
  if (!install && root == target) return tx::Fail("拒绝删除安装根目录");
  auto rel = winpath::Rel(root, target);
  if (!rel || climbsOut(*rel)) return outside();
  if (!install && *rel == ".") return outside();
  // Windows compares names without regard to case, but this host may not.
  if (!underRootLetterForLetter(root, target)) return outside();
  if (!realLocationInside(root, target, use)) return outside();
  return {};
}

bool climbsOut(std::string_view rel) { return rel == ".." || rel.starts_with("..\\"); }

bool strictlyBelow(std::string_view dir, std::string_view target) {
  auto rel = winpath::Rel(dir, target);
  return rel && *rel != "." && !climbsOut(*rel);
}

}  // namespace installpath
