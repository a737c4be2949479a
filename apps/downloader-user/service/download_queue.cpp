// The download queue: one run over the planned components, in a background task that
// fetches each one, installs what is marked for automatic installation, and honours
// pause, resume and skip requests from the page.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "internal/applog/applog.h"
#include "archivex/archivex.h"
#include "base/text.h"
#include "internal/demozip/demozip.h"
#include "internal/fetchdl/fetchdl.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "service/centerhome.h"
#include "service/component_install.h"
#include "service/downloader_service.h"
#include "service/ideahome.h"
#include "service/install_order.h"
#include "service/job_table.h"
#include "service/package_path.h"
#include "winpath/winpath.h"

namespace service {

namespace {

struct Planned {
  std::string id, name, version, zipPath, target;
  int64_t total = 0;
  std::string refusal;  // set when the package file name would leave the cache
};

JobChange setStatus(JobStatus status, std::string message) {
  return [status, message = std::move(message)](JobState& j) {
    j.Status = status;
    j.Message = message;
  };
}

std::string packageFileOf(const manifest::Component& c) {
  return service::packageFileName(c.ID, c.Version, archivex::PackageExtFromURL(c.URL));
}

bool isPlugin(const manifest::Component& c) { return c.Category == "plugin" || tx::HasSuffix(c.ID, "_dev_plugin"); }

// Where a planned component will be installed (shown in its job).
std::string plannedTarget(DownloaderService& s, const std::string& root, const manifest::Manifest* m,
                          const manifest::Component& c) {
  const std::string byDefault = winpath::Join({root, winpath::FromSlash(c.TargetDir)});
  if (isPlugin(c)) {
    if (auto dir = ideahome::ideaPluginsDir(root, m)) return *dir;
    return ideahome::previewIDEAUserPluginsPath(root, m);
  }
  if (c.ID == "ios_dev_image") {
    std::vector<std::string> remembered;
    {
      std::lock_guard lock(s.mu);
      remembered = s.devImageDirs;
    }
    if (auto dirs = centerhome::developerDiskImageDirs(root, m, remembered); dirs && !dirs->empty()) {
      return dirs->front();
    }
    if (auto preview = centerhome::previewDeveloperDiskImagePaths(root, m); !preview.empty()) return preview.front();
  }
  return byDefault;
}

tx::Status downloadOne(DownloaderService& s, const manifest::Component& c, const std::string& zipPath) {
  const std::string id = c.ID;
  s.jobs.set(id, setStatus(JobStatus::Downloading, "下载中"));
  if (tx::TrimSpace(c.URL).empty()) return tx::Fail("下载地址为空");

  if (demozip::IsPlaceholderURL(c.URL)) {
    applog::Infof("placeholder URL for {} — generating demo zip", id);
    s.jobs.set(id, setStatus(JobStatus::Downloading, "生成演示包"));
    if (auto st = demozip::EnsureDemoZip(zipPath, id, c.Name); !st) return st;
    s.jobs.set(id, [](JobState& j) {
      j.Status = JobStatus::Done;
      j.Received = 0;
      j.Percent = 100;
      j.Message = "下载完成";
    });
    return tx::Ok();
  }

  auto onReport = [&s](const std::string& componentID, const std::string& status, int64_t received, int64_t total,
                       const std::string& message, double percent) {
    // The transfer's own status words are job status words; an unknown one changes
    // the other fields only.
    const std::optional<JobStatus> word = jobStatusFromWord(status);
    s.jobs.set(componentID, [&](JobState& j) {
      if (word) j.Status = *word;
      j.Received = received;
      if (total > 0) j.Total = total;
      j.Percent = percent;
      if (!message.empty()) {
        j.Message = message;
      } else if (status == "downloading") {
        j.Message = "下载中";
      }
    });
  };
  auto goOn = [&s] { return !s.paused.load(); };
  fetchdl::Options opts;
  opts.referer = s.settings.referer;
  return fetchdl::DownloadFile(c.URL, zipPath, c.Size, c.MD5, onReport, goOn, id, opts);
}

// One pass over the run order. True when it ended on a pause.
bool runPass(DownloaderService& s, const manifest::Manifest& m) {
  std::vector<std::string> ids;
  for (const auto& j : s.jobs.snapshot()) ids.push_back(j.ComponentID);
  for (const auto& id : ids) {
    const std::optional<JobState> job = s.jobs.find(id);
    if (!job) continue;
    if (job->Status == JobStatus::Skipped || job->Status == JobStatus::Done) continue;
    const std::string zipPath = job->ZipPath;

    const manifest::Component* c = m.ComponentByID(id);
    if (!c) {
      s.jobs.set(id, setStatus(JobStatus::Error, "组件不存在"));
      continue;
    }
    // StartDownloads leaves no package path when the catalogue's id and version would
    // name a file outside the cache: nothing is written for such a component.
    if (tx::TrimSpace(zipPath).empty()) {
      const std::string text = illegalPackageNameText(packageFileOf(*c));
      applog::Errorf("download {}: {}", id, text);
      s.jobs.set(id, setStatus(JobStatus::Error, text));
      continue;
    }

    if (auto st = downloadOne(s, *c, zipPath); !st) {
      if (s.paused.load() || st.error().Is(tx::ErrorKind::Paused)) {
        s.jobs.set(id, setStatus(JobStatus::Paused, "已暂停"));
        return true;
      }
      applog::Errorf("download {}: {}", id, st.error().text());
      s.jobs.set(id, setStatus(JobStatus::Error, st.error().text()));
      continue;
    }

    s.jobs.set(id, [](JobState& j) {
      j.Status = JobStatus::Done;
      j.Percent = 100;
      j.Message = "下载完成";
    });
    if (!s.jobs.takeAutoInstall(id)) continue;
    InstallOutcome out = installComponent(s, id);
    if (out.error) {
      applog::Errorf("launcher auto-install {}: {}", id, out.error->text());
      s.jobs.set(id, setStatus(JobStatus::Error, "安装失败：" + out.error->text()));
    } else if (out.result && !out.result->OK) {
      s.jobs.set(id, setStatus(JobStatus::Error, out.result->Message));
    }
  }
  return false;
}

// The background task. Ends by settling the product cards and then, as its very last
// step, clearing `running`.
void runDownloads(DownloaderService& s, ManifestPtr m) {
  while (true) {
    const bool endedOnPause = runPass(s, *m);
    s.jobs.finishAliases();
    std::lock_guard lock(s.mu);
    // ResumeDownloads takes `mu` to clear `paused` and look at `running`. A resume that
    // came after this pass saw the pause would otherwise answer success and be lost:
    // it cleared `paused`, so go over the same table again, as a resume would.
    if (endedOnPause && !s.paused.load() && s.jobs.requeue()) continue;
    s.running.store(false);
    return;
  }
}

// Starts the task; `running` is already set by the caller.
tx::Status startTask(DownloaderService& s, ManifestPtr m) {
  std::lock_guard lock(s.queueMu);
  // A finished task has cleared `running` as its last step; collect it before replacing.
  if (s.queueThread.joinable()) s.queueThread.join();
  try {
    s.queueThread = std::thread([&s, m = std::move(m)] { runDownloads(s, m); });
  } catch (const std::system_error& e) {
    s.running.store(false);
    return tx::Fail(std::string("start download task: ") + e.what());
  }
  return tx::Ok();
}

}  // namespace

tx::Status DownloaderService::StartDownloads(const std::vector<std::string>& ids) {
  const std::string root = installRoot.load();
  if (root.empty()) return tx::Fail("请先设置安装目录");
  bool idle = false;
  if (!running.compare_exchange_strong(idle, true)) return tx::Fail("下载已在进行中");
  // From here on this call owns `running` until the task takes it over.
  auto release = [this](tx::Error e) -> tx::Status {
    running.store(false);
    return tx::Fail(std::move(e));
  };

  auto got = GetManifest();
  if (!got) return release(got.error());
  ManifestPtr m = *got;
  const std::vector<std::string> sorted = installorder::sortComponentIDsByDepends(m.get(), ids);

  const std::string cache = winpath::Join({root, "Downloader", "cache"});
  (void)platform::MkdirAll(cache, 0755);

  std::vector<Planned> plan;
  for (const auto& id : sorted) {
    const manifest::Component* c = m->ComponentByID(id);
    if (!c) continue;
    Planned p;
    p.id = id;
    p.name = c->Name;
    p.version = c->Version;
    p.total = c->Size;
    if (auto path = packagePathInCache(cache, packageFileOf(*c))) {
      p.zipPath = *path;
    } else {
      p.refusal = path.error().text();
    }
    p.target = plannedTarget(*this, root, m.get(), *c);
    plan.push_back(std::move(p));
  }
  if (plan.empty()) return release(tx::Error("没有可下载的组件"));

  std::vector<JobState> planned;
  for (const auto& p : plan) {
    JobState job;
    job.ComponentID = p.id;
    job.Name = p.name;
    job.Version = p.version;
    job.Status = p.refusal.empty() ? JobStatus::Pending : JobStatus::Error;
    job.Message = p.refusal;
    job.Total = p.total;
    job.ZipPath = p.zipPath;
    job.TargetDir = p.target;
    planned.push_back(std::move(job));
  }
  jobs.plan(planned);
  paused.store(false);
  return startTask(*this, std::move(m));
}

void DownloaderService::PauseDownloads() { paused.store(true); }

tx::Status DownloaderService::ResumeDownloads() {
  {
    // Together with the task's last step under `mu`: either the task sees the cleared
    // flag and goes on, or this call sees `running` cleared and starts a new run.
    std::lock_guard lock(mu);
    paused.store(false);
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true)) return tx::Ok();
  }
  auto got = GetManifest();
  if (!got) {
    running.store(false);
    return tx::Fail(got.error());
  }
  if (!jobs.requeue()) {
    running.store(false);
    return tx::Fail("没有待下载项");
  }
  return startTask(*this, *got);
}

void DownloaderService::SkipComponent(const std::string& id) { (void)jobs.skip(id); }

void DownloaderService::WaitForQueue() {
  std::lock_guard lock(queueMu);
  if (queueThread.joinable()) queueThread.join();
}

}  // namespace service
