// The actions behind a product card: install (or open when installed), upgrade, open.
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

tx::Result<DownloaderService::ProductEntry> DownloaderService::productEntry(const std::string& productID) {
  auto m = catalogue();
  if (!m) return tx::Fail(m.error());
  const manifest::Component* c = *m ? (*m)->ComponentByID(productID) : nullptr;
  if (!c) return tx::Fail("未找到产品：" + productID);
  return ProductEntry{*m, c};
}

tx::Status DownloaderService::InstallAndOpen(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  if (auto st = EnsureLauncherReady(); !st) return st;
  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  const std::string root = installRoot_.load();

  if (productID == productlist::kVCLibID) {
    if (productdir::productDirPresent(root, c)) {
      const std::string dir = productdir::productTargetDir(root, c);
      applog::Infof("launcher open folder installed {} -> {}", productID, dir);
      return sysdep::OpenFolder(dir);
    }
  } else if (auto exe = productdir::productExePath(root, c)) {
    applog::Infof("launcher open installed {} -> {}", productID, *exe);
    return sysdep::RunFile(*exe);
  }

  if (tx::TrimSpace(c->URL).empty()) return tx::Fail("该产品暂无下载地址");
  const auto bundle = productlist::productBundle(*entry->m, productID);
  jobs_.markBundle(productID, bundle);
  applog::Infof("launcher InstallAndOpen {} (install only) bundle={}", productID, tx::ListText(bundle));
  return StartDownloads(bundle);
}

tx::Status DownloaderService::UpgradeProduct(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  if (auto st = EnsureLauncherReady(); !st) return st;
  if (!productlist::isListedProduct(productID)) return tx::Fail("不支持升级该产品：" + productID);
  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  if (tx::TrimSpace(c->URL).empty()) return tx::Fail("该产品暂无下载地址");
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
  const std::string root = installRoot_.load();
  if (productID == productlist::kVCLibID) {
    if (!productdir::productDirPresent(root, c)) return tx::Fail("尚未安装，请先下载");
    return sysdep::OpenFolder(productdir::productTargetDir(root, c));
  }
  auto exe = productdir::productExePath(root, c);
  if (!exe) return tx::Fail("尚未安装，请先下载");
  return sysdep::RunFile(*exe);
}

}  // namespace service
