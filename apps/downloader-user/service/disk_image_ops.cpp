// The page's operations on DeveloperDiskImage folders: find them, choose one in a
// dialog, or name one; chosen folders are remembered for the rest of the run.
#include "base/text.h"
#include "centerhome/centerhome.h"
#include "installroot/default_root.h"
#include "platform/platform.h"
#include "service/downloader_service.h"
#include "winpath/winpath.h"

namespace service {

// Fails when no install root is set. If the catalogue cannot be read, a null manifest is passed
// and the default folder names are used.
tx::Result<std::vector<std::string>> DownloaderService::LocateDeveloperDiskImageDirs() {
  const std::string root = installRoot_.load();
  if (root.empty()) return tx::Fail("请先设置安装目录");
  // Without a catalogue the default folder names serve.
  auto got = catalogue();
  const ManifestPtr m = got ? *got : nullptr;
  return centerhome::locateDeveloperDiskImageDirs(root, m.get());
}

tx::Result<std::string> DownloaderService::SelectDeveloperDiskImageDirectory() {
  if (!app_) return tx::Fail("应用未就绪");
  const std::string root = installRoot_.load();
  DialogOptions opts;
  opts.title = "选择 DeveloperDiskImage 文件夹";
  // If the root is empty, the preferred Windows root is used as the dialog's start, and
  // existingDirOrFallback then picks a folder that exists.
  opts.defaultDirectory = installroot::existingDirOrFallback(root.empty() ? installroot::preferredWindowsInstallRoot() : root);
  opts.canCreateDirectories = true;
  auto answer = app_->OpenDirectoryDialog(opts);
  if (!answer) return answer;
  // A blank answer (the dialog cancelled) returns an empty path and remembers nothing.
  if (tx::TrimSpace(*answer).empty()) return std::string();

  const std::string sel = winpath::Clean(*answer);
  std::string chosen;
  // The name is compared without regard to case. "D:\X\developerdiskimage" is taken as is. "D:\X"
  // is accepted only if D:\X\DeveloperDiskImage exists, and that child is remembered instead.
  if (tx::EqualFold(winpath::Base(sel), "DeveloperDiskImage")) {
    chosen = sel;
  } else if (const std::string child = winpath::Join({sel, "DeveloperDiskImage"}); platform::IsDir(child)) {
    chosen = child;
  } else {
    return tx::Fail("请选择名为 DeveloperDiskImage 的文件夹（或包含该文件夹的上级目录）");
  }
  chosenDirs_.add(chosen);
  return chosen;
}

// Trims and cleans the path and requires an existing folder. Unlike the dialog, it does not check
// the folder's name.
tx::Status DownloaderService::RememberDeveloperDiskImageDir(const std::string& path) {
  const std::string trimmed = tx::TrimSpace(path);
  if (trimmed.empty()) return tx::Fail("路径为空");
  const std::string dir = winpath::Clean(trimmed);
  if (!platform::IsDir(dir)) return tx::Fail("目录不存在：" + dir);
  chosenDirs_.add(dir);
  return tx::Ok();
}

}  // namespace service
