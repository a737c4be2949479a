// Where each component would be installed under a candidate install root.
#include "installtarget/install_target.h"
#include "manifest/manifest.h"
#include "service/downloader_service.h"

namespace service {

tx::Result<std::vector<std::string>> DownloaderService::PreviewInstallPaths(const std::string& root,
                                                                            const std::vector<std::string>& ids) {
  // Fails with catalogue()'s error. Otherwise every id is looked up in this one snapshot, even if
  // another catalogue is published meanwhile.
  auto got = catalogue();
  if (!got) return tx::Fail(got.error());
  const ManifestPtr m = *got;
  std::vector<std::string> out;
  for (const auto& id : ids) {
    const manifest::Component* c = m->ComponentByID(id);
    // Ids the catalogue lacks are skipped without error, so the result can be shorter than ids, or
    // empty.
    if (!c) continue;
    for (auto& p : installtarget::previewDirs(root, m.get(), *c)) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace service
