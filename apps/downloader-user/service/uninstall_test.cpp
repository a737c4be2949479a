/*
 * Runs UninstallProduct on a service whose catalogue comes from a loopback server, over temporary
 * drives. The tests check what it deletes and keeps, which job records and auto-install marks it
 * forgets, what it logs, and how it refuses busy, unlisted and hostile products. Serve rebuilds
 * the service, so tests that change the catalogue get a fresh service and job table.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "service/testing/job_table_testing.h"
#include "service/testing/product_list_fixture.h"
#include "service/testing/service_fixture.h"

namespace service {
namespace {

using testing::LogText;
using testing::SampleCatalogue;

class UninstallTest : public testing::ServedCatalogueTest {
 protected:
  // A job with only an id and status, also marked for auto-install, so the tests can check that
  // both are forgotten. A second call for the same id replaces the record in its place.
  void Job(const std::string& id, const std::string& status) {
    JobState j;
    j.ComponentID = id;
    j.Status = testing::StatusOf(status);
    testing::PutJob(testing::ServiceAccess::jobs(*svc), j);
    testing::ServiceAccess::jobs(*svc).markAutoInstall({id});
  }
  bool hasJob(const std::string& id) { return testing::ServiceAccess::jobs(*svc).find(id).has_value(); }
  bool hasMark(const std::string& id) { return testing::ServiceAccess::jobs(*svc).autoInstallMarks().contains(id); }
  void ExpectError(const tx::Status& st, const std::string& want) {
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), want);
  }
  void Link(const std::string& target, const std::string& link) {
    ASSERT_NO_FATAL_FAILURE(txtest::MakeLink(target, link));
  }

};

TEST_F(UninstallTest, RemovesTheFolderAndForgetsJobAndMark) {
  drives.Write("D:\\Tarvex\\CorvynRun\\bin\\CorvynRun-AI-Agent.exe", "x");
  // The sibling's name begins with the product folder's name, so a removal that matched by prefix
  // would take it too.
  drives.Write("D:\\Tarvex\\CorvynRunner\\keep.txt", "x");  // a sibling with a longer name
  ASSERT_TRUE(svc->EnsureLauncherReady());
  Job("corvyn_run", "installed");
  Job("ios_center", "done");
  ASSERT_TRUE(svc->UninstallProduct("corvyn_run"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\CorvynRun"));
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\CorvynRunner\\keep.txt"));
  EXPECT_FALSE(hasJob("corvyn_run"));
  EXPECT_FALSE(hasMark("corvyn_run"));
  EXPECT_TRUE(hasJob("ios_center"));
  EXPECT_TRUE(hasMark("ios_center"));
  const std::string log = LogText();
  // Exact lines, including the level tag and the trailing newline.
  EXPECT_NE(log.find("[INFO] launcher uninstall remove dir D:\\Tarvex\\CorvynRun\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[INFO] launcher uninstalled corvyn_run\n"), std::string::npos) << log;

  // Nothing on disk: still a success that clears the job.
  Job("ios_center", "error");
  // The product folder is absent, so no directory is removed and no remove-dir line is logged, yet
  // the job is still dropped.
  ASSERT_TRUE(svc->UninstallProduct("ios_center"));
  EXPECT_FALSE(hasJob("ios_center"));
  EXPECT_NE(LogText().find("[INFO] launcher uninstalled ios_center\n"), std::string::npos);
  EXPECT_EQ(LogText().find("remove dir D:\\Tarvex\\IosCenter"), std::string::npos);
}

// The uninstalled product leaves the run entirely: the jobs that remain decide whether
// the run finished well, at once and not only after the next run.
TEST_F(UninstallTest, RunFinishedWellAfterAnUninstall) {
  ASSERT_TRUE(svc->EnsureLauncherReady());
  Job("corvyn_run", "installed");
  Job("ios_center", "done");
  ASSERT_TRUE(svc->AllDownloadsFinishedOK());
  ASSERT_TRUE(svc->UninstallProduct("corvyn_run"));
  EXPECT_TRUE(svc->AllDownloadsFinishedOK());
  ASSERT_EQ(svc->GetJobStates().size(), 1u);

  Job("harmony_center", "error");  // the one unfinished job goes: the rest is finished
  EXPECT_FALSE(svc->AllDownloadsFinishedOK());
  ASSERT_TRUE(svc->UninstallProduct("harmony_center"));
  EXPECT_TRUE(svc->AllDownloadsFinishedOK());

  // Removing the last job leaves an empty table, and AllDownloadsFinishedOK is false for an empty
  // table.
  ASSERT_TRUE(svc->UninstallProduct("ios_center"));  // an empty run has not finished
  EXPECT_FALSE(svc->AllDownloadsFinishedOK());
  EXPECT_TRUE(svc->GetJobStates().empty());
}

TEST_F(UninstallTest, OnlyTheFiveProducts) {
  drives.Write("D:\\Tarvex\\IDEA\\bin\\idea64.exe", "x");
  // Unlisted ids are refused before anything is touched. The uppercase form of a listed id is
  // refused too.
  ExpectError(svc->UninstallProduct("idea_dev"), "不支持卸载该产品：idea_dev");
  ExpectError(svc->UninstallProduct("IOS_CENTER"), "不支持卸载该产品：IOS_CENTER");
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\IDEA\\bin\\idea64.exe"));

  auto m = SampleCatalogue();
  // The product is still listed but missing from the served catalogue, so the refusal comes from
  // the catalogue lookup with its not-found text.
  ASSERT_TRUE(m.RemoveComponent("android_center"));
  Serve(m);
  ExpectError(svc->UninstallProduct("android_center"), "未找到产品：android_center");
}

TEST_F(UninstallTest, BusyOnlyWhileARunIsActive) {
  drives.Write("D:\\Tarvex\\HarmonyCenter\\a.txt", "x");
  ASSERT_TRUE(svc->EnsureLauncherReady());
  // Claiming the run makes it active, which is the only time job statuses can block an uninstall.
  ASSERT_TRUE(testing::ServiceAccess::run(*svc).claim());
  for (const char* status : {"pending", "downloading", "verifying", "installing"}) {
    SCOPED_TRACE(status);
    Job("harmony_center", status);
    ExpectError(svc->UninstallProduct("harmony_center"), "该软件正在下载/安装，请稍后再卸载");
    EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\HarmonyCenter\\a.txt"));
    EXPECT_TRUE(hasJob("harmony_center"));
  }
  // "paused" is not in progress, so the uninstall goes ahead even during a run.
  Job("harmony_center", "paused");
  EXPECT_TRUE(svc->UninstallProduct("harmony_center"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\HarmonyCenter"));

  testing::ServiceAccess::run(*svc).release();  // a leftover job of an ended run blocks nothing
  drives.Write("D:\\Tarvex\\HarmonyCenter\\a.txt", "x");
  Job("harmony_center", "downloading");
  EXPECT_TRUE(svc->UninstallProduct("harmony_center"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\HarmonyCenter"));
}

TEST_F(UninstallTest, HostileTargetDirsDeleteNothing) {
  drives.Write("D:\\Tarvex\\keep.txt", "x");
  drives.Write("D:\\Outside\\keep.txt", "x");
  // The root spelled in another case; on a case-sensitive host this is a separate folder that must
  // survive every case.
  drives.Write("D:\\TARVEX\\ios\\keep.txt", "x");
  struct Case {
    std::string targetDir, want;
  };
  const Case cases[] = {
      {"", "拒绝删除安装根目录"},
      {".", "拒绝删除安装根目录"},
      {"..", "卸载路径不在安装根目录内，已拒绝"},
      {"..\\Outside", "卸载路径不在安装根目录内，已拒绝"},
      {"../Outside", "卸载路径不在安装根目录内，已拒绝"},
      {"a\\..\\..", "卸载路径不在安装根目录内，已拒绝"},
      {"..\\TARVEX\\ios", "卸载路径不在安装根目录内，已拒绝"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.targetDir);
    auto m = SampleCatalogue();
    m.ComponentByID("ios_center")->TargetDir = tc.targetDir;
    // Each case rebuilds the service around a catalogue where only this product's target_dir is
    // changed.
    Serve(m);
    ExpectError(svc->UninstallProduct("ios_center"), tc.want);
    EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\keep.txt"));
    EXPECT_TRUE(platform::FileExists("D:\\Outside\\keep.txt"));
    EXPECT_TRUE(platform::FileExists("D:\\TARVEX\\ios\\keep.txt"));
  }
}

TEST_F(UninstallTest, LinkedProductFolderLosesOnlyTheLink) {
  if (txtest::UnderWine()) GTEST_SKIP() << "Wine cannot remove a link the host made, which is what this checks";
  drives.Write("D:\\Elsewhere\\keep.txt", "x");
  drives.Mkdir("D:\\Tarvex");
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink("D:\\Elsewhere", "D:\\Tarvex\\IosCenter"));
  // The product folder is a link to a folder outside the root; only the link is removed, and the
  // folder it points to keeps its file.
  ASSERT_TRUE(svc->UninstallProduct("ios_center"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\IosCenter"));
  EXPECT_TRUE(platform::FileExists("D:\\Elsewhere\\keep.txt"));
}

TEST_F(UninstallTest, LinkOnTheWayDeletesNothingOutside) {
  drives.Write("D:\\Outside\\prod\\keep.txt", "x");
  drives.Write("D:\\Tarvex\\keep.txt", "x");
  // A link inside the root leads outside it.
  Link("D:\\Outside", "D:\\Tarvex\\linkdir");
  auto m = SampleCatalogue();
  // As text this target lies inside the root, so the refusal rests on where the path really leads.
  // The test expects the Escape kind as well as the text.
  m.ComponentByID("ios_center")->TargetDir = "linkdir\\prod";
  Serve(m);
  auto st = svc->UninstallProduct("ios_center");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "卸载路径不在安装根目录内，已拒绝");
  EXPECT_EQ(st.error().kind(), tx::ErrorKind::Escape);
  EXPECT_TRUE(platform::FileExists("D:\\Outside\\prod\\keep.txt"));
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\keep.txt"));
}

// A user who moved the install root to another disk and left a link in its place.
TEST_F(UninstallTest, InstallRootThatIsALinkKeepsWorking) {
  drives.Write("D:\\Moved\\IosCenter\\bin\\a.txt", "x");
  drives.Write("D:\\Moved\\keep.txt", "x");
  // The root itself is a link. The uninstall must follow it and delete only the product folder at
  // the linked location, leaving the rest of that location in place.
  Link("D:\\Moved", "D:\\Tarvex");
  ASSERT_TRUE(svc->UninstallProduct("ios_center"));
  EXPECT_FALSE(platform::Exists("D:\\Moved\\IosCenter"));
  EXPECT_TRUE(platform::FileExists("D:\\Moved\\keep.txt"));
}

}  // namespace
}  // namespace service
