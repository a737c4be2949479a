/*
 * Tests the job table, first on its own and then through the service. `Recorded` pairs a bare
 * table with a list of "id=status" strings, one per event it sends, so a test can check both the
 * records and exactly which events went out. The `PipelineEnv` tests check events as the page
 * receives them through `env.rt`, including a companion's progress mirrored onto its product's
 * card. One test runs planners, removers, writers and readers on several threads at once and
 * checks that every snapshot is one plan's order with some ids removed.
 */
#include "service/job_table.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "service/dispatch.h"
#include "service/testing/pipeline_env.h"

namespace service::testing {
namespace {

using Trails = std::vector<std::string>;

// Keeps the jobs' order, so comparing the result with a list also checks the run order.
std::vector<std::string> Ids(const std::vector<JobState>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.ComponentID);
  return out;
}

// A table on its own, recording the ids of the events it sends.
struct Recorded {
  // Guards `sent`, because the table may send events from any thread that changes it.
  std::mutex mu;
  std::vector<std::string> sent;
  // `mu` and `sent` are declared before `table`, so they are built before the emitter can be
  // called and destroyed after it.
  JobTable table{[this](const JobState& j) {
    std::lock_guard lock(mu);
    sent.push_back(j.ComponentID + "=" + std::string(jobStatusWord(j.Status)));
  }};
};

// Each word must map to a distinct status and back to the same word, so the nine words are nine
// statuses.
TEST(JobTable, StatusWordsAreOneTable) {
  const char* words[] = {"pending", "downloading", "verifying", "done",     "paused",
                         "error",   "skipped",     "installing", "installed"};
  std::set<JobStatus> seen;
  for (const char* w : words) {
    auto s = jobStatusFromWord(w);
    ASSERT_TRUE(s) << w;
    EXPECT_EQ(jobStatusWord(*s), w);
    seen.insert(*s);
  }
  EXPECT_EQ(seen.size(), 9u);
  // Matching is exact: a capitalised word or an empty string gives no status.
  EXPECT_FALSE(jobStatusFromWord("Done"));
  EXPECT_FALSE(jobStatusFromWord(""));
  EXPECT_EQ(nlohmann::json(MakeJob("a", "installing"))["status"], "installing");
}

TEST(JobTable, RecordsAndOrderChangeTogether) {
  Recorded r;
  // "a" appears twice: it keeps position 0 from its first entry and the "skipped" record from its
  // second, so the order is a, b, c. `allFinishedOK` is false because "b" is pending.
  r.table.plan({MakeJob("a", "done"), MakeJob("b", "pending"), MakeJob("a", "skipped"), MakeJob("c", "installed")});
  EXPECT_EQ(Ids(r.table.snapshot()), (std::vector<std::string>{"a", "b", "c"}));  // first place, last record
  EXPECT_EQ(r.table.find("a")->Status, JobStatus::Skipped);
  EXPECT_FALSE(r.table.allFinishedOK());

  r.table.markAutoInstall({"b", "c"});
  // Removing "b" also drops its installation mark, and removing an id the table does not hold
  // changes nothing. The rest ("a" skipped, "c" installed) then counts as finished.
  r.table.remove("b");
  r.table.remove("unknown");
  EXPECT_EQ(Ids(r.table.snapshot()), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(r.table.find("b"));
  EXPECT_EQ(r.table.autoInstallMarks(), (std::map<std::string, bool>{{"c", true}}));
  EXPECT_TRUE(r.table.allFinishedOK());

  // A change cannot move a record to another id.
  r.table.set("a", [](JobState& j) { j.ComponentID = "z"; });
  EXPECT_EQ(Ids(r.table.snapshot()), (std::vector<std::string>{"a", "c"}));

  // A new plan replaces records and order, and keeps the marks.
  r.table.plan({MakeJob("d", "pending")});
  EXPECT_EQ(Ids(r.table.snapshot()), std::vector<std::string>{"d"});
  EXPECT_FALSE(r.table.find("a"));
  EXPECT_TRUE(r.table.takeAutoInstall("c"));
  EXPECT_FALSE(r.table.takeAutoInstall("c"));  // used up
  r.table.remove("d");
  EXPECT_TRUE(r.table.snapshot().empty());
  EXPECT_FALSE(r.table.allFinishedOK());  // an empty run has not finished
  // Only `set` sent an event here; `plan`, `remove`, the marks and `takeAutoInstall` send none.
  EXPECT_EQ(r.sent, std::vector<std::string>{"a=skipped"});
}

TEST(JobTable, RequeueAndSkip) {
  Recorded r;
  // `requeue` turns only the error job back to pending with the retry message. It returns true
  // because "a" is now pending and "c" is paused; "b" stays done.
  r.table.plan({MakeJob("a", "error", "boom"), MakeJob("b", "done"), MakeJob("c", "paused")});
  EXPECT_TRUE(r.table.requeue());
  EXPECT_EQ(r.table.find("a")->Status, JobStatus::Pending);
  EXPECT_EQ(r.table.find("a")->Message, "重试");
  EXPECT_EQ(r.table.find("c")->Status, JobStatus::Paused);
  EXPECT_TRUE(r.sent.empty());  // no events

  EXPECT_TRUE(r.table.skip("a"));
  EXPECT_TRUE(r.table.skip("c"));
  EXPECT_FALSE(r.table.skip("unknown"));
  EXPECT_EQ(r.table.find("a")->Message, "用户跳过");
  EXPECT_EQ(r.sent, (std::vector<std::string>{"a=skipped", "c=skipped"}));
  // With "a" and "c" skipped and "b" done, nothing is pending or paused, so `requeue` returns
  // false and the run counts as finished.
  EXPECT_FALSE(r.table.requeue());  // nothing left to fetch
  EXPECT_TRUE(r.table.allFinishedOK());
}

// Events go out after the table's lock is released: a receiver may read the table.
TEST(JobTable, ReceiverMayReadTheTable) {
  std::vector<std::string> seen;
  JobTable* self = nullptr;
  // The receiver calls `find` and `snapshot` from inside the emit. If events were sent while the
  // table's non-recursive mutex was still held, those calls would lock it a second time.
  JobTable table([&](const JobState& j) {
    auto now = self->find(j.ComponentID);
    // Records the table's current status, not the event's, so "p=done" below shows that the
    // mirrored card event left p's record as it was.
    seen.push_back(j.ComponentID + (now ? "=" + std::string(jobStatusWord(now->Status)) : "-"));
    (void)self->snapshot();
  });
  self = &table;
  table.plan({MakeJob("p", "done"), MakeJob("c", "pending")});
  table.setAliases({{"c", "p"}});
  table.set("c", [](JobState& j) { j.Status = JobStatus::Installed; });
  table.skip("p");
  table.setAliases({{"c", "p"}});
  table.finishAliases();
  // The trace is c's own event, then p's mirrored card from the same `set`, then p's skip.
  // `finishAliases` sends p again although p is skipped, not done, so it stays "skipped".
  EXPECT_EQ(seen, (std::vector<std::string>{"c=installed", "p=done", "p=skipped", "p=skipped"}));
}

// Writers, planners, removers and readers at once: every read sees records and order
// of one plan, each id once, and no removed id comes back without a new plan.
TEST(JobTable, ConcurrentUseKeepsRecordsAndOrderTogether) {
  std::atomic<int> events{0};
  // Counts events so the test can show that writers really changed records while plans were being
  // replaced.
  JobTable table([&](const JobState&) { events.fetch_add(1, std::memory_order_relaxed); });
  const std::vector<std::string> planA{"a1", "a2", "a3", "a4"}, planB{"b1", "b2"};
  auto jobsOf = [](const std::vector<std::string>& ids) {
    std::vector<JobState> out;
    for (const auto& id : ids) out.push_back(MakeJob(id, "pending"));
    return out;
  };
  table.plan(jobsOf(planA));

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // planner
    // Runs at least 300 plans and keeps going until an event has been sent, so the final
    // `EXPECT_GT` cannot fail just because the writers started late.
    for (int i = 0; i < 300 || events.load() == 0; ++i) table.plan(jobsOf(i % 2 ? planB : planA));
    stop = true;
  });
  threads.emplace_back([&] {  // remover and marker, as uninstall and the product actions do
    while (!stop) {
      table.markBundle("a1", {"a1", "a2"});
      table.remove("a2");
      table.remove("b1");
      (void)table.takeAutoInstall("a1");
    }
  });
  for (const auto& id : {"a1", "a3", "b2"}) {
    threads.emplace_back([&, id = std::string(id)] {  // the queue's writers
      while (!stop) {
        table.set(id, [](JobState& j) {
          j.Status = JobStatus::Downloading;
          j.Received += 1;
        });
        table.skip(id);
        (void)table.requeue();
      }
    });
  }
  threads.emplace_back([&] {  // readers: the page
    while (!stop) {
      const auto ids = Ids(table.snapshot());
      const std::set<std::string> unique(ids.begin(), ids.end());
      if (unique.size() != ids.size()) ++bad;
      // Ids in plan A all start with 'a' and ids in plan B with 'b', so the first id shows which
      // plan the snapshot came from. An empty snapshot passes trivially.
      const auto& from = !ids.empty() && ids.front()[0] == 'b' ? planB : planA;
      // The snapshot is the plan with some ids removed, in the plan's order.
      size_t k = 0;
      // `k` only moves forward, so the ids must appear in plan order. For example, {a1, a3, a4}
      // matches at k=0, 2 and 3, while {a3, a1} leaves k at the end for "a1" and counts as bad.
      for (const auto& id : ids) {
        while (k < from.size() && from[k] != id) ++k;
        if (k == from.size()) ++bad;
      }
      (void)table.allFinishedOK();
      // Runs `finishAliases` while the remover's `markBundle` keeps replacing the aliases.
      table.finishAliases();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(events.load(), 0);
}

TEST(JobTable, SetJobWithoutJobChangesNothing) {
  PipelineEnv env;
  env.SetJobs({MakeJob("a", "pending")});
  bool called = false;
  // A change for an id with no job is never called and sends no event.
  env.Jobs().set("other", [&](JobState&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(env.rt->Events().empty());
}

TEST(JobTable, CompanionProgressIsMirroredOntoTheProductCard) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "done", "下载完成"), MakeJob("ios_dev_image", "pending"),
               MakeJob("tj-signed-ipa", "pending"), MakeJob("extra", "pending")});
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}, {"extra", "ios_center"}});

  env.Jobs().set("ios_dev_image", [](JobState& j) {
    j.Status = JobStatus::Downloading;
    j.Message = "下载中";
    j.Received = 40;
    j.Total = 100;
    j.Percent = 40;
  });
  // One `set` on an aliased companion sends two events: the companion's own, then the product
  // card.
  auto events = env.rt->Progress();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["component_id"], "ios_dev_image");  // the component's own event first
  EXPECT_EQ(events[1]["component_id"], "ios_center");
  EXPECT_EQ(events[1]["status"], "downloading");
  // On the card, the message is prefixed with the companion's label, and the name is the
  // companion's, not the product's.
  EXPECT_EQ(events[1]["message"], "开发者镜像：下载中");
  EXPECT_EQ(events[1]["percent"], 40.0);
  EXPECT_EQ(events[1]["name"], "Name of ios_dev_image");

  // Installed while a sibling is still pending: the card reads "installing".
  env.Jobs().set("ios_dev_image", [](JobState& j) {
    j.Status = JobStatus::Installed;
    j.Message = "  已安装到 DeveloperDiskImage ";
  });
  // A blank message shows the status word; "done" shows as installing.
  env.Jobs().set("tj-signed-ipa", [](JobState& j) {
    j.Status = JobStatus::Done;
    j.Message = " ";
  });
  env.Jobs().set("extra", [](JobState& j) { j.Status = JobStatus::Verifying; });
  // While any sibling is still incomplete, an installed companion shows as "installing" with its
  // message trimmed. A "done" companion also shows as "installing". A blank message is replaced by
  // the status word.
  EXPECT_EQ(Trail(*env.rt, "ios_center"),
            (Trails{"downloading|开发者镜像：下载中", "installing|开发者镜像：已安装到 DeveloperDiskImage",
                    "installing|脱机主程序：done", "verifying|附加组件：verifying"}));

  // The last companions finish (one of them failed): the card shows the product's own
  // job, a "done" product as installed, while the table entry stays as it was.
  env.Jobs().set("extra", [](JobState& j) { j.Status = JobStatus::Error; });
  env.Jobs().set("tj-signed-ipa", [](JobState& j) { j.Status = JobStatus::Installed; });
  // With no sibling pending or in progress (an error counts as ended here), the card shows the
  // product's own job. Its "done" status is shown as installed at 100 percent, but only on the
  // card: the record stays Done.
  auto last = env.rt->Progress("ios_center").back();
  EXPECT_EQ(last["status"], "installed");
  EXPECT_EQ(last["message"], "已安装");
  EXPECT_EQ(last["percent"], 100.0);
  EXPECT_EQ(last["name"], "Name of ios_center");
  EXPECT_EQ(env.Job("ios_center")->Status, JobStatus::Done);
}

TEST(JobTable, LastCompanionWithoutProductJob) {
  PipelineEnv env;
  JobState img = MakeJob("ios_dev_image", "installing");
  img.TargetDir = "D:\\x";
  env.SetJobs({img});
  // The "self" alias names another product, so it is not a sibling of ios_center. The card is
  // built from the companion's record, which is where `target_dir` comes from.
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"self", "self"}});
  env.Jobs().set("ios_dev_image", [](JobState& j) { j.Status = JobStatus::Installed; });
  auto events = env.rt->Progress("ios_center");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "installed");
  EXPECT_EQ(events[0]["message"], "已安装");
  EXPECT_EQ(events[0]["target_dir"], "D:\\x");
}

TEST(JobTable, SiblingWithoutJobKeepsCardInstalling) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "done"), MakeJob("ios_dev_image", "installing")});
  // "tj-signed-ipa" is aliased but has no job; it still counts as an unfinished sibling, so the
  // card stays "installing".
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}});
  env.Jobs().set("ios_dev_image", [](JobState& j) { j.Status = JobStatus::Installed; });
  EXPECT_EQ(env.rt->Progress("ios_center").back()["status"], "installing");
}

TEST(JobTable, FinishProgressAliasesSettlesProducts) {
  PipelineEnv env;
  env.SetJobs({MakeJob("p1", "done", "下载完成"), MakeJob("p2", "done", "自定义"), MakeJob("p3", "error", "x"),
               MakeJob("c1", "installed"), MakeJob("c2", "installed"), MakeJob("c3", "installed")});
  // "c4" and "c5" name products with no job, so they add no event. Only p1, p2 and p3 are sent,
  // which is the count of 3 below.
  env.SetAliases({{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}, {"c4", "absent"}, {"c5", ""}});
  env.Jobs().finishAliases();
  EXPECT_EQ(env.Job("p1")->Status, JobStatus::Installed);
  EXPECT_EQ(env.Job("p1")->Message, "已安装");
  EXPECT_EQ(env.Job("p1")->Percent, 100);
  // p2 becomes installed but keeps its own message, while p1's message is replaced. p3 is not
  // "done", so it stays an error but is still sent.
  EXPECT_EQ(env.Job("p2")->Message, "自定义");
  EXPECT_EQ(env.Job("p3")->Status, JobStatus::Error);
  EXPECT_EQ(Trail(*env.rt, "p1"), Trails{"installed|已安装"});
  EXPECT_EQ(Trail(*env.rt, "p3"), Trails{"error|x"});
  EXPECT_EQ(env.rt->Progress().size(), 3u);
  EXPECT_FALSE(env.Jobs().aliases().has_value());

  // With the aliases gone, companions no longer mirror.
  env.Jobs().set("c1", [](JobState& j) { j.Message = "again"; });
  // Only c1's own event is added; nothing is mirrored onto p1.
  EXPECT_EQ(env.rt->Progress().size(), 4u);
}

TEST(JobTable, ReadOperations) {
  PipelineEnv env;
  // Called through the dispatch table with no arguments, the result is an empty JSON array.
  auto empty = Call(*env.svc, "GetJobStates", nlohmann::json::array());
  EXPECT_EQ(empty.result.dump(), "[]");
  EXPECT_FALSE(env.svc->AllDownloadsFinishedOK());

  env.SetJobs({MakeJob("b", "done"), MakeJob("a", "installed"), MakeJob("c", "skipped")});
  EXPECT_TRUE(env.svc->AllDownloadsFinishedOK());
  auto states = env.svc->GetJobStates();
  ASSERT_EQ(states.size(), 3u);
  // The order is the plan's order, not sorted by id.
  EXPECT_EQ(states[0].ComponentID, "b");
  EXPECT_EQ(states[2].ComponentID, "c");

  // Each of these statuses is enough to keep the run from counting as finished.
  for (const char* bad : {"error", "paused", "pending", "installing"}) {
    env.SetJobs({MakeJob("b", "done"), MakeJob("a", bad)});
    EXPECT_FALSE(env.svc->AllDownloadsFinishedOK()) << bad;
  }
  // A job removed by an uninstall leaves the run: the rest decides.
  env.SetJobs({MakeJob("b", "done"), MakeJob("a", "error")});
  env.Jobs().remove("a");
  EXPECT_EQ(env.svc->GetJobStates().size(), 1u);
  EXPECT_TRUE(env.svc->AllDownloadsFinishedOK());
}

TEST(JobTable, SkipSendsOneUnmirroredEvent) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "pending"), MakeJob("ios_dev_image", "pending")});
  env.SetAliases({{"ios_dev_image", "ios_center"}});
  // A skip is not mirrored onto ios_center, even with an alias in place, and skipping an unknown
  // id sends nothing.
  env.svc->SkipComponent("ios_dev_image");
  env.svc->SkipComponent("unknown");
  auto events = env.rt->Progress();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["component_id"], "ios_dev_image");
  EXPECT_EQ(events[0]["status"], "skipped");
  EXPECT_EQ(events[0]["message"], "用户跳过");
}

TEST(JobTable, NoRuntimeNoEvent) {
  txtest::TempDrives drives;
  // A service with default settings and no runtime attached: `set` must still apply its change
  // even though events have nowhere to go.
  DownloaderService svc{Settings{}};
  testing::ServiceAccess::jobs(svc).plan({MakeJob("a", "pending")});
  testing::ServiceAccess::jobs(svc).set("a", [](JobState& j) { j.Status = JobStatus::Downloading; });
  EXPECT_EQ(testing::ServiceAccess::jobs(svc).find("a")->Status, JobStatus::Downloading);
}

}  // namespace
}  // namespace service::testing
