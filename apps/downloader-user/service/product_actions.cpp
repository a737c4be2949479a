// The actions behind a product card: install (or open when installed), upgrade, open.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "internal/applog/applog.h"
#include "internal/sysdep/sysdep.h"
#include "manifest/manifest.h"
#include "productdir/product_dir.h"
#include "productdir/product_exe.h"
#include "productlist/product_list.h"
#include "service/downloader_service.h"

namespace service {

// Looks up the id in the current catalogue and returns the component together with that catalogue,
// so bundles are computed from the same catalogue. Catalogue errors pass through unchanged. A null
// catalogue is reported as product not found.
tx::Result<DownloaderService::ProductEntry> DownloaderService::productEntry(const std::string& productID) {
  auto m = catalogue();
  if (!m) return tx::Fail(m.error());
  const manifest::Component* c = *m ? (*m)->ComponentByID(productID) : nullptr;
  if (!c) return tx::Fail("未找到产品：" + productID);
  return ProductEntry{*m, c};
}

namespace {

// What opening an installed product opens: the library package's folder when it holds
// anything, any other product's program when one is found.
struct InstalledPlace {
  // true means open path as a folder; false means run path as a program.
  bool folder = false;
  std::string path;
};

std::optional<InstalledPlace> installedPlace(const std::string& root, const std::string& productID,
                                             const manifest::Component* c) {
  // The library package counts as installed only when its folder holds at least one entry, and
  // then the folder itself is opened.
  if (productID == productlist::kVCLibID) {
    if (!productdir::productDirPresent(root, c)) return std::nullopt;
    return InstalledPlace{true, productdir::productTargetDir(root, c)};
  }
  // Any other product counts as installed only when productExePath finds its program. A folder
  // without one yields nullopt, and InstallAndOpen then downloads again.
  if (auto exe = productdir::productExePath(root, c)) return InstalledPlace{false, *exe};
  return std::nullopt;
}

tx::Status open(const InstalledPlace& place) {
  return place.folder ? sysdep::OpenFolder(place.path) : sysdep::RunFile(place.path);
}

}  // namespace

tx::Status DownloaderService::InstallAndOpen(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  // EnsureLauncherReady reloads the catalogue and sets a root when none is set. It must therefore
  // run before productEntry and before installRoot_ is read.
  if (auto st = EnsureLauncherReady(); !st) return st;
  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  if (auto place = installedPlace(installRoot_.load(), productID, c)) {
    if (place->folder) {
      applog::Infof("launcher open folder installed {} -> {}", productID, place->path);
    } else {
      applog::Infof("launcher open installed {} -> {}", productID, place->path);
    }
    return open(*place);
  }

  // A blank URL is refused before any job marks are written.
  if (tx::TrimSpace(c->URL).empty()) return tx::Fail("该产品暂无下载地址");
  const auto bundle = productlist::productBundle(*entry->m, productID);
  // The bundle is marked before StartDownloads, so the marks and aliases stay even when the start
  // is refused, for example while a run is active.
  jobs_.markBundle(productID, bundle);
  applog::Infof("launcher InstallAndOpen {} (install only) bundle={}", productID, tx::ListText(bundle));
  return StartDownloads(bundle);
}

tx::Status DownloaderService::UpgradeProduct(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  if (auto st = EnsureLauncherReady(); !st) return st;
  // Only ids in the product table can be upgraded. Any other id is refused before the catalogue
  // lookup.
  if (!productlist::isListedProduct(productID)) return tx::Fail("不支持升级该产品：" + productID);
  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  if (tx::TrimSpace(c->URL).empty()) return tx::Fail("该产品暂无下载地址");
  // A missing or empty folder turns the upgrade into InstallAndOpen, which logs and starts it as
  // an install.
  if (!productdir::productDirPresent(installRoot_.load(), c)) return InstallAndOpen(productID);

  // The package is extracted over the existing folder whatever its version: files the
  // new package lacks stay, nothing is uninstalled first.
  const auto bundle = productlist::productBundle(*entry->m, productID);
  jobs_.markBundle(productID, bundle);
  applog::Infof("launcher UpgradeProduct {} bundle={} (overwrite extract, no uninstall)", productID,
                tx::ListText(bundle));
  return StartDownloads(bundle);
}

tx::Status DownloaderService::OpenProduct(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  if (auto st = EnsureLauncherReady(); !st) return st;
  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  auto place = installedPlace(installRoot_.load(), productID, c);
  // Unlike InstallAndOpen, this call never downloads and writes no log line.
  if (!place) return tx::Fail("尚未安装，请先下载");
  return open(*place);
}

}  // namespace service
