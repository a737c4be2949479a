// The launcher's product list: the common first step of every launcher operation and
// the rows that merge the product table, the catalogue, the disk and the job table.
#include <string>
#include <vector>

#include "base/text.h"
#include "internal/applog/applog.h"
#include "manifest/manifest.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"
#include "service/install_root.h"
#include "service/installedversion.h"
#include "service/launcher.h"
#include "service/launcher_app.h"
#include "service/launcher_products.h"
#include "service/prefs.h"
#include "service/product_dir.h"
#include "service/product_exe.h"

namespace service {

// Loads the default catalogue only when `current` holds none.
tx::Result<ManifestPtr> launcherCatalogue(DownloaderService& svc) {
  if (ManifestPtr m = svc.current.load()) return m;
  return svc.LoadDefaultManifest();
}

// Loads the default catalogue on every call; if that fails, falls back to the embedded sample. The
// call fails only when both fail, and the error it returns is the default's. It then makes sure an
// install root is set: first the saved one, then the preferred default.
tx::Status DownloaderService::EnsureLauncherReady() {
  // Fetched again on every call, so the list always reflects the published catalogue.
  if (auto loaded = LoadDefaultManifest(); !loaded) {
    applog::Errorf("launcher LoadDefaultManifest: {}", loaded.error().text());
    if (auto sample = LoadEmbeddedManifest(); !sample) {
      return tx::Fail(tx::Error::Prefix("加载产品清单失败：", loaded.error()));
    }
  }
  // A root made only of spaces counts as unset.
  if (!tx::TrimSpace(installRoot.load()).empty()) return {};

  const std::string saved = loadSavedInstallRoot();
  bool savedRefused = false;
  if (!saved.empty()) {
    // When the saved root is refused, the preferred default is tried and its status is what the
    // call returns.
    if (SetInstallRoot(saved)) return {};
    savedRefused = true;
  }
  auto st = SetInstallRoot(preferredWindowsInstallRoot());
  // Written after the default root is tried: with no root there is no log yet, and
  // this line is the only trace of why the remembered root was dropped.
  if (savedRefused) {
    applog::Errorf("launcher restore saved install root {} failed; falling back to default", tx::Quote(saved));
  }
  return st;
}

// Builds one row per entry of `launcherProducts`, in that order. Each row starts from the fixed
// defaults, then takes the catalogue's data and what is on disk, and finally the job table's
// status.
tx::Result<std::vector<LauncherApp>> DownloaderService::ListLauncherApps() {
  if (auto st = EnsureLauncherReady(); !st) return tx::Fail(st.error());
  auto catalogue = launcherCatalogue(*this);
  if (!catalogue) return tx::Fail(catalogue.error());
  const ManifestPtr m = *catalogue;
  const std::string root = installRoot.load();

  std::vector<LauncherApp> rows;
  rows.reserve(launcherProducts.size());
  for (const auto& p : launcherProducts) {
    LauncherApp row;
    row.ID = p.id;
    row.Title = p.title;
    row.Description = p.description;
    const bool isLib = p.id == kVCLibID;
    if (isLib) row.OpenMode = "folder";

    // A product missing from the catalogue keeps its defaults and is not looked for on disk.
    if (const manifest::Component* c = m ? m->ComponentByID(p.id) : nullptr) {
      // Blank catalogue text does not replace the default title or description.
      if (std::string t = tx::TrimSpace(c->Name); !t.empty()) row.Title = std::move(t);
      if (std::string d = tx::TrimSpace(c->Description); !d.empty()) row.Description = std::move(d);
      row.Available = !tx::TrimSpace(c->URL).empty();
      row.Version = c->Version;
      row.Size = c->Size;

      // The VC library has no executable: it counts as installed when its folder is present, and
      // its folder is given as the path to open.
      if (isLib) {
        if (productDirPresent(root, c)) {
          row.Installed = true;
          row.ExePath = productTargetDir(root, c);
        }
      } else if (auto exe = productExePath(root, c)) {
        row.Installed = true;
        row.ExePath = *exe;
      } else if (productDirPresent(root, c)) {
        row.Installed = true;
      }
      if (row.Installed) {
        row.Status = "installed";
        row.LocalVersion = installedversion::readInstalledVersion(productTargetDir(root, c));
        row.UpdateAvailable = installedversion::versionsDiffer(row.LocalVersion, row.Version);
      }
    }

    // A job in the current run overrides the status from disk. An installed product being
    // downloaded again shows "downloading" and stays installed; a job that reaches Installed marks
    // the row installed before the disk check would find it.
    if (auto job = jobs.find(row.ID)) {
      row.Status = jobStatusWord(job->Status);
      row.Percent = job->Percent;
      row.Message = job->Message;
      if (job->Status == JobStatus::Installed) row.Installed = true;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The names are the strings callers dispatch by; each is bound to the service method that handles
// it.
void RegisterLauncherOps(OpTable& t) {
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
