// Opening the install folder of a component of the current run in the file manager.
#include "installpath/inside_root.h"
#include "internal/sysdep/sysdep.h"
#include "platform/platform.h"
#include "service/downloader_service.h"

namespace service {

tx::Status DownloaderService::OpenComponentFolder(const std::string& componentID) {
  const auto job = jobs_.find(componentID);
  const std::string dir = job ? job->TargetDir : "";
  const bool chosenByUser = chosenDirs_.contains(dir);
  if (dir.empty()) return tx::Fail("目录未知");
  // A folder deleted since is recreated empty, so the file manager opens it. A folder
  // that comes from catalogue data (not one the user chose) is created only where an
  // installation may write.
  if (!platform::IsDir(dir)) {
    if (!chosenByUser) {
      if (auto st = installpath::checkInsideRoot(installRoot_.load(), dir, installpath::RootUse::Install); !st) return st;
    }
    (void)platform::MkdirAll(dir, 0755);
  }
  return sysdep::OpenFolder(dir);
}

}  // namespace service
