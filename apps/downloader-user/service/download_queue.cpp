// The download queue: one run over the planned components, in a background task that
// fetches each one, installs what is marked for automatic installation, and honours
// pause, resume and skip requests from the page.
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "archivex/archivex.h"
#include "base/text.h"
#include "installorder/install_order.h"
#include "installpath/package_path.h"
#include "installtarget/install_target.h"
#include "internal/applog/applog.h"
#include "internal/demozip/demozip.h"
#include "internal/fetchdl/fetchdl.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "service/component_install.h"
#include "service/downloader_service.h"
#include "service/job_table.h"
#include "winpath/winpath.h"

namespace service {

namespace {

// One row of the plan that StartDownloads builds before any job exists: either zipPath or refusal
// is filled, never both, and total starts from the catalogue's Size.
struct Planned {
  std::string id, name, version, zipPath, target;
  int64_t total = 0;
  std::string refusal;  // set when the package file name would leave the cache
};

// The message is moved into the closure, so the JobChange owns its text after this call returns.
JobChange setStatus(JobStatus status, std::string message) {
  return [status, message = std::move(message)](JobState& j) {
    j.Status = status;
    j.Message = message;
  };
}

// Both planning and runPass's refusal text use this, so both name the same file: id "ios_center",
// version "2.1.0" and a URL ending in ".zip" give "ios_center-2.1.0.zip"; a URL path ending
// ".tar.zst?x=1" gives ".tar.zst".
std::string packageFileOf(const manifest::Component& c) {
  return installpath::packageFileName(c.ID, c.Version, archivex::PackageExtFromURL(c.URL));
}

}  // namespace

tx::Status DownloaderService::downloadOne(const manifest::Component& c, const std::string& zipPath) {
  const std::string id = c.ID;
  // Set before any check, so even a blank URL leaves a "downloading" event ahead of the error that
  // runPass records.
  jobs_.set(id, setStatus(JobStatus::Downloading, "下载中"));
  if (tx::TrimSpace(c.URL).empty()) return tx::Fail("下载地址为空");

  // No transfer happens here: a demo zip is written and the job is marked Done with Received 0.
  // runPass then marks it Done a second time, so the page sees two "done" events.
  if (demozip::IsPlaceholderURL(c.URL)) {
    applog::Infof("placeholder URL for {} — generating demo zip", id);
    jobs_.set(id, setStatus(JobStatus::Downloading, "生成演示包"));
    if (auto st = demozip::EnsureDemoZip(zipPath, id, c.Name); !st) return st;
    jobs_.set(id, [](JobState& j) {
      j.Status = JobStatus::Done;
      j.Received = 0;
      j.Percent = 100;
      j.Message = "下载完成";
    });
    return tx::Ok();
  }

  auto onReport = [this](const std::string& componentID, const std::string& status, int64_t received, int64_t total,
                       const std::string& message, double percent) {
    // The transfer's own status words are job status words; an unknown one changes
    // the other fields only.
    const std::optional<JobStatus> word = jobStatusFromWord(status);
    // Total is only overwritten when positive, so a transfer that does not know the size keeps the
    // catalogue's size. An empty message falls back to "下载中" only for "downloading".
    jobs_.set(componentID, [&](JobState& j) {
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
  // Handed to the transfer as its keep-going check; it turns false as soon as PauseDownloads sets
  // the flag.
  auto goOn = [this] { return !run_.pauseRequested(); };
  fetchdl::Options opts;
  opts.referer = settings_.referer;
  return fetchdl::DownloadFile(c.URL, zipPath, c.Size, c.MD5, onReport, goOn, id, opts);
}

bool DownloaderService::runPass(const manifest::Manifest& m) {
  std::vector<std::string> ids;
  // The ids are copied first and each job is read again with find, because skips and other page
  // calls change the table while the pass runs.
  for (const auto& j : jobs_.snapshot()) ids.push_back(j.ComponentID);
  for (const auto& id : ids) {
    const std::optional<JobState> job = jobs_.find(id);
    if (!job) continue;
    // Every other status is attempted again, including Error, Paused and Installed.
    if (job->Status == JobStatus::Skipped || job->Status == JobStatus::Done) continue;
    const std::string zipPath = job->ZipPath;

    // m is the catalogue captured when the run started, so later catalogue changes do not reach
    // this pass.
    const manifest::Component* c = m.ComponentByID(id);
    if (!c) {
      jobs_.set(id, setStatus(JobStatus::Error, "组件不存在"));
      continue;
    }
    // StartDownloads leaves no package path when the catalogue's id and version would
    // name a file outside the cache: nothing is written for such a component.
    if (tx::TrimSpace(zipPath).empty()) {
      const std::string text = installpath::illegalPackageNameText(packageFileOf(*c));
      applog::Errorf("download {}: {}", id, text);
      jobs_.set(id, setStatus(JobStatus::Error, text));
      continue;
    }

    if (auto st = downloadOne(*c, zipPath); !st) {
      // Any failure while a pause is requested becomes the pause, even one with another cause such
      // as an empty URL. Returning true ends the pass and leaves the later jobs as they were.
      if (run_.pauseRequested() || st.error().Is(tx::ErrorKind::Paused)) {
        jobs_.set(id, setStatus(JobStatus::Paused, "已暂停"));
        return true;
      }
      applog::Errorf("download {}: {}", id, st.error().text());
      jobs_.set(id, setStatus(JobStatus::Error, st.error().text()));
      continue;
    }

    jobs_.set(id, [](JobState& j) {
      j.Status = JobStatus::Done;
      j.Percent = 100;
      j.Message = "下载完成";
    });
    // takeAutoInstall consumes the mark, so a later run that downloads the same component does not
    // install it.
    if (!jobs_.takeAutoInstall(id)) continue;
    InstallOutcome out = installOutcome(id);
    // A thrown-style error gets the "安装失败：" prefix; a result that is not OK shows its own message.
    // On success the status left by the installation stays.
    if (out.error) {
      applog::Errorf("launcher auto-install {}: {}", id, out.error->text());
      jobs_.set(id, setStatus(JobStatus::Error, "安装失败：" + out.error->text()));
    } else if (out.result && !out.result->OK) {
      jobs_.set(id, setStatus(JobStatus::Error, out.result->Message));
    }
  }
  return false;
}

// Ends by settling the product cards and then, as its very last step, ending the run.
void DownloaderService::runDownloads(ManifestPtr m) {
  // After each pass, finishAliases settles the product cards. finish then repeats the loop only if
  // the pass ended on a pause that a resume has since cleared and requeue finds waiting jobs;
  // otherwise it clears the run and this task returns.
  while (true) {
    const bool endedOnPause = runPass(*m);
    jobs_.finishAliases();
    if (!run_.finish(endedOnPause, [this] { return jobs_.requeue(); })) return;
  }
}

tx::Status DownloaderService::StartDownloads(const std::vector<std::string>& ids) {
  const std::string root = installRoot_.load();
  if (root.empty()) return tx::Fail("请先设置安装目录");
  // claim is a compare-and-swap, so only one caller gets the run.
  if (!run_.claim()) return tx::Fail("下载已在进行中");
  // From here on this call holds the run until the task takes it over.
  auto release = [this](tx::Error e) -> tx::Status {
    run_.release();
    return tx::Fail(std::move(e));
  };

  auto got = catalogue();
  if (!got) return release(got.error());
  ManifestPtr m = *got;
  // Ids missing from the catalogue are dropped below. The order is the order the jobs run in.
  const std::vector<std::string> sorted = installorder::sortComponentIDsByDepends(m.get(), ids);

  const std::string cache = winpath::Join({root, "Downloader", "cache"});
  (void)platform::MkdirAll(cache, 0755);

  const std::vector<std::string> chosen = chosenDirs_.list();
  std::vector<Planned> plan;
  for (const auto& id : sorted) {
    const manifest::Component* c = m->ComponentByID(id);
    if (!c) continue;
    Planned p;
    p.id = id;
    p.name = c->Name;
    p.version = c->Version;
    p.total = c->Size;
    // A name that would leave the cache, such as "..\\..\\evil-1.0.zip" or "fine-v:1.zip", is
    // refused. The component still gets a job in Error with an empty ZipPath, and runPass refuses
    // it again.
    if (auto path = installpath::packagePathInCache(cache, packageFileOf(*c))) {
      p.zipPath = *path;
    } else {
      p.refusal = path.error().text();
    }
    p.target = installtarget::shownDir(root, m.get(), *c, chosen);
    plan.push_back(std::move(p));
  }
  // Reached both for an empty id list and for ids none of which are in the catalogue.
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
  // The rows reach the table before the task starts, so GetJobStates shows them as soon as this
  // call returns.
  jobs_.plan(planned);
  // Without this, a pause left over from an earlier run would stop the first download at once.
  run_.clearPause();
  // If the thread cannot be created, start releases the run itself.
  return run_.start([this, m = std::move(m)] { runDownloads(m); });
}

void DownloaderService::PauseDownloads() { run_.pause(); }

// If a run is active, claim fails and this returns Ok without starting anything; that run's finish
// sees the cleared request and goes on.
tx::Status DownloaderService::ResumeDownloads() {
  // Not claimed: the active run sees the cleared request at its end and goes on.
  if (!run_.resume()) return tx::Ok();
  auto got = catalogue();
  if (!got) {
    run_.release();
    return tx::Fail(got.error());
  }
  // requeue returns false when no job waits, for example when every job is done or skipped. In
  // that case the claimed run is released.
  if (!jobs_.requeue()) {
    run_.release();
    return tx::Fail("没有待下载项");
  }
  // The catalogue is loaded afresh, so a component removed since the last run ends as "组件不存在".
  return run_.start([this, m = *got] { runDownloads(m); });
}

void DownloaderService::SkipComponent(const std::string& id) { (void)jobs_.skip(id); }

// Joins the task thread under DownloadRun's thread lock.
void DownloaderService::WaitForQueue() { run_.wait(); }

std::vector<JobState> DownloaderService::GetJobStates() { return jobs_.snapshot(); }

bool DownloaderService::AllDownloadsFinishedOK() { return jobs_.allFinishedOK(); }

}  // namespace service
