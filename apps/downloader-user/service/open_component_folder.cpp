// Opening the install folder of a component of the current run in the file manager.
#include "platform/platform.h"
#include "service/downloader_service.h"
#include "internal/sysdep/sysdep.h"

namespace service {

tx::Status DownloaderService::OpenComponentFolder(const std::string& componentID) {
  const auto job = jobs.find(componentID);
  const std::string dir = job ? job->TargetDir : "";
  if (dir.empty()) return tx::Fail("目录未知");
  // A folder deleted since is recreated empty, so the file manager opens it.
  (void)platform::MkdirAll(dir, 0755);
  return sysdep::OpenFolder(dir);
}

}  // namespace service
