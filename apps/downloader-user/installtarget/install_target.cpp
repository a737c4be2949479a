/*
 * Maps a component to its folders by kind. installDirs gives where the installer writes, and may
 * create the plugin folder or fail. previewDirs only computes paths for a candidate root and never
 * fails. shownDir tries the first, then the second, then root\target_dir.
 */
#include "installtarget/install_target.h"

#include "centerhome/centerhome.h"
#include "componentkind/component_kind.h"
#include "ideahome/ideahome.h"
#include "manifest/manifest.h"
#include "productdir/product_dir.h"

namespace installtarget {

using componentkind::ComponentKind;

tx::Result<std::vector<std::string>> installDirs(std::string_view root, const manifest::Manifest* m,
                                                 const manifest::Component& c,
                                                 const std::vector<std::string>& chosen) {
  // Only IdeaPlugin and DiskImage have their own lookups; every other kind uses the component's
  // target dir under the root.
  switch (componentkind::componentKind(c)) {
    case ComponentKind::IdeaPlugin: {
      auto dir = ideahome::ideaPluginsDir(root, m);
      // The lookup's error is passed on unchanged; shownDir then falls back to the preview.
      if (!dir) return tx::Fail(dir.error());
      return std::vector<std::string>{*dir};
    }
    case ComponentKind::DiskImage:
      return centerhome::developerDiskImageDirs(root, m, chosen);
    default:
      return std::vector<std::string>{productdir::componentDir(root, c)};
  }
}

std::vector<std::string> previewDirs(std::string_view root, const manifest::Manifest* m,
                                     const manifest::Component& c) {
  switch (componentkind::componentKind(c)) {
    case ComponentKind::IdeaPlugin:
      return {ideahome::previewIDEAUserPluginsPath(root, m)};
    case ComponentKind::DiskImage:
      return centerhome::previewDeveloperDiskImagePaths(root, m);
    default:
      return {productdir::componentDir(root, c)};
  }
}

std::string shownDir(std::string_view root, const manifest::Manifest* m, const manifest::Component& c,
                     const std::vector<std::string>& chosen) {
  // An error or an empty list from installDirs is swallowed here. For example, a plugin with no
  // IDEA under the root shows the preview path.
  if (auto dirs = installDirs(root, m, c, chosen); dirs && !dirs->empty()) return dirs->front();
  if (auto preview = previewDirs(root, m, c); !preview.empty()) return preview.front();
  // Reached only when the preview list is empty as well.
  return productdir::componentDir(root, c);
}

}  // namespace installtarget
