// The page's operations on DeveloperDiskImage folders: find them, choose one in a
// dialog, or name one; chosen folders are remembered for the rest of the run.
#include "base/text.h"
#include "platform/platform.h"
#include "service/centerhome.h"
#include "service/downloader_service.h"
#include "service/install_root.h"
#include "winpath/winpath.h"

namespace service {

tx::Result<std::vector<std::string>> DownloaderService::LocateDeveloperDiskImageDirs() {
  const std::string root = installRoot.load();
  if (root.empty()) return tx::Fail("请先设置安装目录");
  ManifestPtr m = current.load();
  if (!m) {
    // Without a catalogue the default folder names serve.
    if (auto loaded = LoadDefaultManifest()) m = *loaded;
  }
  return centerhome::locateDeveloperDiskImageDirs(root, m.get());
}

tx::Result<std::string> DownloaderService::SelectDeveloperDiskImageDirectory() {
  if (!app) return tx::Fail("应用未就绪");
  const std::string root = installRoot.load();
  DialogOptions opts;
  opts.title = "选择 DeveloperDiskImage 文件夹";
  opts.defaultDirectory = existingDirOrFallback(root.empty() ? preferredWindowsInstallRoot() : root);
  opts.canCreateDirectories = true;
  auto answer = app->OpenDirectoryDialog(opts);
  if (!answer) return answer;
  if (tx::TrimSpace(*answer).empty()) return std::string();

  const std::string sel = winpath::Clean(*answer);
  std::string chosen;
  if (tx::EqualFold(winpath::Base(sel), "DeveloperDiskImage")) {
    chosen = sel;
  } else if (const std::string child = winpath::Join({sel, "DeveloperDiskImage"}); platform::IsDir(child)) {
    chosen = child;
  } else {
    return tx::Fail("请选择名为 DeveloperDiskImage 的文件夹（或包含该文件夹的上级目录）");
  }
  {
    std::lock_guard lock(mu);
    devImageDirs = centerhome::appendUniquePath(std::move(devImageDirs), chosen);
  }
  return chosen;
}

tx::Status DownloaderService::RememberDeveloperDiskImageDir(const std::string& path) {
  const std::string trimmed = tx::TrimSpace(path);
  if (trimmed.empty()) return tx::Fail("路径为空");
  const std::string dir = winpath::Clean(trimmed);
  if (!platform::IsDir(dir)) return tx::Fail("目录不存在：" + dir);
  std::lock_guard lock(mu);
  devImageDirs = centerhome::appendUniquePath(std::move(devImageDirs), dir);
  return tx::Ok();
}

}  // namespace service
