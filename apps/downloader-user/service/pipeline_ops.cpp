// Registers the install pipeline's bound operations in the one dispatch table.
#include "service/dispatch.h"
#include "service/install_step_result.h"

namespace service {

// Each name is the string a caller dispatches by, bound to the service method that handles it. For
// example, "GetJobStates" called with no arguments returns the run's jobs in run order, or an
// empty array when there is no run.
void RegisterPipelineOps(OpTable& t) {
  Bind(t, "GetJobStates", &DownloaderService::GetJobStates);
  Bind(t, "AllDownloadsFinishedOK", &DownloaderService::AllDownloadsFinishedOK);
  Bind(t, "StartDownloads", &DownloaderService::StartDownloads);
  Bind(t, "PauseDownloads", &DownloaderService::PauseDownloads);
  Bind(t, "ResumeDownloads", &DownloaderService::ResumeDownloads);
  Bind(t, "SkipComponent", &DownloaderService::SkipComponent);
  Bind(t, "InstallComponent", &DownloaderService::InstallComponent);
  Bind(t, "OpenComponentFolder", &DownloaderService::OpenComponentFolder);
  Bind(t, "LocateDeveloperDiskImageDirs", &DownloaderService::LocateDeveloperDiskImageDirs);
  Bind(t, "SelectDeveloperDiskImageDirectory", &DownloaderService::SelectDeveloperDiskImageDirectory);
  Bind(t, "RememberDeveloperDiskImageDir", &DownloaderService::RememberDeveloperDiskImageDir);
  Bind(t, "PreviewInstallPaths", &DownloaderService::PreviewInstallPaths);
}

}  // namespace service
