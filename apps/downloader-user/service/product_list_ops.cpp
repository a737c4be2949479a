// The product list behind the page's product cards: the common first step of every
// product operation, the rows that merge the product table, the catalogue, the disk
// and the job table, and the registration of the product operations.
#include <string>
#include <vector>

#include "base/text.h"
#include "installedversion/installedversion.h"
#include "installroot/default_root.h"
#include "installroot/prefs.h"
#include "internal/applog/applog.h"
#include "manifest/manifest.h"
#include "productdir/product_dir.h"
#include "productdir/product_exe.h"
#include "productlist/product_list.h"
#include "productlist/product_row.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"

namespace service {

tx::Status DownloaderService::EnsureLauncherReady() {
  // Fetched again on every call, so the list always reflects the published catalogue.
  if (auto loaded = LoadDefaultManifest(); !loaded) {
    applog::Errorf("launcher LoadDefaultManifest: {}", loaded.error().text());
    if (auto sample = LoadEmbeddedManifest(); !sample) {
      return tx::Fail(tx::Error::Prefix("加载产品清单失败：", loaded.error()));
    }
  }
  if (!tx::TrimSpace(installRoot_.load()).empty()) return {};

  const std::string saved = installroot::loadSavedInstallRoot();
  bool savedRefused = false;
  if (!saved.empty()) {
    if (SetInstallRoot(saved)) return {};
    savedRefused = true;
  }
  auto st = SetInstallRoot(installroot::preferredWindowsInstallRoot());
  // Written after the default root is tried: with no root there is no log yet, and
  // this line is the only trace of why the remembered root was dropped.
  if (savedRefused) {
    applog::Errorf("launcher restore saved install root {} failed; falling back to default", tx::Quote(saved));
  }
  return st;
}

tx::Result<std::vector<productlist::ProductRow>> DownloaderService::ListLauncherApps() {
  if (auto st = EnsureLauncherReady(); !st) return tx::Fail(st.error());
  auto got = catalogue();
  if (!got) return tx::Fail(got.error());
  const ManifestPtr m = *got;
  const std::string root = installRoot_.load();

  std::vector<productlist::ProductRow> rows;
  rows.reserve(productlist::products.size());
  for (const auto& p : productlist::products) {
    productlist::ProductRow row;
    row.ID = p.id;
    row.Title = p.title;
    row.Description = p.description;
    const bool isLib = p.id == productlist::kVCLibID;
    if (isLib) row.OpenMode = "folder";

    if (const manifest::Component* c = m ? m->ComponentByID(p.id) : nullptr) {
      if (std::string t = tx::TrimSpace(c->Name); !t.empty()) row.Title = std::move(t);
      if (std::string d = tx::TrimSpace(c->Description); !d.empty()) row.Description = std::move(d);
      row.Available = !tx::TrimSpace(c->URL).empty();
      row.Version = c->Version;
      row.Size = c->Size;

      if (isLib) {
        if (productdir::productDirPresent(root, c)) {
          row.Installed = true;
          row.ExePath = productdir::productTargetDir(root, c);
        }
      } else if (auto exe = productdir::productExePath(root, c)) {
        row.Installed = true;
        row.ExePath = *exe;
      } else if (productdir::productDirPresent(root, c)) {
        row.Installed = true;
      }
      if (row.Installed) {
        row.Status = "installed";
        row.LocalVersion = installedversion::readInstalledVersion(productdir::productTargetDir(root, c));
        row.UpdateAvailable = installedversion::versionsDiffer(row.LocalVersion, row.Version);
      }
    }

    if (auto job = jobs_.find(row.ID)) {
      row.Status = jobStatusWord(job->Status);
      row.Percent = job->Percent;
      row.Message = job->Message;
      if (job->Status == JobStatus::Installed) row.Installed = true;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void RegisterProductListOps(OpTable& t) {
  Bind(t, "EnsureLauncherReady", &DownloaderService::EnsureLauncherReady);
  Bind(t, "ListLauncherApps", &DownloaderService::ListLauncherApps);
  Bind(t, "InstallAndOpen", &DownloaderService::InstallAndOpen);
  Bind(t, "UpgradeProduct", &DownloaderService::UpgradeProduct);
  Bind(t, "OpenProduct", &DownloaderService::OpenProduct);
  Bind(t, "UninstallProduct", &DownloaderService::UninstallProduct);
  Bind(t, "OpenURL", &DownloaderService::OpenURL);
  Bind(t, "OpenFolder", &DownloaderService::OpenFolder);
}

}  // namespace service
