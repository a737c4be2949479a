/*
 * Installs one component whose package has already been downloaded. `installOutcome` requires a
 * usable download in the job table, then a fresh `Installer` chooses a route from the component
 * kind: plugin extraction, disk-image extraction into several folders, a single-file copy, or
 * plain or other extraction. Each route reports progress to the `JobTable` under the component id,
 * collects step texts in an `InstallStepResult`, and returns an `InstallOutcome` holding an
 * optional result and an optional error. Checks that fail before writing return no result and
 * leave the job alone; failures while writing mark the job and return the partial result. Version
 * files and setup caches are written after success, and their errors are only logged.
 */
#include "service/component_install.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "archivex/archivex.h"
#include "base/text.h"
#include "centerhome/centerhome.h"
#include "componentkind/component_kind.h"
#include "ideahome/ideahome.h"
#include "installedversion/installedversion.h"
#include "installpath/inside_root.h"
#include "installtarget/install_target.h"
#include "internal/applog/applog.h"
#include "onesetupcache/onesetupcache.h"
#include "platform/platform.h"
#include "service/downloader_service.h"
#include "service/job_table.h"
#include "winpath/winpath.h"

namespace service {

namespace {

// ---- job changes made by the installer ----

JobChange progressReport(int64_t done, int64_t total, double percent, std::string message) {
  // The lambda captures by value, so it stays valid after the caller's strings are gone. A `total`
  // of 0, as sent by the initial report, keeps the job's earlier `Total`.
  return [=](JobState& j) {
    j.Status = JobStatus::Installing;
    j.Percent = percent;
    j.Received = done;
    if (total > 0) j.Total = total;
    j.Message = message;
  };
}

void installFailed(JobState& j) {
  // The status goes back to `Done` rather than to a separate failure state. `installOutcome`
  // accepts `Done`, so the user can retry the install without downloading again.
  j.Status = JobStatus::Done;
  j.Message = "安装失败";
}

// `finish` passes no folder, so the job keeps the `TargetDir` it already had.
JobChange installedAs(std::string message, std::optional<std::string> targetDir = std::nullopt) {
  return [=](JobState& j) {
    j.Status = JobStatus::Installed;
    j.Percent = 100;
    j.Message = message;
    if (targetDir) j.TargetDir = *targetDir;
  };
}

using componentkind::ComponentKind;
using installpath::checkInsideRoot;
using installpath::RootUse;

// Reads the whole package and writes it as `name` in folder `dir` (0644), replacing it.
// No link below `dir` is followed, the file's own name included: a link planted there
// would carry the write to a file outside the install folder.
tx::Status copyFileInto(const std::string& src, const std::string& dir, const std::string& name) {
  // The whole package is read into memory before the destination is opened.
  auto data = platform::ReadFile(src);
  if (!data) return tx::Fail(data.error());
  auto out = platform::File::OpenBeneath(dir, name, platform::File::Mode::Write, 0644);
  if (!out) {
    // Escape errors are reworded with the quoted name but keep their `Escape` kind, so callers can
    // still tell them apart.
    if (out.error().kind() == tx::ErrorKind::Escape) {
      return tx::Fail("illegal path in copy: " + tx::Quote(name), tx::ErrorKind::Escape);
    }
    return tx::Fail(out.error());
  }
  if (auto st = out->WriteAll(*data); !st) return st;
  // The result of `Close` is returned so that a failure at close counts as a failed copy.
  return out->Close();
}

// Installs one component of catalogue `m`, whose package is `zip`, under `root`;
// `chosen` are the DeveloperDiskImage folders the user chose. `ideaReady` says whether
// a plugin may go in.
class Installer {
 public:
  Installer(JobTable& jobs, ManifestPtr m, const manifest::Component& c, std::string zip, std::string root,
            std::vector<std::string> chosen)
      : jobs_(jobs), m_(std::move(m)), c_(c), zip_(std::move(zip)), root_(std::move(root)),
        chosen_(std::move(chosen)) {
    // Set up front so that every result, including a failed one, names its component.
    r_.ComponentID = c_.ID;
  }

  InstallOutcome run(const std::function<tx::Status()>& ideaReady) {
    const ComponentKind kind = componentkind::componentKind(c_);
    if (kind == ComponentKind::IdeaPlugin) {
      // Plugin readiness is checked before `installDirs`, so a plugin that cannot go in fails
      // without computing or touching any folder.
      if (auto st = ideaReady(); !st) return cannotStart(st.error());
    }
    auto dirs = installtarget::installDirs(root_, m_.get(), c_, chosen_);
    if (!dirs) return cannotStart(dirs.error());
    // The first folder is the primary target and is reported as `TargetDir`.
    target_ = dirs->front();
    r_.TargetDir = target_;
    switch (kind) {
      case ComponentKind::IdeaPlugin:
        return plugin();
      case ComponentKind::DiskImage:
        return diskImage(*dirs);
      default:
        // `copiedAsFile` is tested before `plainExtraction`; anything matching neither goes to
        // `otherType`.
        if (componentkind::copiedAsFile(c_)) return copy();
        if (componentkind::plainExtraction(c_)) return extraction();
        return otherType();
    }
  }

 private:
  void report(int64_t done, int64_t total, double percent, const std::string& message) {
    jobs_.set(c_.ID, progressReport(done, total, percent, message));
  }
  void initialReport() { report(0, 0, 0, std::string(archivex::kExtracting)); }
  archivex::ProgressFunc forward() {
    return [this](int64_t done, int64_t total, double percent, const std::string& message) {
      report(done, total, percent, message);
    };
  }
  // Marks the job as failed and returns the steps gathered so far, with `OK` false, together with
  // the error.
  InstallOutcome failed(const tx::Error& err) {
    jobs_.set(c_.ID, installFailed);
    r_.OK = false;
    r_.Message = err.text();
    return {r_, err};
  }
  // Static and never touches the job table: the job keeps its download state and no result is
  // returned.
  static InstallOutcome cannotStart(const tx::Error& err) { return {std::nullopt, err}; }

  InstallOutcome plugin() {
    r_.Steps.push_back("解压插件到 " + target_);
    initialReport();
    if (auto st = archivex::ExtractWithProgress(zip_, target_, forward()); !st) {
      applog::Errorf("plugin unzip {}: {}", c_.ID, st.error().text());
      return failed(st.error());
    }
    r_.Steps.push_back("解压完成；重启 IDEA 后即可在「设置 → 插件」中看到");
    r_.Steps.push_back("也可手动安装：IDEA → 设置 → 插件 → 齿轮 → 从磁盘安装插件，选择安装包：" + zip_);
    jobs_.set(c_.ID, installedAs("已安装到 IDEA 用户插件目录", target_));
    r_.OK = true;
    r_.Message = "插件已解压到 IDEA 用户插件目录；也可在设置中「从磁盘安装插件」选择 zip 安装";
    applog::Infof("plugin installed {} -> {}", c_.ID, target_);
    return {r_, std::nullopt};
  }

  InstallOutcome diskImage(const std::vector<std::string>& dirs) {
    // The folders the user chose go as they are; the others come from catalogue data.
    for (const auto& dir : dirs) {
      // Folders the user chose may lie outside the install root and skip the check. Every other
      // folder must pass it before anything is extracted.
      if (std::find(chosen_.begin(), chosen_.end(), dir) != chosen_.end()) continue;
      if (auto st = checkInsideRoot(root_, dir, RootUse::Install); !st) return cannotStart(st.error());
    }
    const double n = static_cast<double>(dirs.size());
    r_.TargetDir = dirs.front();
    initialReport();
    for (size_t i = 0; i < dirs.size(); ++i) {
      const std::string& dir = dirs[i];
      // Each folder gets an equal share of 100 percent, and `base` is where its share starts.
      const double base = static_cast<double>(i) * 100 / n;
      (void)platform::MkdirAll(dir, 0755);
      r_.Steps.push_back("解压开发者镜像到 " + dir);
      // Reports the folder index against the folder count before each extraction starts.
      report(static_cast<int64_t>(i), static_cast<int64_t>(dirs.size()), base, std::string(archivex::kExtracting));
      auto scaled = [this, n, base](int64_t done, int64_t total, double percent, const std::string& message) {
        // Maps the extractor's 0–100 into this folder's share. With two folders, at 40% of the
        // second folder the report is 40*50/100+50 = 70.
        report(done, total, percent * (100 / n) / 100 + base, message);
      };
      if (auto st = archivex::ExtractWithProgress(zip_, dir, scaled); !st) {
        applog::Errorf("ios_dev_image unzip {}: {}", dir, st.error().text());
        return failed(st.error());
      }
    }
    r_.Steps.push_back("解压完成（已写入已安装的 iOS 中控 DeveloperDiskImage）");
    // The job is marked installed before the per-folder version files and cache seeding, whose
    // failures are only logged.
    jobs_.set(c_.ID, installedAs("已安装到 DeveloperDiskImage", dirs.front()));
    for (const auto& dir : dirs) {
      if (auto st = installedversion::writeInstalledVersion(dir, c_.Version); !st) {
        applog::Errorf("write installed version {}: {}", c_.ID, st.error().text());
      }
      if (auto st = onesetupcache::SeedDevImage(dir, zip_, c_.Version, c_.MD5); !st) {
        applog::Errorf("seed onesetup ddi cache {}: {}", dir, st.error().text());
      } else {
        // The step is recorded only when seeding succeeds.
        r_.Steps.push_back("已写入一键配置镜像缓存: " + dir);
      }
    }
    r_.OK = true;
    r_.Message = "开发者镜像已解压到中控 DeveloperDiskImage 目录";
    applog::Infof("ios_dev_image installed -> {}", tx::ListText(dirs));
    return {r_, std::nullopt};
  }

  InstallOutcome extraction() {
    if (auto st = checkInsideRoot(root_, target_, RootUse::Install); !st) return cannotStart(st.error());
    r_.Steps.push_back("解压到 " + target_);
    initialReport();
    if (auto st = archivex::ExtractWithProgress(zip_, target_, forward()); !st) {
      applog::Errorf("unzip {}: {}", c_.ID, st.error().text());
      return failed(st.error());
    }
    r_.Steps.push_back("解压完成");
    return finish();
  }

  InstallOutcome copy() {
    if (auto st = checkInsideRoot(root_, target_, RootUse::Install); !st) return cannotStart(st.error());
    // A copy reports "安装中" rather than the extracting message.
    report(0, 0, 0, "安装中");
    (void)platform::MkdirAll(target_, 0755);
    // The file keeps the package's base name. `dest` is used only in the step text; the write
    // itself goes through `copyFileInto`.
    const std::string name = winpath::Base(zip_);
    const std::string dest = winpath::Join({target_, name});
    if (auto st = copyFileInto(zip_, target_, name); !st) return failed(st.error());
    r_.Steps.push_back("已复制到 " + dest);
    return finish();
  }

  InstallOutcome otherType() {
    if (auto st = checkInsideRoot(root_, target_, RootUse::Install); !st) return cannotStart(st.error());
    r_.Steps.push_back("install type=" + c_.Install.Type);
    initialReport();
    if (auto st = archivex::ExtractWithProgress(zip_, target_, forward()); !st) return failed(st.error());
    return finish();
  }

  InstallOutcome finish() {
    if (auto st = installedversion::writeInstalledVersion(target_, c_.Version); !st) {
      applog::Errorf("write installed version {}: {}", c_.ID, st.error().text());
    }
    if (componentkind::componentKind(c_) == ComponentKind::SignedIpa) {
      // The cache is seeded for every center home that `iosCenterHomes` finds under the root. The
      // step is added only when there was at least one home.
      const std::vector<std::string> homes = centerhome::iosCenterHomes(root_, m_.get());
      if (auto st = onesetupcache::SeedSignedIpaMany(homes, zip_, c_.Version, c_.MD5); !st) {
        applog::Errorf("seed onesetup ipa cache: {}", st.error().text());
      } else if (!homes.empty()) {
        r_.Steps.push_back(fmt::format("已写入一键配置 IPA 缓存（{} 个中控）", homes.size()));
      }
    }
    jobs_.set(c_.ID, installedAs("已安装"));
    r_.OK = true;
    r_.Message = "完成";
    applog::Infof("installed {} -> {} (version={})", c_.ID, target_, tx::TrimSpace(c_.Version));
    return {r_, std::nullopt};
  }

  JobTable& jobs_;
  // Holds the catalogue shared for as long as `c_` refers to the component `installOutcome` looked
  // up in it.
  ManifestPtr m_;
  const manifest::Component& c_;
  const std::string zip_;
  const std::string root_;
  const std::vector<std::string> chosen_;
  // Set by `run` before any route runs; the `diskImage` route reports `dirs.front()` instead.
  std::string target_;
  InstallStepResult r_;
};

}  // namespace

tx::Status DownloaderService::ideaReadyForPlugin(const manifest::Manifest* m) {
  // Looks for a job belonging to the IDE component.
  const std::optional<JobState> idea = jobs_.find(std::string(componentkind::kIdeaID));
  const bool hasJob = idea.has_value();
  // A job that is Installed or Skipped satisfies the requirement without looking at the disk.
  if (hasJob && (idea->Status == JobStatus::Installed || idea->Status == JobStatus::Skipped)) return tx::Ok();
  // Otherwise, an IDE found under the current install root is enough.
  if (ideahome::ideaHomeUnder(installRoot_.load(), m)) return tx::Ok();
  // The message depends on whether such a job exists, pointing the user either to install it or to
  // choose the right folder.
  if (hasJob) return tx::Fail("请先安装「IDEA 开发环境」，或确认安装目录下已有可用的 IDEA");
  return tx::Fail("安装目录下未找到 IDEA，请先安装「IDEA 开发环境」或选择正确的安装目录");
}

InstallOutcome DownloaderService::installOutcome(const std::string& id) {
  auto got = catalogue();
  if (!got) return {std::nullopt, got.error()};
  const ManifestPtr m = *got;
  const manifest::Component* c = m->ComponentByID(id);
  if (!c) return {std::nullopt, tx::Error("unknown component")};

  const std::optional<JobState> job = jobs_.find(id);
  const std::string zip = job ? job->ZipPath : "";
  // The job must be Done, Installed or Installing, with a non-blank package path that exists. A
  // Done job with an empty `ZipPath`, for example, gets "请先完成下载".
  const bool ready = job &&
                     (job->Status == JobStatus::Done || job->Status == JobStatus::Installed ||
                      job->Status == JobStatus::Installing) &&
                     !tx::TrimSpace(zip).empty() && platform::FileExists(zip);
  if (!ready) return {std::nullopt, tx::Error("请先完成下载")};

  // The install root and chosen folders are copied once here, so changes made during the run do
  // not affect it.
  Installer installer(jobs_, m, *c, zip, installRoot_.load(), chosenDirs_.list());
  // The lambda holds `m` by reference; this is valid because `run` calls it before returning.
  return installer.run([this, &m] { return ideaReadyForPlugin(m.get()); });
}

tx::Result<InstallStepResult> DownloaderService::InstallComponent(const std::string& id) {
  InstallOutcome out = installOutcome(id);
  // When there is an error, any partial result from `failed` is dropped and only the error reaches
  // the caller.
  if (out.error) return tx::Fail(*out.error);
  // With no error, every route has returned `r_`, so the result is present.
  return *out.result;
}

}  // namespace service
