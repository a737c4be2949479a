/*
 * Resolves a component's folder under the install root and says whether that folder exists and
 * lists at least one entry. An empty root or a null component gives "" and false.
 */
#include "service/product_dir.h"

#include "manifest/manifest.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace service {

std::string productTargetDir(std::string_view installRoot, const manifest::Component* c) {
  if (installRoot.empty() || !c) return {};
  return winpath::Join({installRoot, winpath::FromSlash(c->TargetDir)});
}

bool productDirPresent(std::string_view installRoot, const manifest::Component* c) {
  const std::string dir = productTargetDir(installRoot, c);
  if (dir.empty() || !platform::IsDir(dir)) return false;
  auto entries = platform::ReadDir(dir);
  return entries && !entries->empty();
}

}  // namespace service
