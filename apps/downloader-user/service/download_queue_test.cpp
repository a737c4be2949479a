/*
 * Tests DownloaderService's queue through PipelineEnv, whose recording runtime collects every
 * event the task emits. GatedRuntime can hold the task's thread inside one chosen event, so a test
 * can pause, skip, resume or swap the catalogue at a known point and then let it go on. The tests
 * cover planning order and refusals, demo packages, failures that do not stop a run, one-time
 * auto-install marks, the pause and resume handover, real transfers that resume with a Range
 * request, and page calls from several threads. TearDown waits for the queue, so no task outlives
 * its test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "archivex/archivex.h"
#include "archivex/testing/archive_builders.h"
#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "service/dispatch.h"
#include "service/testing/pipeline_env.h"
#include "testing/http_test_server.h"
#include "winpath/winpath.h"

namespace service::testing {
namespace {

using Ids = std::vector<std::string>;
using Trails = std::vector<std::string>;
using namespace std::chrono_literals;
// The cache under the root D:\Tarvex, as StartDownloads builds it: root, "Downloader", "cache".
constexpr const char* kCache = "D:\\Tarvex\\Downloader\\cache";
// In these tests, URLs under this base end as demo packages with no server involved.
constexpr const char* kDemo = "https://example.invalid/pkg/";

// A recording runtime that can hold the sending thread at a chosen event, so a test
// can act while the queue's task waits at a known point.
class GatedRuntime : public FakeRuntime {
 public:
  using Pred = std::function<bool(const nlohmann::json& payload)>;
  // The next event for which `pred` holds is held (once) until Release().
  void GateOn(Pred pred) {
    // The predicate is replaced under the lock because Emit reads it on the task's thread.
    std::lock_guard lock(m_);
    pred_ = std::move(pred);
  }
  // Waits until one more event is held at the gate than this call saw before.
  bool WaitHeld(std::chrono::seconds limit = 10s) {
    std::unique_lock lock(m_);
    // seen_ counts the holds already reported, so each call waits for a new one. It returns false
    // after the time limit.
    const bool ok = cv_.wait_for(lock, limit, [&] { return holds_ > seen_; });
    if (ok) ++seen_;
    return ok;
  }
  // Lets the oldest held event go on.
  void Release() {
    std::lock_guard lock(m_);
    // Each held event waits until released_ reaches its own hold number, so releases apply oldest
    // first.
    ++released_;
    cv_.notify_all();
  }
  void Emit(std::string_view event, const nlohmann::json& payload) override {
    // The event is recorded before the gate, so a held event already shows in Events and Progress.
    FakeRuntime::Emit(event, payload);
    std::unique_lock lock(m_);
    if (!pred_ || !pred_(payload)) return;
    // Cleared on a match, so the gate fires once. Another hold needs another GateOn.
    pred_ = nullptr;
    const int hold = ++holds_;
    cv_.notify_all();
    // The 20 s limit keeps a test that never releases from hanging for good.
    cv_.wait_for(lock, 20s, [&] { return released_ >= hold; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  Pred pred_;
  int holds_ = 0, seen_ = 0, released_ = 0;
};

std::string Statuses(DownloaderService& svc) {
  std::string out;
  // Each entry ends in a space and follows table order, for example "a=done b=skipped ".
  for (const auto& j : svc.GetJobStates()) out += j.ComponentID + "=" + std::string(jobStatusWord(j.Status)) + " ";
  return out;
}

class Queue : public ::testing::Test {
 protected:
  // Logging goes under kRoot, so AllLogText can read what the queue wrote.
  void SetUp() override { ASSERT_TRUE(applog::Init(kRoot)); }
  void TearDown() override {
    // The queue is waited for before the log is reset, so no task writes to a reset log.
    env.svc->WaitForQueue();
    applog::ResetForTest();
  }
  // Declared before env, so it is constructed before env{gated} uses it.
  std::shared_ptr<GatedRuntime> gated = std::make_shared<GatedRuntime>();
  PipelineEnv env{gated};
};

TEST_F(Queue, StartRefusals) {
  env.SetCatalogue({MakeComponent("a", std::string(kDemo) + "a.zip")});
  // An empty list and a list of unknown ids get the same refusal.
  for (const Ids& ids : {Ids{}, Ids{"nope", "other"}}) {
    EXPECT_EQ(env.svc->StartDownloads(ids).error().text(), "没有可下载的组件");
  }
  // The cache is made before the plan is checked.
  EXPECT_TRUE(platform::IsDir(kCache));
  EXPECT_FALSE(env.Run().active());

  // Claiming by hand stands for a run that is already active.
  ASSERT_TRUE(env.Run().claim());
  EXPECT_EQ(env.svc->StartDownloads({"a"}).error().text(), "下载已在进行中");
  env.Run().release();

  // With no root, the start fails before it claims anything.
  env.SetRoot("");
  EXPECT_EQ(env.svc->StartDownloads({"a"}).error().text(), "请先设置安装目录");
  // None of the refused starts emitted an event.
  EXPECT_TRUE(env.rt->Events().empty());
}

TEST_F(Queue, PlansInDependencyOrderAsPending) {
  env.SetCatalogue({MakeComponent("ios_center", std::string(kDemo) + "c.zip", "IosCenter", "2.1.0"),
                    MakeComponent("ios_dev_image", std::string(kDemo) + "d.tar.zst?x=1", "DDI"),
                    MakeComponent("tj-signed-ipa", std::string(kDemo) + "t", "TJ")});
  // The first event is ios_center turning Downloading, so the task is held on it.
  gated->GateOn([](const nlohmann::json&) { return true; });  // hold the task at its first event
  ASSERT_TRUE(env.svc->StartDownloads({"tj-signed-ipa", "nope", "ios_dev_image", "ios_center"}));
  ASSERT_TRUE(gated->WaitHeld());

  auto jobs = env.svc->GetJobStates();
  ASSERT_EQ(jobs.size(), 3u);
  // Dependency order puts ios_center first; "nope" is dropped.
  EXPECT_EQ(jobs[0].ComponentID, "ios_center");
  EXPECT_EQ(jobs[0].Status, JobStatus::Downloading);  // the event being held
  EXPECT_EQ(jobs[0].ZipPath, "D:\\Tarvex\\Downloader\\cache\\ios_center-2.1.0.zip");
  EXPECT_EQ(jobs[0].TargetDir, "D:\\Tarvex\\IosCenter");
  EXPECT_EQ(jobs[1].ComponentID, "tj-signed-ipa");
  EXPECT_EQ(jobs[1].Status, JobStatus::Pending);
  // A URL path "t" with no extension still gives a ".zip" package.
  EXPECT_EQ(jobs[1].ZipPath, "D:\\Tarvex\\Downloader\\cache\\tj-signed-ipa-1.0.zip");
  EXPECT_EQ(jobs[2].ComponentID, "ios_dev_image");
  EXPECT_EQ(jobs[2].Status, JobStatus::Pending);
  // The extension comes from the URL path, with the query ignored.
  EXPECT_EQ(jobs[2].ZipPath, "D:\\Tarvex\\Downloader\\cache\\ios_dev_image-1.0.tar.zst");
  // No iOS center yet: the disk image's planned target is the first previewed folder.
  EXPECT_EQ(jobs[2].TargetDir, "D:\\Tarvex\\IosCenter\\bridgebin\\config\\DeveloperDiskImage");
  // Only the held event has been recorded so far.
  EXPECT_EQ(env.rt->Progress().size(), 1u);

  // A second start while the run is active.
  EXPECT_EQ(env.svc->StartDownloads({"ios_center"}).error().text(), "下载已在进行中");
  // A resume while running just clears a pause request.
  env.svc->PauseDownloads();
  // Returns Ok without a new thread; it only clears the pause, so the held run goes on to the end.
  EXPECT_TRUE(env.svc->ResumeDownloads());
  EXPECT_FALSE(env.Run().pauseRequested());
  gated->Release();
  env.svc->WaitForQueue();
  EXPECT_EQ(Statuses(*env.svc), "ios_center=done tj-signed-ipa=done ios_dev_image=done ");
  EXPECT_FALSE(env.Run().active());
}

TEST_F(Queue, DemoPackagesAndFailuresThatDoNotStopTheRun) {
  // Every request gets a 404, so "gone" fails inside the transfer.
  txtest::HttpTestServer srv([](const txtest::HttpRequest&, int) { return txtest::StatusReply(404, "no"); });
  // The URL "  " trims to empty, and an upper-case scheme and host still count as a demo URL.
  env.SetCatalogue({MakeComponent("blank", "  "), MakeComponent("gone", srv.URL("/gone.zip")),
                    MakeComponent("demo/x", "HTTPS://Example.COM/demo.zip", "Demo", "3.0")});
  ASSERT_TRUE(env.svc->StartDownloads({"blank", "gone", "demo/x"}));
  env.svc->WaitForQueue();

  EXPECT_EQ(Trail(*env.rt, "blank"), (Trails{"downloading|下载中", "error|下载地址为空"}));
  EXPECT_EQ(env.Job("gone")->Status, JobStatus::Error);
  EXPECT_NE(env.Job("gone")->Message, "");
  EXPECT_EQ(Trail(*env.rt, "demo/x"),
            (Trails{"downloading|下载中", "downloading|生成演示包", "done|下载完成", "done|下载完成"}));
  // Index 2 is the demo path's own Done, which sets received to 0.
  EXPECT_EQ(env.rt->Progress("demo/x")[2]["received"], 0);
  EXPECT_EQ(env.rt->Progress("demo/x")[2]["percent"], 100.0);

  // The demo package: two entries with their texts (the "/" of the id becomes "-").
  const std::string zip = std::string(kCache) + "\\demo\\x-3.0.zip";
  ASSERT_TRUE(archivex::Extract(zip, "D:\\out"));
  EXPECT_EQ(env.drives.Read("D:\\out\\README-Tarvex.txt"),
            "Tarvex demo package for Name of demo/x (demo/x).\nReplace URL in manifest with real CDN for production.\n");
  EXPECT_EQ(env.drives.Read("D:\\out\\demo-x.placeholder.txt"), "placeholder binary marker\n");
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\Demo"));  // not marked: not installed

  const std::string log = AllLogText();
  EXPECT_NE(log.find("[ERROR] download blank: 下载地址为空"), std::string::npos) << log;
  EXPECT_NE(log.find("[ERROR] download gone: "), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] placeholder URL for demo/x — generating demo zip"), std::string::npos) << log;
  // The errors of "blank" and "gone" make the queue not finished OK.
  EXPECT_FALSE(env.svc->AllDownloadsFinishedOK());
}

TEST_F(Queue, PackageNameOutsideTheCacheIsRefused) {
  // One id climbs out of the cache, and the version "v:1" puts a colon in the file name; both are
  // refused at planning.
  env.SetCatalogue({MakeComponent("..\\..\\evil", std::string(kDemo) + "e.zip", "Evil"),
                    MakeComponent("fine", std::string(kDemo) + "f.zip", "Fine", "v:1"),
                    MakeComponent("ok", std::string(kDemo) + "ok.zip")});
  ASSERT_TRUE(env.svc->StartDownloads({"..\\..\\evil", "fine", "ok"}));
  env.svc->WaitForQueue();
  auto evil = env.Job("..\\..\\evil");
  EXPECT_EQ(evil->Status, JobStatus::Error);
  // The quoted name shows its backslashes escaped.
  EXPECT_EQ(evil->Message, "illegal package file name: \"..\\\\..\\\\evil-1.0.zip\"");
  EXPECT_EQ(evil->ZipPath, "");
  EXPECT_EQ(env.Job("fine")->Message, "illegal package file name: \"fine-v:1.zip\"");
  EXPECT_EQ(env.Job("ok")->Status, JobStatus::Done);
  // Only the good component's package reached the cache.
  EXPECT_EQ(archivex::testing::ListTree("D:\\Tarvex\\Downloader\\cache"), Ids{"ok-1.0.zip"});
  EXPECT_FALSE(platform::Exists("D:\\evil-1.0.zip"));

  // A resume tries again and refuses again, without writing.
  ASSERT_TRUE(env.svc->ResumeDownloads());
  env.svc->WaitForQueue();
  EXPECT_EQ(env.Job("fine")->Status, JobStatus::Error);
  EXPECT_EQ(archivex::testing::ListTree("D:\\Tarvex\\Downloader\\cache"), Ids{"ok-1.0.zip"});
}

TEST_F(Queue, AutoInstallMarkIsUsedOnce) {
  // The Name "../../Outside" makes the install target leave the root, and the installation refuses
  // it.
  manifest::Component evil = MakeComponent("evil", std::string(kDemo) + "e.zip", "../../Outside");
  env.SetCatalogue({MakeComponent("app", std::string(kDemo) + "app.zip", "Apps/App", "4.2"), evil});
  env.MarkAutoInstall({"app", "evil"});
  ASSERT_TRUE(env.svc->StartDownloads({"app", "evil"}));
  env.svc->WaitForQueue();
  EXPECT_EQ(Trail(*env.rt, "app").back(), "installed|已安装");
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Apps\\App\\app.placeholder.txt"), "placeholder binary marker\n");
  // The installed version is written with a trailing newline.
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Apps\\App\\.tx_installed_version"), "4.2\n");
  EXPECT_EQ(env.Job("evil")->Status, JobStatus::Error);
  // runPass adds the "安装失败：" prefix to the installer's error.
  EXPECT_EQ(env.Job("evil")->Message, "安装失败：安装目录不在安装根目录内，已拒绝：D:\\Outside");
  EXPECT_FALSE(platform::Exists("D:\\Outside"));
  EXPECT_NE(AllLogText().find("[ERROR] launcher auto-install evil: 安装目录不在安装根目录内"), std::string::npos);

  // A second run without a new mark downloads again but does not install.
  ASSERT_TRUE(platform::RemoveAll("D:\\Tarvex\\Apps"));
  ASSERT_TRUE(env.svc->StartDownloads({"app"}));
  env.svc->WaitForQueue();
  EXPECT_EQ(env.Job("app")->Status, JobStatus::Done);
  // The mark was consumed by the first run: downloaded, not installed.
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\Apps"));
}

TEST_F(Queue, SkipAndResumeRules) {
  env.SetCatalogue({MakeComponent("a", std::string(kDemo) + "a.zip"), MakeComponent("b", std::string(kDemo) + "b.zip"),
                    MakeComponent("c", "")});
  env.MarkAutoInstall({"a"});
  // The task is held on a's first event, before b is reached.
  gated->GateOn([](const nlohmann::json&) { return true; });
  ASSERT_TRUE(env.svc->StartDownloads({"a", "b", "c"}));
  ASSERT_TRUE(gated->WaitHeld());
  // b is skipped while still waiting, so its only event is the skip.
  env.svc->SkipComponent("b");
  gated->Release();
  env.svc->WaitForQueue();
  // a installs through its mark, and c fails on its empty URL.
  EXPECT_EQ(Statuses(*env.svc), "a=installed b=skipped c=error ");
  EXPECT_TRUE(Trail(*env.rt, "b") == Trails{"skipped|用户跳过"});

  // Resume: the failed job is queued again with "重试"; skipped and done jobs are passed
  // over; the installed one is fetched again (its mark is used) and ends "done".
  const size_t before = env.rt->Progress().size();
  ASSERT_TRUE(env.svc->ResumeDownloads());
  env.svc->WaitForQueue();
  // On resume, c fails again, b is passed over, and a is fetched again with its mark used up, so
  // it ends done.
  EXPECT_EQ(Statuses(*env.svc), "a=done b=skipped c=error ");
  EXPECT_EQ(Trail(*env.rt, "b").size(), 1u);
  EXPECT_GT(env.rt->Progress().size(), before);

  // The table is replaced with jobs that are all finished, so requeue finds nothing.
  env.SetJobs({MakeJob("a", "done"), MakeJob("b", "skipped")});
  EXPECT_TRUE(env.svc->AllDownloadsFinishedOK());
  EXPECT_EQ(env.svc->ResumeDownloads().error().text(), "没有待下载项");
  // The refused resume released its claim.
  EXPECT_FALSE(env.Run().active());
}

TEST_F(Queue, ComponentRemovedFromCatalogueBeforeResume) {
  env.SetCatalogue({MakeComponent("a", "")});
  ASSERT_TRUE(env.svc->StartDownloads({"a"}));
  env.svc->WaitForQueue();
  // The new catalogue no longer has "a", and ResumeDownloads loads the catalogue again.
  env.SetCatalogue({MakeComponent("other", "")});
  ASSERT_TRUE(env.svc->ResumeDownloads());
  env.svc->WaitForQueue();
  EXPECT_EQ(Trail(*env.rt, "a").back(), "error|组件不存在");
}

TEST_F(Queue, RunKeepsItsCatalogue) {
  env.SetCatalogue({MakeComponent("a", std::string(kDemo) + "a.zip"), MakeComponent("b", std::string(kDemo) + "b.zip")});
  gated->GateOn([](const nlohmann::json&) { return true; });
  ASSERT_TRUE(env.svc->StartDownloads({"a", "b"}));
  ASSERT_TRUE(gated->WaitHeld());
  // The task keeps the catalogue it started with, so "b" still downloads.
  env.SetCatalogue({MakeComponent("a", std::string(kDemo) + "a.zip")});  // "b" is gone now
  gated->Release();
  env.svc->WaitForQueue();
  EXPECT_EQ(Statuses(*env.svc), "a=done b=done ");
}

TEST_F(Queue, PauseDuringAnInstallation) {
  env.SetCatalogue({MakeComponent("a", std::string(kDemo) + "a.zip"), MakeComponent("b", std::string(kDemo) + "b.zip"),
                    MakeComponent("c", ""), MakeComponent("d", std::string(kDemo) + "d.zip")});
  env.MarkAutoInstall({"a"});
  // The task is held inside a's installation, reached only through the auto-install mark.
  gated->GateOn([](const nlohmann::json& j) { return j["component_id"] == "a" && j["status"] == "installing"; });
  ASSERT_TRUE(env.svc->StartDownloads({"a", "b", "c", "d"}));
  ASSERT_TRUE(gated->WaitHeld());
  // The pause is requested while the installation is held.
  env.svc->PauseDownloads();
  gated->Release();
  env.svc->WaitForQueue();
  // The installation finishes; a demo package is written regardless; the next failure
  // becomes the pause that ends the run.
  EXPECT_EQ(Statuses(*env.svc), "a=installed b=done c=paused d=pending ");
  EXPECT_EQ(env.Job("c")->Message, "已暂停");
  EXPECT_FALSE(env.svc->AllDownloadsFinishedOK());
}

// A resume that arrives while the task is ending on a pause (it has seen the pause,
// `running` is still set) must not be lost.
TEST_F(Queue, ResumeWhileTheRunEndsOnPauseTakesEffect) {
  env.SetCatalogue({MakeComponent("p", ""), MakeComponent("q", std::string(kDemo) + "q.zip")});
  // "q" is mapped to "p"'s product card.
  env.SetAliases({{"q", "p"}});
  // Hold the first event, request a pause there: "p" fails (empty URL), which the pause
  // turns into the end of the run.
  gated->GateOn([](const nlohmann::json&) { return true; });
  ASSERT_TRUE(env.svc->StartDownloads({"p", "q"}));
  ASSERT_TRUE(gated->WaitHeld());
  // The end-of-run settling of the product card is the last event before `running` is
  // cleared: hold the task there and resume.
  int seen = 0;
  // The first "paused" event for p comes from runPass and the second from the end-of-run card
  // settling. The count only advances on p's paused events because of the && order.
  gated->GateOn([&seen](const nlohmann::json& j) { return j["component_id"] == "p" && j["status"] == "paused" && ++seen == 2; });
  env.svc->PauseDownloads();
  gated->Release();
  ASSERT_TRUE(gated->WaitHeld());
  // The task is held before finish, so the run is still active.
  EXPECT_TRUE(env.Run().active());
  EXPECT_EQ(Statuses(*env.svc), "p=paused q=pending ");
  // The claim fails, so this only clears the pause; finish then sees the pass ended on a cleared
  // pause with waiting jobs and runs another pass.
  ASSERT_TRUE(env.svc->ResumeDownloads());
  gated->Release();
  env.svc->WaitForQueue();
  // In the second pass there is no pause, so p's empty URL is a plain error and q downloads.
  EXPECT_EQ(Statuses(*env.svc), "p=error q=done ");
  EXPECT_FALSE(env.Run().active());
}

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  // A linear congruential step keeps each call's bytes the same; the high byte of each state is
  // used.
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Real packages from a loopback server: the transfer pauses mid-way, resumes from the
// bytes on disk, and each package installs into its folder.
TEST_F(Queue, RealPackagesPauseResumeAndInstall) {
  using archivex::testing::TarItem;
  // 3 << 20 is 3,145,728 bytes.
  const std::string payload = Bytes(3 << 20);  // incompressible, so the zip stays large
  archivex::testing::ZipItem big;
  big.name = "z/big.bin";
  big.data = payload;
  // Stored rather than deflated, so the archive keeps the full size.
  big.deflate = false;
  env.drives.Mkdir("D:\\src");
  ASSERT_TRUE(archivex::testing::WriteZip("D:\\src\\z.zip", {big}));
  const auto zipBytes = std::make_shared<const std::string>(env.drives.Read("D:\\src\\z.zip"));
  auto file = [](std::string name, std::string data) {
    TarItem t;
    t.name = std::move(name);
    t.data = std::move(data);
    return t;
  };
  TarItem dir = file("x/", "");
  // Type '5' makes the tar entry a directory.
  dir.type = '5';
  dir.mode = 0755;
  const auto xzBytes = std::make_shared<const std::string>(
      archivex::testing::CompressXZ(archivex::testing::MakeTar({dir, file("x/hello.txt", "from xz")})));
  const auto zstBytes = std::make_shared<const std::string>(
      archivex::testing::CompressZstd(archivex::testing::MakeTar({file("s/hello.txt", "from zst")})));

  txtest::HttpTestServer srv([&](const txtest::HttpRequest& req, int) {
    std::shared_ptr<const std::string> body = req.target == "/z.zip" ? zipBytes
                                              : req.target == "/x.tar.xz" ? xzBytes
                                                                          : zstBytes;
    auto r = txtest::ServeBody(req, body);
    if (req.target == "/z.zip") {
      // 3 MiB in 32 KiB chunks is 96 chunks; at 15 ms each the transfer takes about 1.4 s, long
      // enough for a pause to land mid-way.
      r.chunkSize = 32 * 1024;
      r.chunkDelay = 15ms;
    }
    return r;
  });
  auto comp = [&](std::string id, std::string path, int64_t size) {
    manifest::Component c = MakeComponent(id, srv.URL(path), "Pkg/" + id, "1.0");
    c.Size = size;
    return c;
  };
  // Only z has a known size; x and s pass 0.
  env.SetCatalogue({comp("z", "/z.zip", static_cast<int64_t>(zipBytes->size())), comp("x", "/x.tar.xz", 0),
                    comp("s", "/s.tar.zst", 0)});
  env.MarkAutoInstall({"z", "x", "s"});
  ASSERT_TRUE(env.svc->StartDownloads({"z", "x", "s"}));
  ASSERT_TRUE(env.rt->WaitFor([](const std::vector<RecordedEvent>& evs) {
    for (const auto& e : evs) {
      if (e.payload["component_id"] == "z" && e.payload["received"].get<int64_t>() > 0) return true;
    }
    return false;
  }));
  // Paused only after z has received bytes, so a partial file is on disk.
  env.svc->PauseDownloads();
  env.svc->WaitForQueue();
  EXPECT_EQ(Statuses(*env.svc), "z=paused x=pending s=pending ");
  EXPECT_EQ(env.Job("z")->Message, "已暂停");
  auto partial = platform::FileSize(std::string(kCache) + "\\z-1.0.zip");
  ASSERT_TRUE(partial);
  EXPECT_GT(*partial, 0);
  // The partial file lies strictly between empty and complete.
  EXPECT_LT(*partial, static_cast<int64_t>(zipBytes->size()));

  ASSERT_TRUE(env.svc->ResumeDownloads());
  env.svc->WaitForQueue();
  EXPECT_EQ(Statuses(*env.svc), "z=installed x=installed s=installed ");
  auto reqs = srv.requests();
  ASSERT_GE(reqs.size(), 4u);
  // The resumed request starts where the file ends: a partial of 65536 bytes gives "bytes=65536-".
  EXPECT_EQ(reqs[1].Header("Range").value_or(""), "bytes=" + std::to_string(*partial) + "-");
  // The archive's own folder "z" is kept inside the install folder Pkg\z.
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Pkg\\z\\z\\big.bin"), payload);
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Pkg\\x\\x\\hello.txt"), "from xz");
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Pkg\\s\\s\\hello.txt"), "from zst");
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Pkg\\s\\.tx_installed_version"), "1.0\n");

  // Progress of the transfer and of the installation reached the page.
  bool sawDownload = false, sawInstall = false;
  for (const auto& p : env.rt->Progress("z")) {
    if (p["status"] == "downloading" && p["percent"].get<double>() > 0) sawDownload = true;
    if (p["status"] == "installing" && p["percent"].get<double>() > 0) sawInstall = true;
  }
  EXPECT_TRUE(sawDownload);
  EXPECT_TRUE(sawInstall);
}

// The product card's one-click path over the built-in sample catalogue.
TEST_F(Queue, SampleIOSCenterBundle) {
  // The built-in catalogue's three components end as demo packages here, named with the version
  // "placeholder".
  ASSERT_TRUE(env.svc->LoadEmbeddedManifest());
  const Ids ids = {"ios_center", "ios_dev_image", "tj-signed-ipa"};
  env.MarkAutoInstall(ids);
  // Both companions are mapped to the ios_center product card.
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}});
  ASSERT_TRUE(env.svc->StartDownloads(ids));
  env.svc->WaitForQueue();

  EXPECT_EQ(Statuses(*env.svc), "ios_center=installed ios_dev_image=installed tj-signed-ipa=installed ");
  for (const char* f : {"ios_center-placeholder.zip", "ios_dev_image-placeholder.zip", "tj-signed-ipa-placeholder.zip"}) {
    EXPECT_TRUE(platform::FileExists(std::string(kCache) + "\\" + f)) << f;
  }
  const std::string home = "D:\\Tarvex\\IosCenter";
  const std::string ddi = home + "\\config\\DeveloperDiskImage";
  EXPECT_EQ(env.drives.Read(home + "\\.tx_installed_version"), "placeholder\n");
  EXPECT_EQ(env.drives.Read(ddi + "\\.tx_installed_version"), "placeholder\n");
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Resources\\tj_signed_ipa\\.tx_installed_version"), "placeholder\n");
  EXPECT_TRUE(platform::FileExists(ddi + "\\ios_dev_image.placeholder.txt"));
  EXPECT_TRUE(platform::FileExists(ddi + "\\.tx_onesetup_stamp"));
  EXPECT_TRUE(platform::FileExists(home + "\\cache\\ios_dev_image\\placeholder\\ios_dev_image-placeholder.zip"));
  const std::string ipa = home + "\\cache\\tj_signed_ipa\\placeholder";
  EXPECT_TRUE(platform::FileExists(ipa + "\\tj-signed-ipa-placeholder.zip"));
  EXPECT_TRUE(platform::FileExists(ipa + "\\extract\\tj-signed-ipa.placeholder.txt"));
  EXPECT_NE(env.drives.Read(ipa + "\\.tx_onesetup_stamp").find(R"("id":"tj-signed-ipa")"), std::string::npos);

  // The product card: its own events, then each companion mirrored with its prefix,
  // and finally the product itself, installed.
  Trails card = Trail(*env.rt, "ios_center");
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card.front(), "downloading|下载中");
  EXPECT_EQ(card.back(), "installed|已安装");
  auto firstIndex = [&](const std::string& prefix) {
    for (size_t i = 0; i < card.size(); ++i) {
      if (card[i].find(prefix) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  const int own = firstIndex("installed|已安装");
  const int img = firstIndex("downloading|开发者镜像：下载中");
  const int ipaMirror = firstIndex("downloading|脱机主程序：下载中");
  // On the card, the product's own install comes before the mirrored companion events, and the
  // image's mirror before the ipa's.
  EXPECT_LT(own, img);
  EXPECT_LT(img, ipaMirror);
  EXPECT_NE(firstIndex("installing|开发者镜像：已安装到 DeveloperDiskImage"), -1);
  // The aliases are gone once the run has ended.
  EXPECT_FALSE(env.Jobs().aliases().has_value());
}

// Page calls from other threads while runs go on; also run under ThreadSanitizer.
TEST_F(Queue, ConcurrentPageCalls) {
  std::vector<manifest::Component> comps;
  Ids ids;
  for (int i = 0; i < 24; ++i) {
    ids.push_back("c" + std::to_string(i));
    // With i % 7 == 3, the components c3, c10 and c17 have empty URLs.
    comps.push_back(MakeComponent(ids.back(), i % 7 == 3 ? "" : std::string(kDemo) + ids.back() + ".zip"));
  }
  env.SetCatalogue(comps);
  for (int round = 0; round < 3; ++round) {
    env.MarkAutoInstall(ids);
    ASSERT_TRUE(env.svc->StartDownloads(ids));
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    callers.emplace_back([&] {
      for (int i = 0; !stop; ++i) {
        env.svc->PauseDownloads();
        std::this_thread::sleep_for(1ms);
        (void)env.svc->ResumeDownloads();
        // The skipped id steps by 5 through the 24 ids.
        env.svc->SkipComponent(ids[(i * 5) % ids.size()]);
      }
    });
    callers.emplace_back([&] {
      while (!stop) {
        auto jobs = env.svc->GetJobStates();
        EXPECT_EQ(jobs.size(), ids.size());
        (void)env.svc->AllDownloadsFinishedOK();
        (void)Call(*env.svc, "GetJobStates", nlohmann::json::array());
        // A start either succeeds between runs or is refused as already running.
        auto again = env.svc->StartDownloads(ids);
        if (!again) {
          EXPECT_EQ(again.error().text(), "下载已在进行中");
        }
        env.svc->WaitForQueue();
      }
    });
    std::this_thread::sleep_for(150ms);
    stop = true;
    for (auto& t : callers) t.join();
    // Whatever state the calls left, resuming until nothing waits finishes the run.
    for (int i = 0; i < 10 && env.svc->ResumeDownloads(); ++i) env.svc->WaitForQueue();
    env.svc->WaitForQueue();
    EXPECT_FALSE(env.Run().active());
    for (const auto& j : env.svc->GetJobStates()) {
      const bool empty = j.ComponentID == "c3" || j.ComponentID == "c10" || j.ComponentID == "c17";
      if (empty) {
        // The empty-URL jobs can only fail or have been skipped.
        EXPECT_TRUE(j.Status == JobStatus::Error || j.Status == JobStatus::Skipped)
            << j.ComponentID << " " << jobStatusWord(j.Status);
      } else {
        EXPECT_TRUE(finishedOK(j.Status)) << j.ComponentID << " " << jobStatusWord(j.Status);
      }
    }
  }
}

}  // namespace
}  // namespace service::testing
