// Removing a listed product's folder, guarded so that catalogue data can never make
// it delete anything but a folder strictly inside the install root.
#include <string>
#include <vector>

#include "base/text.h"
#include "installpath/inside_root.h"
#include "internal/applog/applog.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "productdir/product_dir.h"
#include "productlist/product_list.h"
#include "service/downloader_service.h"
#include "winpath/winpath.h"

namespace service {

tx::Status DownloaderService::UninstallProduct(const std::string& productIDIn) {
  const std::string productID = tx::TrimSpace(productIDIn);
  if (auto st = EnsureLauncherReady(); !st) return st;
  if (!productlist::isListedProduct(productID)) return tx::Fail("不支持卸载该产品：" + productID);

  // The job table only speaks for an active run; a leftover job from an ended run
  // (even "downloading") blocks nothing.
  if (run_.active()) {
    if (auto job = jobs_.find(productID); job && inProgress(job->Status)) {
      return tx::Fail("该软件正在下载/安装，请稍后再卸载");
    }
  }

  auto entry = productEntry(productID);
  if (!entry) return tx::Fail(entry.error());
  const manifest::Component* c = entry->c;
  const std::string root = installRoot_.load();
  const std::string dir = productdir::productTargetDir(root, c);
  if (dir.empty()) return tx::Fail("安装目录未知");
  if (auto st = installpath::checkInsideRoot(root, dir, installpath::RootUse::Uninstall); !st) return st;

  if (platform::IsDir(dir)) {
    applog::Infof("launcher uninstall remove dir {}", dir);
    // The removal checks the real location again, so a link swapped in since the check
    // above is refused rather than followed.
    if (auto st = platform::RemoveAllBeneath(root, dir); !st) {
      if (st.error().kind() == tx::ErrorKind::Escape) {
        return tx::Fail("卸载路径不在安装根目录内，已拒绝", tx::ErrorKind::Escape);
      }
      return tx::Fail(tx::Error::Prefix("删除安装目录失败：", st.error()));
    }
  }
  jobs_.remove(productID);
  applog::Infof("launcher uninstalled {}", productID);
  return {};
}

}  // namespace service
