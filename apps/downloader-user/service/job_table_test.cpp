#include "service/job_table.h"

#include <gtest/gtest.h>

#include "service/dispatch.h"
#include "service/pipeline_test_env.h"

namespace service::testing {
namespace {

using Trails = std::vector<std::string>;

TEST(JobTable, SetJobWithoutJobChangesNothing) {
  PipelineEnv env;
  env.SetJobs({MakeJob("a", "pending")});
  bool called = false;
  setJob(*env.svc, "other", [&](JobState&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(env.rt->Events().empty());
}

TEST(JobTable, CompanionProgressIsMirroredOntoTheProductCard) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "done", "下载完成"), MakeJob("ios_dev_image", "pending"),
               MakeJob("tj-signed-ipa", "pending"), MakeJob("extra", "pending")});
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}, {"extra", "ios_center"}});

  setJob(*env.svc, "ios_dev_image", [](JobState& j) {
    j.Status = "downloading";
    j.Message = "下载中";
    j.Received = 40;
    j.Total = 100;
    j.Percent = 40;
  });
  auto events = env.rt->Progress();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["component_id"], "ios_dev_image");  // the component's own event first
  EXPECT_EQ(events[1]["component_id"], "ios_center");
  EXPECT_EQ(events[1]["status"], "downloading");
  EXPECT_EQ(events[1]["message"], "开发者镜像：下载中");
  EXPECT_EQ(events[1]["percent"], 40.0);
  EXPECT_EQ(events[1]["name"], "Name of ios_dev_image");

  // Installed while a sibling is still pending: the card reads "installing".
  setJob(*env.svc, "ios_dev_image", [](JobState& j) {
    j.Status = "installed";
    j.Message = "  已安装到 DeveloperDiskImage ";
  });
  // A blank message shows the status word; "done" shows as installing.
  setJob(*env.svc, "tj-signed-ipa", [](JobState& j) {
    j.Status = "done";
    j.Message = " ";
  });
  setJob(*env.svc, "extra", [](JobState& j) { j.Status = "verifying"; });
  EXPECT_EQ(Trail(*env.rt, "ios_center"),
            (Trails{"downloading|开发者镜像：下载中", "installing|开发者镜像：已安装到 DeveloperDiskImage",
                    "installing|脱机主程序：done", "verifying|附加组件：verifying"}));

  // The last companions finish (one of them failed): the card shows the product's own
  // job, a "done" product as installed, while the table entry stays as it was.
  setJob(*env.svc, "extra", [](JobState& j) { j.Status = "error"; });
  setJob(*env.svc, "tj-signed-ipa", [](JobState& j) { j.Status = "installed"; });
  auto last = env.rt->Progress("ios_center").back();
  EXPECT_EQ(last["status"], "installed");
  EXPECT_EQ(last["message"], "已安装");
  EXPECT_EQ(last["percent"], 100.0);
  EXPECT_EQ(last["name"], "Name of ios_center");
  EXPECT_EQ(env.Job("ios_center")->Status, "done");
}

TEST(JobTable, LastCompanionWithoutProductJob) {
  PipelineEnv env;
  JobState img = MakeJob("ios_dev_image", "installing");
  img.TargetDir = "D:\\x";
  env.SetJobs({img});
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"self", "self"}});
  setJob(*env.svc, "ios_dev_image", [](JobState& j) { j.Status = "installed"; });
  auto events = env.rt->Progress("ios_center");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["status"], "installed");
  EXPECT_EQ(events[0]["message"], "已安装");
  EXPECT_EQ(events[0]["target_dir"], "D:\\x");
}

TEST(JobTable, SiblingWithoutJobKeepsCardInstalling) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "done"), MakeJob("ios_dev_image", "installing")});
  env.SetAliases({{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}});
  setJob(*env.svc, "ios_dev_image", [](JobState& j) { j.Status = "installed"; });
  EXPECT_EQ(env.rt->Progress("ios_center").back()["status"], "installing");
}

TEST(JobTable, FinishProgressAliasesSettlesProducts) {
  PipelineEnv env;
  env.SetJobs({MakeJob("p1", "done", "下载完成"), MakeJob("p2", "done", "自定义"), MakeJob("p3", "error", "x"),
               MakeJob("c1", "installed"), MakeJob("c2", "installed"), MakeJob("c3", "installed")});
  env.SetAliases({{"c1", "p1"}, {"c2", "p2"}, {"c3", "p3"}, {"c4", "absent"}, {"c5", ""}});
  finishProgressAliases(*env.svc);
  EXPECT_EQ(env.Job("p1")->Status, "installed");
  EXPECT_EQ(env.Job("p1")->Message, "已安装");
  EXPECT_EQ(env.Job("p1")->Percent, 100);
  EXPECT_EQ(env.Job("p2")->Message, "自定义");
  EXPECT_EQ(env.Job("p3")->Status, "error");
  EXPECT_EQ(Trail(*env.rt, "p1"), Trails{"installed|已安装"});
  EXPECT_EQ(Trail(*env.rt, "p3"), Trails{"error|x"});
  EXPECT_EQ(env.rt->Progress().size(), 3u);
  EXPECT_FALSE(env.svc->progressAlias.has_value());

  // With the aliases gone, companions no longer mirror.
  setJob(*env.svc, "c1", [](JobState& j) { j.Message = "again"; });
  EXPECT_EQ(env.rt->Progress().size(), 4u);
}

TEST(JobTable, ReadOperations) {
  PipelineEnv env;
  auto empty = Call(*env.svc, "GetJobStates", nlohmann::json::array());
  EXPECT_EQ(empty.result.dump(), "[]");
  EXPECT_FALSE(env.svc->AllDownloadsFinishedOK());

  env.SetJobs({MakeJob("b", "done"), MakeJob("a", "installed"), MakeJob("c", "skipped")});
  EXPECT_TRUE(env.svc->AllDownloadsFinishedOK());
  auto states = env.svc->GetJobStates();
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].ComponentID, "b");
  EXPECT_EQ(states[2].ComponentID, "c");

  for (const char* bad : {"error", "paused", "pending", "installing"}) {
    env.SetJobs({MakeJob("b", "done"), MakeJob("a", bad)});
    EXPECT_FALSE(env.svc->AllDownloadsFinishedOK()) << bad;
  }
  // A job removed by an uninstall: skipped in the list, not finished.
  env.SetJobs({MakeJob("b", "done"), MakeJob("a", "done")});
  {
    std::lock_guard lock(env.svc->mu);
    env.svc->jobs.erase("a");
  }
  EXPECT_EQ(env.svc->GetJobStates().size(), 1u);
  EXPECT_FALSE(env.svc->AllDownloadsFinishedOK());
}

TEST(JobTable, SkipSendsOneUnmirroredEvent) {
  PipelineEnv env;
  env.SetJobs({MakeJob("ios_center", "pending"), MakeJob("ios_dev_image", "pending")});
  env.SetAliases({{"ios_dev_image", "ios_center"}});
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
  DownloaderService svc{Settings{}};
  svc.jobs["a"] = std::make_unique<JobState>(MakeJob("a", "pending"));
  svc.order = {"a"};
  setJob(svc, "a", [](JobState& j) { j.Status = "downloading"; });
  EXPECT_EQ(svc.jobs["a"]->Status, "downloading");
}

}  // namespace
}  // namespace service::testing
