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

JobChange setStatus(std::string status, std::string message) {
  return [status = std::move(status), message = std::move(message)](JobState& j) {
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

bool takeAutoInstall(DownloaderService& s, const std::string& id) {
  std::lock_guard lock(s.mu);
  if (!s.autoInstallAfter) return false;
  auto it = s.autoInstallAfter->find(id);
  const bool mark = it != s.autoInstallAfter->end() && it->second;
  if (it != s.autoInstallAfter->end()) s.autoInstallAfter->erase(it);
  return mark;
}

// With `mu` held: whether a job of the run waits to be fetched.
bool anyPendingLocked(const DownloaderService& s) {
  for (const auto& id : s.order) {
    auto it = s.jobs.find(id);
    if (it == s.jobs.end() || !it->second) continue;
    const std::string& st = it->second->Status;
    if (st == "pending" || st == "paused" || st == "error") return true;
  }
  return false;
}

// With `mu` held: failed jobs go back into the queue (no event is sent).
void requeueErrorsLocked(DownloaderService& s) {
  for (const auto& id : s.order) {
    auto it = s.jobs.find(id);
    if (it == s.jobs.end() || !it->second || it->second->Status != "error") continue;
    it->second->Status = "pending";
    it->second->Message = "重试";
  }
}

tx::Status downloadOne(DownloaderService& s, const manifest::Component& c, const std::string& zipPath) {
  const std::string id = c.ID;
  setJob(s, id, setStatus("downloading", "下载中"));
  if (tx::TrimSpace(c.URL).empty()) return tx::Fail("下载地址为空");

  if (demozip::IsPlaceholderURL(c.URL)) {
    applog::Infof("placeholder URL for {} — generating demo zip", id);
    setJob(s, id, setStatus("downloading", "生成演示包"));
    if (auto st = demozip::EnsureDemoZip(zipPath, id, c.Name); !st) return st;
    setJob(s, id, [](JobState& j) {
      j.Status = "done";
      j.Received = 0;
      j.Percent = 100;
      j.Message = "下载完成";
    });
    return tx::Ok();
  }

  auto onReport = [&s](const std::string& componentID, const std::string& status, int64_t received, int64_t total,
                       const std::string& message, double percent) {
    setJob(s, componentID, [&](JobState& j) {
      j.Status = status;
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
  {
    std::lock_guard lock(s.mu);
    ids = s.order;
  }
  for (const auto& id : ids) {
    std::string status, zipPath;
    {
      std::lock_guard lock(s.mu);
      auto it = s.jobs.find(id);
      if (it == s.jobs.end() || !it->second) continue;
      status = it->second->Status;
      zipPath = it->second->ZipPath;
    }
    if (status == "skipped" || status == "done") continue;

    const manifest::Component* c = m.ComponentByID(id);
    if (!c) {
      setJob(s, id, setStatus("error", "组件不存在"));
      continue;
    }
    // StartDownloads leaves no package path when the catalogue's id and version would
    // name a file outside the cache: nothing is written for such a component.
    if (tx::TrimSpace(zipPath).empty()) {
      const std::string text = illegalPackageNameText(packageFileOf(*c));
      applog::Errorf("download {}: {}", id, text);
      setJob(s, id, setStatus("error", text));
      continue;
    }

    if (auto st = downloadOne(s, *c, zipPath); !st) {
      if (s.paused.load() || st.error().text() == "paused") {
        setJob(s, id, setStatus("paused", "已暂停"));
        return true;
      }
      applog::Errorf("download {}: {}", id, st.error().text());
      setJob(s, id, setStatus("error", st.error().text()));
      continue;
    }

    setJob(s, id, [](JobState& j) {
      j.Status = "done";
      j.Percent = 100;
      j.Message = "下载完成";
    });
    if (!takeAutoInstall(s, id)) continue;
    InstallOutcome out = installComponent(s, id);
    if (out.error) {
      applog::Errorf("launcher auto-install {}: {}", id, out.error->text());
      setJob(s, id, setStatus("error", "安装失败：" + out.error->text()));
    } else if (out.result && !out.result->OK) {
      setJob(s, id, setStatus("error", out.result->Message));
    }
  }
  return false;
}

// The background task. Ends by settling the product cards and then, as its very last
// step, clearing `running`.
void runDownloads(DownloaderService& s, ManifestPtr m) {
  while (true) {
    const bool endedOnPause = runPass(s, *m);
    finishProgressAliases(s);
    std::lock_guard lock(s.mu);
    // ResumeDownloads takes `mu` to clear `paused` and look at `running`. A resume that
    // came after this pass saw the pause would otherwise answer success and be lost:
    // it cleared `paused`, so go over the same table again, as a resume would.
    if (endedOnPause && !s.paused.load()) {
      requeueErrorsLocked(s);
      if (anyPendingLocked(s)) continue;
    }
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

  {
    std::lock_guard lock(mu);
    jobs.clear();
    order.clear();
    for (const auto& p : plan) {
      auto job = std::make_unique<JobState>();
      job->ComponentID = p.id;
      job->Name = p.name;
      job->Version = p.version;
      job->Status = p.refusal.empty() ? "pending" : "error";
      job->Message = p.refusal;
      job->Total = p.total;
      job->ZipPath = p.zipPath;
      job->TargetDir = p.target;
      jobs[p.id] = std::move(job);
      order.push_back(p.id);
    }
  }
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
  bool any = false;
  {
    std::lock_guard lock(mu);
    any = anyPendingLocked(*this);
    requeueErrorsLocked(*this);
  }
  if (!any) {
    running.store(false);
    return tx::Fail("没有待下载项");
  }
  return startTask(*this, *got);
}

void DownloaderService::SkipComponent(const std::string& id) {
  std::lock_guard lock(mu);
  auto it = jobs.find(id);
  if (it == jobs.end() || !it->second) return;
  it->second->Status = "skipped";
  it->second->Message = "用户跳过";
  // The one event of a skip goes out under the lock and is not mirrored.
  emitJob(*this, *it->second);
}

void DownloaderService::WaitForQueue() {
  std::lock_guard lock(queueMu);
  if (queueThread.joinable()) queueThread.join();
}

}  // namespace service
