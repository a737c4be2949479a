/*
 * Tests the product card actions against a served sample catalogue on temporary drives: open,
 * install-or-open, upgrade, uninstall, and the page's URL and folder openers. FakeOpener stands in
 * for the system opener and records each argument list, which Next returns in order. ServiceAccess
 * reaches the job table and run state, so tests can read marks and aliases. It can also hold a run
 * active, so StartDownloads refuses without downloading anything. Paths are written in Windows
 * form and compared with the opener's host form through host().
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/platform.h"
#include "productlist/product_row.h"
#include "service/testing/product_list_fixture.h"
#include "service/testing/service_fixture.h"

namespace service {
namespace {

using productlist::ProductRow;

using testing::FakeOpener;
using testing::LogText;
using testing::SampleCatalogue;
using Bundle = std::vector<std::string>;

class ProductActionsTest : public testing::ServedCatalogueTest {
 protected:
  std::string host(const std::string& win) { return drives.Host(win); }
  std::map<std::string, bool> marks() { return testing::ServiceAccess::jobs(*svc).autoInstallMarks(); }
  std::optional<std::map<std::string, std::string>> aliases() { return testing::ServiceAccess::jobs(*svc).aliases(); }
  // Returns the listed row with this id. If the list fails or lacks the id, it records a test
  // failure and returns a default row.
  ProductRow row(const std::string& id) {
    auto rows = svc->ListLauncherApps();
    EXPECT_TRUE(rows);
    for (const auto& r : rows.value_or(std::vector<ProductRow>{})) {
      if (r.ID == id) return r;
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }

  FakeOpener opener{drives.root()};
};

TEST_F(ProductActionsTest, OpenProductRunsOrOpensWhatIsInstalled) {
  auto st = svc->OpenProduct("nope");
  ASSERT_FALSE(st);
  // An unknown id fails at the catalogue lookup, before the installed check.
  EXPECT_EQ(st.error().text(), "未找到产品：nope");
  // Neither product has anything on disk yet, so opening is refused instead of starting a
  // download.
  for (const char* id : {"ios_center", "vc_lib_zip"}) {
    st = svc->OpenProduct(id);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), "尚未安装，请先下载");
  }
  drives.Write("D:\\Tarvex\\IosCenter\\新中控.exe", "x");
  ASSERT_TRUE(svc->OpenProduct("ios_center"));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\IosCenter\\新中控.exe")});

  drives.Write("D:\\Tarvex\\Resources\\vc_lib\\VC_redist.x64.exe", "x");
  ASSERT_TRUE(svc->OpenProduct("vc_lib_zip"));  // the folder, not the program in it
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\Resources\\vc_lib")});

  // Any catalogue id, with its shortcut's relative path.
  drives.Write("D:\\Tarvex\\IDEA\\bin\\idea64.exe", "x");
  // Blanks around the id are trimmed. idea_dev, which the product table does not list, still
  // opens.
  ASSERT_TRUE(svc->OpenProduct(" idea_dev "));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\IDEA\\bin\\idea64.exe")});
  // OpenProduct writes no log line, unlike InstallAndOpen.
  EXPECT_EQ(LogText().find("launcher open"), std::string::npos);
}

TEST_F(ProductActionsTest, InstallAndOpenOfInstalledProductOpensIt) {
  drives.Write("D:\\Tarvex\\AndroidCenter\\duvaroviz-new.exe", "x");
  ASSERT_TRUE(svc->InstallAndOpen("android_center"));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\AndroidCenter\\duvaroviz-new.exe")});
  drives.Write("D:\\Tarvex\\Resources\\vc_lib\\readme.txt", "x");
  ASSERT_TRUE(svc->InstallAndOpen("vc_lib_zip"));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\Resources\\vc_lib")});

  // Opening an installed product creates no job, claims no run and sets no marks.
  EXPECT_TRUE(svc->GetJobStates().empty());  // no download started
  EXPECT_FALSE(testing::ServiceAccess::run(*svc).active());
  EXPECT_TRUE(marks().empty());
  const std::string log = LogText();
  EXPECT_NE(log.find("[INFO] launcher open installed android_center -> D:\\Tarvex\\AndroidCenter\\duvaroviz-new.exe\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[INFO] launcher open folder installed vc_lib_zip -> D:\\Tarvex\\Resources\\vc_lib\n"),
            std::string::npos)
      << log;
}

// The page's open calls: web addresses only for OpenURL, paths for OpenFolder.
TEST_F(ProductActionsTest, OpenURLRefusesWhatIsNotAWebAddress) {
  // Only http and https addresses pass. A file URL, a bare path and an option-like text are all
  // refused before the opener runs.
  for (const char* bad : {"file:///etc/passwd", "D:\\Tarvex\\a.exe", "--help"}) {
    auto st = svc->OpenURL(bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().text(), std::string("只能打开 http 或 https 网址：") + bad);
  }
  EXPECT_TRUE(opener.NothingOpened());
  // The address is trimmed before it is opened.
  ASSERT_TRUE(svc->OpenURL(" https://docs.test.example/x "));
  EXPECT_EQ(opener.Next(), Bundle{"https://docs.test.example/x"});
  ASSERT_TRUE(svc->OpenFolder("D:\\Tarvex\\IosCenter"));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\IosCenter")});
}

TEST_F(ProductActionsTest, OpenFailureIsReturned) {
  drives.Write("D:\\Tarvex\\CorvynRun\\CorvynRun-AI-Agent.exe", "x");
  ASSERT_TRUE(svc->EnsureLauncherReady());
  // With PATH pointing at an empty folder, no opener can be found. The exec error becomes the
  // returned status, and no download is started in its place.
  platform::Setenv("PATH", host("D:\\nowhere"));
  auto st = svc->InstallAndOpen("corvyn_run");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "exec: \"xdg-open\": executable file not found in $PATH");
  EXPECT_TRUE(svc->GetJobStates().empty());
}

TEST_F(ProductActionsTest, MarksAreSetBeforeTheStartAndStayWhenItIsRefused) {
  // Stale aliases are seeded so the test can see markBundle replace them.
  testing::ServiceAccess::jobs(*svc).setAliases({{"old", "stale"}});
  ASSERT_TRUE(testing::ServiceAccess::run(*svc).claim());  // StartDownloads refuses while a run is active
  auto st = svc->InstallAndOpen("ios_center");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "下载已在进行中");
  // ios_center's bundle holds the product and its two companions. All three are marked, and each
  // companion is aliased to the product.
  EXPECT_EQ(marks(), (std::map<std::string, bool>{{"ios_center", true}, {"ios_dev_image", true}, {"tj-signed-ipa", true}}));
  EXPECT_EQ(aliases(), (std::map<std::string, std::string>{{"ios_dev_image", "ios_center"}, {"tj-signed-ipa", "ios_center"}}));
  EXPECT_NE(LogText().find("[INFO] launcher InstallAndOpen ios_center (install only) bundle=[ios_center ios_dev_image "
                           "tj-signed-ipa]\n"),
            std::string::npos);

  // A companion alone is a bundle of one without aliases.
  st = svc->InstallAndOpen("ios_dev_image");
  EXPECT_EQ(st.error().text(), "下载已在进行中");
  // Marking a bundle of one replaces the earlier aliases with an empty map.
  EXPECT_EQ(aliases(), (std::map<std::string, std::string>{}));

  // An upgrade of a product whose folder is missing is an install.
  st = svc->UpgradeProduct("corvyn_run");
  EXPECT_EQ(st.error().text(), "下载已在进行中");
  // corvyn_run has no folder yet, so the upgrade is logged as an InstallAndOpen.
  EXPECT_NE(LogText().find("launcher InstallAndOpen corvyn_run (install only) bundle=[corvyn_run]\n"), std::string::npos);
  // With its folder present, whatever it holds, it downloads and extracts again.
  drives.Write("D:\\Tarvex\\CorvynRun\\notes.txt", "x");
  st = svc->UpgradeProduct("corvyn_run");
  EXPECT_EQ(st.error().text(), "下载已在进行中");
  EXPECT_NE(LogText().find("[INFO] launcher UpgradeProduct corvyn_run bundle=[corvyn_run] (overwrite extract, no "
                           "uninstall)\n"),
            std::string::npos);
  // Releases the run claimed above.
  testing::ServiceAccess::run(*svc).release();
}

TEST_F(ProductActionsTest, RefusalsStartNothing) {
  auto m = SampleCatalogue();
  // A URL of only blanks or tabs counts as no address, just like an empty one.
  m.ComponentByID("harmony_center")->URL = " \t";
  m.ComponentByID("tj-signed-ipa")->URL = "";
  Serve(m);
  struct Case {
    std::function<tx::Status()> call;
    std::string want;
  };
  // The URL check comes before the upgrade's folder check. idea_dev is in the catalogue but not in
  // the product table, so its upgrade is refused. An unknown id fails the table check first, as
  // its message shows.
  const Case cases[] = {
      {[&] { return svc->InstallAndOpen("harmony_center"); }, "该产品暂无下载地址"},
      {[&] { return svc->UpgradeProduct("harmony_center"); }, "该产品暂无下载地址"},
      {[&] { return svc->InstallAndOpen("no_such"); }, "未找到产品：no_such"},
      {[&] { return svc->UpgradeProduct("idea_dev"); }, "不支持升级该产品：idea_dev"},
      {[&] { return svc->UpgradeProduct("no_such"); }, "不支持升级该产品：no_such"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.want);
    auto st = tc.call();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text(), tc.want);
  }
  // Refusals that come before marking leave the aliases unset (nullopt), not merely empty.
  EXPECT_FALSE(aliases());
  EXPECT_TRUE(marks().empty());
  EXPECT_TRUE(svc->GetJobStates().empty());

  // A companion offered without an address is left out of the bundle.
  ASSERT_TRUE(testing::ServiceAccess::run(*svc).claim());
  (void)svc->InstallAndOpen("ios_center");
  testing::ServiceAccess::run(*svc).release();
  // tj-signed-ipa has an empty URL here, so only ios_dev_image is aliased.
  EXPECT_EQ(aliases(), (std::map<std::string, std::string>{{"ios_dev_image", "ios_center"}}));
}

// The whole road with the built-in sample: list, install with companions, open,
// upgrade, uninstall.
TEST_F(ProductActionsTest, OneClickRoadWithTheSample) {
  ASSERT_EQ(row("ios_center").Status, "idle");
  ASSERT_TRUE(svc->InstallAndOpen("ios_center"));
  // WaitForQueue blocks until the started jobs have finished, so the checks below see their final
  // states.
  svc->WaitForQueue();

  const auto jobs = svc->GetJobStates();
  // There are three jobs: the product and its two companions.
  ASSERT_EQ(jobs.size(), 3u);
  for (const auto& j : jobs) EXPECT_EQ(j.Status, JobStatus::Installed) << j.ComponentID << " " << j.Message;
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\IosCenter\\README-Tarvex.txt"));
  // The version stamp holds the catalogue version followed by a newline.
  EXPECT_EQ(drives.Read("D:\\Tarvex\\IosCenter\\.tx_installed_version"), "placeholder\n");

  // The companions' progress reached the product's card, which ended "installed".
  const auto card = runtime->Progress("ios_center");
  // Looks for any progress entry on the product's card whose message starts with a companion's
  // prefix.
  auto mirrored = [&](const std::string& prefix) {
    for (const auto& e : card) {
      if (e.value("message", "").starts_with(prefix)) return true;
    }
    return false;
  };
  EXPECT_TRUE(mirrored("开发者镜像："));
  EXPECT_TRUE(mirrored("脱机主程序："));
  ASSERT_FALSE(card.empty());
  EXPECT_EQ(card.back()["status"], "installed");

  ProductRow r = row("ios_center");
  EXPECT_TRUE(r.Installed);
  EXPECT_EQ(r.Status, "installed");
  EXPECT_EQ(r.ExePath, "");  // the demo package holds no program
  EXPECT_EQ(r.LocalVersion, "placeholder");
  EXPECT_FALSE(r.UpdateAvailable);

  // No program in the folder: the next click downloads and installs again.
  ASSERT_TRUE(svc->InstallAndOpen("ios_center"));
  svc->WaitForQueue();
  EXPECT_EQ(svc->GetJobStates().size(), 3u);
  // The second install downloads again and still opens nothing.
  EXPECT_TRUE(opener.NothingOpened());

  // With its program in place, the click starts it and downloads nothing.
  drives.Write("D:\\Tarvex\\IosCenter\\新中控.exe", "x");
  // The event count is taken now, so the check after the click proves that no event was sent.
  const size_t events = runtime->Events().size();
  ASSERT_TRUE(svc->InstallAndOpen("ios_center"));
  EXPECT_EQ(opener.Next(), Bundle{host("D:\\Tarvex\\IosCenter\\新中控.exe")});
  EXPECT_EQ(runtime->Events().size(), events);
  EXPECT_EQ(row("ios_center").ExePath, "D:\\Tarvex\\IosCenter\\新中控.exe");

  // An upgrade extracts over the folder and keeps what the package does not hold.
  ASSERT_TRUE(platform::Remove("D:\\Tarvex\\IosCenter\\README-Tarvex.txt"));
  ASSERT_TRUE(svc->UpgradeProduct("ios_center"));
  svc->WaitForQueue();
  // The removed readme returns from the package, and the program, which the package does not hold,
  // stays.
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\IosCenter\\README-Tarvex.txt"));
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\IosCenter\\新中控.exe"));

  // Uninstall removes the product's folder and nothing else.
  drives.Write("D:\\Tarvex\\CorvynRun\\keep.txt", "x");
  ASSERT_TRUE(svc->UninstallProduct("ios_center"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\IosCenter"));
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\CorvynRun\\keep.txt"));
  // The downloader's own cache and logs folders under the root survive the uninstall.
  EXPECT_TRUE(platform::IsDir("D:\\Tarvex\\Downloader\\cache"));
  EXPECT_TRUE(platform::IsDir("D:\\Tarvex\\Downloader\\logs"));
  r = row("ios_center");
  EXPECT_FALSE(r.Installed);
  EXPECT_EQ(r.Status, "idle");
}

}  // namespace
}  // namespace service
