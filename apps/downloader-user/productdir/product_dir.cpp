/*
 * Maps a catalogue component to its folder under the install root, and tells whether that folder
 * exists and holds at least one entry. Each function builds on the one before it.
 */
#include "productdir/product_dir.h"

#include "manifest/manifest.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace productdir {

std::string componentDir(std::string_view installRoot, const manifest::Component& c) {
  return winpath::Join({installRoot, winpath::FromSlash(c.TargetDir)});
}

std::string productTargetDir(std::string_view installRoot, const manifest::Component* c) {
  if (installRoot.empty() || !c) return {};
  return componentDir(installRoot, *c);
}

bool productDirPresent(std::string_view installRoot, const manifest::Component* c) {
  const std::string dir = productTargetDir(installRoot, c);
  if (dir.empty() || !platform::IsDir(dir)) return false;
  auto entries = platform::ReadDir(dir);
  // A folder that cannot be listed counts as absent.
  return entries && !entries->empty();
}

}  // namespace productdir
