/*
 * Tests the product rows and the launcher's startup step against a served catalogue. List fetches
 * rows through the service. SetJob puts a current-run job into the job table, so status overrides
 * can be checked. The dispatch call checks a row's JSON form. Cases cover the default root, a
 * saved root, a refused saved root and its log line, install state from disk and the version
 * stamp, and an empty target_dir.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "installroot/prefs.h"
#include "productlist/product_row.h"
#include "service/dispatch.h"
#include "service/testing/job_table_testing.h"
#include "service/testing/product_list_fixture.h"
#include "service/testing/service_fixture.h"

namespace service {
namespace {

using productlist::ProductRow;

using testing::LogText;
using testing::SampleCatalogue;

class ProductListTest : public testing::ServedCatalogueTest {
 protected:
  std::vector<ProductRow> List() {
    auto rows = svc->ListLauncherApps();
    // On failure it reports the error and returns an empty list, so the caller's size assertion
    // fails instead of reading a missing value.
    EXPECT_TRUE(rows) << rows.error().text();
    return rows ? *rows : std::vector<ProductRow>{};
  }
  void SetJob(const std::string& id, const std::string& status, double percent, const std::string& message) {
    JobState j;
    j.ComponentID = id;
    j.Status = testing::StatusOf(status);
    j.Percent = percent;
    j.Message = message;
    testing::PutJob(testing::ServiceAccess::jobs(*svc), j);
  }

};

TEST_F(ProductListTest, FreshStartListsFiveProductsUnderTheDefaultRoot) {
  const auto rows = List();
  // With nothing saved, the first call sets the default root.
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::string> ids = {"ios_center", "corvyn_run", "harmony_center", "android_center", "vc_lib_zip"};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(rows[i].ID, ids[i]);
    EXPECT_TRUE(rows[i].Available);
    EXPECT_FALSE(rows[i].Installed);
    EXPECT_EQ(rows[i].Status, "idle");
    EXPECT_EQ(rows[i].Version, "placeholder");
    // Only the library package opens as a folder.
    EXPECT_EQ(rows[i].OpenMode, ids[i] == "vc_lib_zip" ? "folder" : "run");
  }
  EXPECT_EQ(rows[0].Title, "iOS 群控中心");  // the catalogue's name wins over the table's

  // Through the dispatch table: every key present, with its JSON type.
  auto res = Call(*svc, "ListLauncherApps", nlohmann::json::array());
  ASSERT_EQ(res.kind, CallResult::Kind::Ok) << res.error;
  ASSERT_EQ(res.result.size(), 5u);
  const auto& row = res.result[4];
  // Exactly fourteen keys: the serialised row has no extra or missing fields.
  EXPECT_EQ(row.size(), 14u);
  EXPECT_EQ(row, (nlohmann::json{{"id", "vc_lib_zip"},
                                 {"title", "VC 运行库合集"},
                                 {"description", rows[4].Description},
                                 {"version", "placeholder"},
                                 {"local_version", ""},
                                 {"update_available", false},
                                 {"size", rows[4].Size},
                                 {"available", true},
                                 {"installed", false},
                                 {"exe_path", ""},
                                 {"open_mode", "folder"},
                                 {"status", "idle"},
                                 {"percent", 0.0},
                                 {"message", ""}}));
}

TEST_F(ProductListTest, RemembersSavedRootAndFallsBackWhenItIsRefused) {
  installroot::saveInstallRootPrefs("D:\\Saved");
  ASSERT_TRUE(svc->EnsureLauncherReady());
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Saved");

  // An install root already set is kept as it is.
  installroot::saveInstallRootPrefs("D:\\Other");
  ASSERT_TRUE(svc->EnsureLauncherReady());
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Saved");

  // A fresh service and a reset log are needed so the saved root is restored again and its failure
  // is logged.
  svc = std::make_unique<DownloaderService>(testing::TestSettings());
  svc->attachRuntime(runtime, quit);
  applog::ResetForTest();
  installroot::saveInstallRootPrefs("D:\\中文");  // refused by the install-root rules
  ASSERT_TRUE(svc->EnsureLauncherReady());
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  EXPECT_NE(LogText().find("[ERROR] launcher restore saved install root " + tx::Quote("D:\\中文") +
                           " failed; falling back to default\n"),
            std::string::npos)
      << LogText();
}

TEST_F(ProductListTest, InstallStateFromDiskStampAndJobs) {
  auto m = SampleCatalogue();
  m.ComponentByID("corvyn_run")->Version = "2.0-rc1";
  m.ComponentByID("harmony_center")->Name = " \u3000 ";  // blank: the table's title stays
  // A URL of blanks makes the product unavailable.
  m.ComponentByID("harmony_center")->URL = "   ";
  m.ComponentByID("vc_lib_zip")->Version = "";
  // Without a catalogue entry, the row is still listed from the product table, with that table's
  // title and description.
  ASSERT_TRUE(m.RemoveComponent("android_center"));
  Serve(m);
  // ios_center: files but no executable; corvyn_run: its program and a stamp that
  // differs only by blanks and case; harmony_center: an empty folder; vc_lib_zip: a
  // text file and no stamp.
  drives.Write("D:\\Tarvex\\IosCenter\\README-Tarvex.txt", "x");
  drives.Write("D:\\Tarvex\\CorvynRun\\bin\\CorvynRun-AI-Agent.exe", "x");
  // This stamp differs from "2.0-rc1" only by blanks, line ending and letter case, and the test
  // expects that to count as the same version.
  drives.Write("D:\\Tarvex\\CorvynRun\\.tx_installed_version", " 2.0-RC1 \r\n");
  drives.Mkdir("D:\\Tarvex\\HarmonyCenter");
  drives.Write("D:\\Tarvex\\Resources\\vc_lib\\readme.txt", "x");

  auto rows = List();
  ASSERT_EQ(rows.size(), 5u);
  const auto& ios = rows[0];
  EXPECT_TRUE(ios.Installed);
  EXPECT_EQ(ios.ExePath, "");
  EXPECT_EQ(ios.Status, "installed");
  EXPECT_EQ(ios.LocalVersion, "");
  EXPECT_TRUE(ios.UpdateAvailable);  // no stamp, the catalogue has a version

  const auto& corvyn = rows[1];
  EXPECT_TRUE(corvyn.Installed);
  EXPECT_EQ(corvyn.ExePath, "D:\\Tarvex\\CorvynRun\\bin\\CorvynRun-AI-Agent.exe");
  // The local version is trimmed but keeps its letter case.
  EXPECT_EQ(corvyn.LocalVersion, "2.0-RC1");
  EXPECT_FALSE(corvyn.UpdateAvailable);

  const auto& harmony = rows[2];
  // An empty folder does not count as installed.
  EXPECT_FALSE(harmony.Installed);
  EXPECT_EQ(harmony.Status, "idle");
  EXPECT_EQ(harmony.Title, "鸿蒙群控");
  EXPECT_FALSE(harmony.Available);

  const auto& android = rows[3];  // missing from the catalogue
  EXPECT_EQ(android.Title, "安卓群控");
  EXPECT_EQ(android.Description, "安卓中控投屏客户端");
  EXPECT_FALSE(android.Available);
  EXPECT_FALSE(android.Installed);
  EXPECT_EQ(android.Version, "");
  EXPECT_EQ(android.Size, 0);

  const auto& vc = rows[4];
  EXPECT_TRUE(vc.Installed);
  // For the library package, ExePath holds the folder.
  EXPECT_EQ(vc.ExePath, "D:\\Tarvex\\Resources\\vc_lib");
  EXPECT_EQ(vc.OpenMode, "folder");
  EXPECT_FALSE(vc.UpdateAvailable);  // no catalogue version: nothing to offer

  // Jobs of the current run override the status; "installed" marks it installed.
  SetJob("corvyn_run", "downloading", 42.5, "下载中");
  SetJob("harmony_center", "installed", 100, "已安装");
  SetJob("android_center", "error", 0, "组件不存在");
  rows = List();
  EXPECT_EQ(rows[1].Status, "downloading");
  EXPECT_EQ(rows[1].Percent, 42.5);
  EXPECT_EQ(rows[1].Message, "下载中");
  // A running job replaces the status but keeps the Installed flag that came from disk.
  EXPECT_TRUE(rows[1].Installed);
  // A job with status installed sets Installed even over an empty folder. LocalVersion is not read
  // for it.
  EXPECT_TRUE(rows[2].Installed);
  EXPECT_EQ(rows[2].LocalVersion, "");
  EXPECT_EQ(rows[2].Status, "installed");
  EXPECT_EQ(rows[3].Status, "error");
  // An error job leaves Installed as the disk shows it.
  EXPECT_FALSE(rows[3].Installed);
}

TEST_F(ProductListTest, EmptyTargetDirMeansTheRootItself) {
  auto m = SampleCatalogue();
  m.ComponentByID("harmony_center")->TargetDir = "";
  Serve(m);
  auto rows = List();  // the root now holds its log folder
  EXPECT_TRUE(rows[2].Installed);
  // The root holds no program for this component, so it is installed only by having a non-empty
  // folder, and ExePath stays empty.
  EXPECT_EQ(rows[2].ExePath, "");
}

}  // namespace
}  // namespace service
