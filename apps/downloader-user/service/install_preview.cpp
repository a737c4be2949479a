// Where each component would be installed under a candidate install root.
#include "base/text.h"
#include "manifest/manifest.h"
#include "service/centerhome.h"
#include "service/downloader_service.h"
#include "service/ideahome.h"
#include "winpath/winpath.h"

namespace service {

tx::Result<std::vector<std::string>> DownloaderService::PreviewInstallPaths(const std::string& root,
                                                                            const std::vector<std::string>& ids) {
  ManifestPtr m = current.load();
  if (!m) {
    auto loaded = LoadDefaultManifest();
    if (!loaded) return tx::Fail(loaded.error());
    m = *loaded;
  }
  std::vector<std::string> out;
  for (const auto& id : ids) {
    const manifest::Component* c = m->ComponentByID(id);
    if (!c) continue;
    if (c->Category == "plugin" || tx::HasSuffix(c->ID, "_dev_plugin")) {
      out.push_back(ideahome::previewIDEAUserPluginsPath(root, m.get()));
    } else if (c->ID == "ios_dev_image") {
      for (auto& p : centerhome::previewDeveloperDiskImagePaths(root, m.get())) out.push_back(std::move(p));
    } else {
      out.push_back(winpath::Join({root, winpath::FromSlash(c->TargetDir)}));
    }
  }
  return out;
}

}  // namespace service
