#include "archivex/entry_path.h"

#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace archivex {

tx::Result<std::string> makeDestRoot(std::string_view destDir) {
  if (auto st = platform::MkdirAll(destDir, 0755); !st) return tx::Fail(st.error());
  return winpath::Clean(destDir);
}

bool escapesByName(std::string_view name) {
  return name.empty() || tx::HasPrefix(name, "../") || name.find("/../") != std::string_view::npos;
}

std::optional<std::string> targetInside(std::string_view root, std::string_view name) {
  std::string target = winpath::Join({root, winpath::FromSlash(name)});
  auto rel = winpath::Rel(root, target);
  if (!rel) return std::nullopt;
  if (*rel == ".." || tx::HasPrefix(*rel, "..\\") || winpath::IsAbs(*rel)) return std::nullopt;
  return target;
}

}  // namespace archivex
