// Test environment of the pipeline's service tests: a private drives folder, one
// DownloaderService with a recording runtime, the install root D:\Tarvex, and helpers
// to set the catalogue and the job table directly (through service_access.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/applog/applog.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "service/downloader_service.h"
#include "service/job_state.h"
#include "service/testing/fake_runtime.h"
#include "service/testing/job_table_testing.h"
#include "service/testing/service_access.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace service::testing {

inline constexpr const char* kRoot = "D:\\Tarvex";

inline manifest::Component MakeComponent(std::string id, std::string url, std::string targetDir = "",
                                         std::string version = "1.0") {
  manifest::Component c;
  c.ID = id;
  c.Name = "Name of " + id;
  c.URL = std::move(url);
  c.TargetDir = targetDir.empty() ? id : std::move(targetDir);
  c.Version = std::move(version);
  return c;
}

struct PipelineEnv {
  txtest::TempDrives drives;  // first in, last out: the service's files live here
  std::shared_ptr<FakeRuntime> rt;
  std::unique_ptr<DownloaderService> svc;

  explicit PipelineEnv(std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>())
      : rt(std::move(runtime)), svc(std::make_unique<DownloaderService>(Settings{})) {
    svc->attachRuntime(rt, std::make_shared<std::atomic<bool>>(false));
    ServiceAccess::setInstallRoot(*svc, kRoot);
  }
  ~PipelineEnv() {
    if (svc) svc->WaitForQueue();
  }

  void SetCatalogue(std::vector<manifest::Component> comps) {
    auto m = std::make_shared<manifest::Manifest>();
    m->ManifestVersion = 1;
    m->Components = std::move(comps);
    ServiceAccess::setCatalogue(*svc, m);
  }

  // Replaces the job table with these jobs, in this order.
  JobTable& Jobs() { return ServiceAccess::jobs(*svc); }
  DownloadRun& Run() { return ServiceAccess::run(*svc); }
  void SetRoot(std::string root) { ServiceAccess::setInstallRoot(*svc, std::move(root)); }
  void SetJobs(const std::vector<JobState>& list) { Jobs().plan(list); }
  std::optional<JobState> Job(const std::string& id) { return Jobs().find(id); }
  void MarkAutoInstall(const std::vector<std::string>& ids) { Jobs().markAutoInstall(ids); }
  void SetAliases(std::map<std::string, std::string> aliases) { Jobs().setAliases(std::move(aliases)); }
};

inline JobState MakeJob(std::string id, std::string status, std::string message = "") {
  JobState j;
  j.ComponentID = std::move(id);
  j.Name = "Name of " + j.ComponentID;
  j.Version = "1.0";
  j.Status = StatusOf(status);
  j.Message = std::move(message);
  return j;
}

// The text of every log file of the current log folder, oldest first.
inline std::string AllLogText() {
  std::string all;
  auto entries = platform::ReadDir(applog::Dir());
  if (!entries) return all;
  for (const auto& e : *entries) all += platform::ReadFile(winpath::Join({applog::Dir(), e.name})).value_or("");
  return all;
}

// "status|message" of each progress event, for compact comparisons.
inline std::vector<std::string> Trail(FakeRuntime& rt, const std::string& id) {
  std::vector<std::string> out;
  for (const auto& p : rt.Progress(id)) {
    out.push_back(p["status"].get<std::string>() + "|" + p["message"].get<std::string>());
  }
  return out;
}

}  // namespace service::testing
