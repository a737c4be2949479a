// DownloaderService: the one object the page talks to, and all mutable state of the
// back end. One instance per process, created by NewDownloaderService and completed by
// attachRuntime before any page call; it lives until the process ends.
//
// Each piece of state has one owner and one rule:
//   the job table (jobs_, job_table.h) guards its records, order, marks and aliases;
//   the run (run_, download_run.h) owns the queue's background task and its flags;
//   the chosen DeveloperDiskImage folders (chosenDirs_, chosen_dirs.h) have their own lock;
//   the catalogue, its source and the install root are replaced whole without a lock
//   (readers keep what they took).
// No lock is held across a transfer, an extraction, a dialog or a process start.
//
// Threads: page calls arrive concurrently from the host's threads; the download queue
// runs one background task. Operations return tx::Result/tx::Status; an error's text
// is what the page shows. They are implemented in the files named after their group
// (app_ops.cpp, catalogue_ops.cpp, install_root_ops.cpp, download_queue.cpp,
// component_install.cpp, disk_image_ops.cpp, product_list_ops.cpp, ...). Tests reach
// the state through service/testing/service_access.h.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "service/app_runtime.h"
#include "service/atomic_text.h"
#include "service/chosen_dirs.h"
#include "service/download_run.h"
#include "service/job_state.h"
#include "service/job_table.h"
#include "service/settings.h"

namespace manifest {
struct Manifest;
struct Suite;
struct Component;
}  // namespace manifest

namespace productlist {
struct ProductRow;
}

namespace service {

struct InstallStepResult;  // install_step_result.h
struct InstallOutcome;     // component_install.h
namespace testing {
struct ServiceAccess;  // testing/service_access.h
}

inline constexpr const char* kAppName = "Tarvex 启动器（用户版）";
inline constexpr const char* kAppDescription = "用户版：一键下载、升级并启动群控软件";
inline constexpr const char* kAppVersion = "1.1.1";

using ManifestPtr = std::shared_ptr<const manifest::Manifest>;

class DownloaderService {
 public:
  explicit DownloaderService(Settings s);
  DownloaderService(const DownloaderService&) = delete;
  DownloaderService& operator=(const DownloaderService&) = delete;
  ~DownloaderService();

  void attachRuntime(std::shared_ptr<AppRuntime> runtime, std::shared_ptr<std::atomic<bool>> quitFlag);

  // ---- application ----
  std::map<std::string, std::string> AppInfo();

  // ---- window, tray and close request ----
  void MinimizeWindow();
  void ToggleMaximizeWindow();
  bool IsWindowMaximized();
  void ShowWindow();
  void HideToTray();
  void QuitApp();
  void RequestClosePrompt();

  // ---- shell open helpers ----
  tx::Status OpenURL(const std::string& address);
  tx::Status OpenFolder(const std::string& path);
  tx::Status OpenComponentFolder(const std::string& componentID);

  // ---- catalogue ----
  std::string DefaultManifestURL();
  std::string GetManifestSource();
  tx::Result<ManifestPtr> LoadEmbeddedManifest();
  tx::Result<ManifestPtr> LoadManifestFromFile(const std::string& path);
  tx::Result<ManifestPtr> LoadManifestFromURL(const std::string& url);
  tx::Result<ManifestPtr> LoadDefaultManifest();
  tx::Result<ManifestPtr> GetManifest();
  tx::Result<std::vector<manifest::Suite>> ListSuites();
  tx::Result<std::vector<manifest::Component>> ListComponents();
  tx::Result<std::string> SelectManifestFile();

  // ---- install root ----
  tx::Result<std::string> DefaultInstallRoot();
  tx::Status SetInstallRoot(const std::string& path);
  nlohmann::json ValidateInstallRoot(const std::string& path);
  tx::Result<std::string> SelectInstallDirectory(const std::string& current);
  std::string GetInstallRoot();
  std::string GetLogDir();

  // ---- job table and download queue ----
  std::vector<JobState> GetJobStates();
  bool AllDownloadsFinishedOK();
  tx::Status StartDownloads(const std::vector<std::string>& ids);
  void PauseDownloads();
  tx::Status ResumeDownloads();
  void SkipComponent(const std::string& id);

  // ---- component install ----
  tx::Result<InstallStepResult> InstallComponent(const std::string& id);

  // ---- product list (the product cards) ----
  tx::Status EnsureLauncherReady();
  tx::Result<std::vector<productlist::ProductRow>> ListLauncherApps();
  tx::Status InstallAndOpen(const std::string& productID);
  tx::Status UpgradeProduct(const std::string& productID);
  tx::Status OpenProduct(const std::string& productID);
  tx::Status UninstallProduct(const std::string& productID);

  // ---- developer disk image directories and path preview ----
  tx::Result<std::vector<std::string>> LocateDeveloperDiskImageDirs();
  tx::Result<std::string> SelectDeveloperDiskImageDirectory();
  tx::Status RememberDeveloperDiskImageDir(const std::string& path);
  tx::Result<std::vector<std::string>> PreviewInstallPaths(const std::string& root,
                                                           const std::vector<std::string>& ids);

  // Waits for the download queue's background task to end (tests and shutdown).
  void WaitForQueue();

 private:
  friend struct testing::ServiceAccess;

  // ---- helpers shared by the operation files ----
  // The current catalogue, or the default one loaded now when there is none (its error
  // unchanged): what every operation that needs a catalogue starts from.
  tx::Result<ManifestPtr> catalogue();
  // The catalogue (as catalogue()) and its entry for a product id; the error
  // "未找到产品：<id>" when it has none.
  struct ProductEntry {
    ManifestPtr m;
    const manifest::Component* c = nullptr;
  };
  tx::Result<ProductEntry> productEntry(const std::string& productID);
  // Rewrites legacy ids, publishes the catalogue and records its source.
  ManifestPtr publish(manifest::Manifest m, std::string source);
  // The installer (component_install.cpp): InstallComponent's full answer.
  InstallOutcome installOutcome(const std::string& id);
  // A plugin needs IDEA: the "idea_dev" job is installed or skipped, or an IDEA lies
  // under the install root. Otherwise one of the two "请先安装..." texts.
  tx::Status ideaReadyForPlugin(const manifest::Manifest* m);
  // The download queue (download_queue.cpp): the background task, one pass over the
  // run order (true when it ended on a pause), one component's transfer.
  void runDownloads(ManifestPtr m);
  bool runPass(const manifest::Manifest& m);
  tx::Status downloadOne(const manifest::Component& c, const std::string& zipPath);

  // ---- state (see the header comment for the rules) ----
  const std::string_view embedded_;  // the sample catalogue, immutable
  const Settings settings_;
  std::atomic<ManifestPtr> current_;  // null until the first successful load
  AtomicText manifestSource_{"内置样例"};
  AtomicText installRoot_;  // trimmed, cleaned; empty until set
  // The current run's jobs, installation marks and progress aliases; sends each job
  // change to the page as "dl:progress" once a runtime is attached.
  JobTable jobs_;
  ChosenDirs chosenDirs_;
  // Set once by attachRuntime before the first page call.
  std::shared_ptr<AppRuntime> app_;
  std::shared_ptr<std::atomic<bool>> allowQuit_;
  // Last, so that it is destroyed first: its task uses the state above.
  DownloadRun run_;
};

// Builds the service with the settings from the environment.
std::unique_ptr<DownloaderService> NewDownloaderService();

}  // namespace service
