// DownloaderService: the one object the page talks to, and all mutable state of the
// back end. One instance per process, created by NewDownloaderService and completed by
// attachRuntime before any page call; it lives until the process ends.
//
// Threads: page calls arrive concurrently from the host's threads; the download queue
// runs one background task. The job table (`jobs`, job_table.h) guards its own state.
// `mu` guards devImageDirs and pairs the queue's end of a run with ResumeDownloads
// (download_queue.cpp); it is held only briefly: never across a transfer, an
// extraction, a dialog or a process start, and never while the job table calls out.
// `current`, `manifestSource` and `installRoot` are replaced whole without a lock.
//
// Operations return tx::Result/tx::Status; an error's text is what the page shows.
// The operations are implemented in the files named after their subject
// (catalogue_ops.cpp, install_root_ops.cpp, job_table.cpp, download_queue.cpp, ...).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "service/app_runtime.h"
#include "service/atomic_text.h"
#include "service/job_state.h"
#include "service/job_table.h"
#include "service/settings.h"

namespace manifest {
struct Manifest;
struct Suite;
struct Component;
}  // namespace manifest

namespace service {

struct InstallStepResult;  // install_step_result.h
struct LauncherApp;        // launcher_app.h

inline constexpr const char* kAppName = "Tarvex 启动器（用户版）";
inline constexpr const char* kAppDescription = "用户版：一键下载、升级并启动群控软件";
inline constexpr const char* kAppVersion = "1.1.1";

using ManifestPtr = std::shared_ptr<const manifest::Manifest>;

class DownloaderService {
 public:
  // ---- state (see the header comment for the locking rules) ----
  const std::string_view embedded;                 // the sample catalogue, immutable
  std::atomic<ManifestPtr> current;                // null until the first successful load
  AtomicText manifestSource{"内置样例"};
  AtomicText installRoot;                          // trimmed, cleaned; empty until set

  // The current run's jobs, installation marks and progress aliases; sends each job
  // change to the page as "dl:progress" once a runtime is attached.
  JobTable jobs;

  std::mutex mu;
  std::atomic<bool> running{false};
  std::atomic<bool> paused{false};
  std::vector<std::string> devImageDirs;  // guarded by mu

  // Set once by attachRuntime before the first page call.
  std::shared_ptr<AppRuntime> app;
  std::shared_ptr<std::atomic<bool>> allowQuit;

  const Settings settings;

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

  // ---- launcher ----
  tx::Status EnsureLauncherReady();
  tx::Result<std::vector<LauncherApp>> ListLauncherApps();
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

  // ---- internal, shared between the operation files ----
  // Waits for the download queue's background task to end (tests and shutdown).
  void WaitForQueue();
  std::thread queueThread;  // the one background task; guarded by the `running` flag

  // ---- download queue internals (download_queue.cpp only) ----
  // Guards the queueThread object itself: replacing it for a new run and joining it.
  // Never held while waiting for `mu`, and the task never takes it.
  std::mutex queueMu;
};

// Builds the service with the settings from the environment.
std::unique_ptr<DownloaderService> NewDownloaderService();

}  // namespace service
