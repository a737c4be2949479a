/*
 * Each test runs installComponent against a PipelineEnv that holds the catalogue, the job table,
 * the drives and the runtime's events, and then checks the returned outcome, the files written,
 * the job's final state, the progress trail and the log. A test first sets the catalogue, then
 * uses Installable to write a zip package into the cache and to put a job that points at it.
 * Installation reads the job, so a job must be put again before each further attempt on the same
 * id. SetUp starts the application log before anything runs, because several tests search
 * AllLogText for lines the installer wrote.
 */
#include "service/component_install.h"

#include <gtest/gtest.h>

#include "archivex/testing/archive_builders.h"
#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "service/dispatch.h"
#include "service/testing/pipeline_env.h"
#include "winpath/winpath.h"

namespace service::testing {
namespace {

using archivex::testing::ListTree;
using Steps = std::vector<std::string>;
// The cache folder that holds every package and downloaded file in these tests. The install root
// seen in the expectations is D:\Tarvex, so the cache sits beside the install targets but outside
// them.
constexpr const char* kCache = "D:\\Tarvex\\Downloader\\cache";

// A downloaded package in the cache and a "done" job pointing at it.
struct Installable {
  // Held by reference. In the fixture, `in` is declared after `env`, so it is built from an
  // already constructed environment.
  PipelineEnv& env;
  // Creates the cache folder and writes a zip of `files` named `file`, then returns the full path.
  // By default the zip holds app/readme.txt with "hello", and later tests look for exactly that
  // file under a target. Failures are non-fatal expectations, so the test goes on and fails later
  // at the missing package.
  std::string Package(const std::string& id, const std::string& file,
                      const std::vector<std::pair<std::string, std::string>>& files = {{"app/readme.txt", "hello"}}) {
    const std::string path = std::string(kCache) + "\\" + file;
    EXPECT_TRUE(platform::MkdirAll(kCache));
    auto st = archivex::testing::WriteZipOfFiles(path, files);
    EXPECT_TRUE(st) << st.error().text();
    return path;
  }
  // Puts a job with the given status (default "done") and package path. The tests call it again
  // for the same id to change the status between attempts, for example pending and then skipped
  // for the IDEA guard.
  void Job(const std::string& id, const std::string& zip, const std::string& status = "done") {
    JobState j = MakeJob(id, status, "下载完成");
    j.ZipPath = zip;
    PutJob(env.Jobs(), j);
  }
};

class ComponentInstall : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body runs if the log cannot start, so later log
  // searches never read an uninitialised log.
  void SetUp() override { ASSERT_TRUE(applog::Init(kRoot)); }
  void TearDown() override { applog::ResetForTest(); }
  PipelineEnv env;
  Installable in{env};
};

// Each case that refuses to start returns no result, emits no runtime events and creates nothing
// under the root.
TEST_F(ComponentInstall, CannotStart) {
  manifest::Component app = MakeComponent("app", "https://x/app.zip", "Apps/App");
  env.SetCatalogue({app});
  const std::string zip = in.Package("app", "app-1.0.zip");

  // An id missing from the catalogue fails before any job is read.
  auto unknown = installComponent(*env.svc, "nope");
  EXPECT_FALSE(unknown.result);
  EXPECT_EQ(unknown.error->text(), "unknown component");

  // No job, a job in another status, a blank or deleted package.
  for (const auto& [status, path] : std::vector<std::pair<std::string, std::string>>{
           {"", zip}, {"downloading", zip}, {"error", zip}, {"done", "  "}, {"done", kCache}, {"done", zip + ".gone"}}) {
    if (!status.empty()) in.Job("app", path, status);
    auto out = installComponent(*env.svc, "app");
    EXPECT_FALSE(out.result) << status << " " << path;
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->text(), "请先完成下载") << status << " " << path;
  }
  // Checked once after all six cases, so no case may have reported progress.
  EXPECT_TRUE(env.rt->Events().empty());
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\Apps"));

  // The bound operation answers with the error text.
  auto call = Call(*env.svc, "InstallComponent", nlohmann::json::array({"nope"}));
  EXPECT_EQ(call.kind, CallResult::Kind::OpError);
  EXPECT_EQ(call.error, "unknown component");
}

TEST_F(ComponentInstall, ExtractsStampsAndReports) {
  // The version "  2.0  " has surrounding spaces. The stamp file and the log line below show it
  // trimmed to "2.0".
  env.SetCatalogue({MakeComponent("app", "https://x/app.zip", "Apps/App", "  2.0  ")});
  in.Job("app", in.Package("app", "app-2.0.zip"));
  auto out = installComponent(*env.svc, "app");
  ASSERT_FALSE(out.error) << out.error->text();
  // The two steps are the extraction target, then completion. TargetDir is the catalogue's folder
  // joined to the install root.
  EXPECT_EQ(*out.result, (InstallStepResult{"app", true, "完成", "D:\\Tarvex\\Apps\\App",
                                            {"解压到 D:\\Tarvex\\Apps\\App", "解压完成"}}));
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Apps\\App\\app\\readme.txt"), "hello");
  // The version stamp sits at the top of the target and ends with a newline.
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Apps\\App\\.tx_installed_version"), "2.0\n");

  // Trail gives "status|message" entries for the component. Extraction starts as "installing" and
  // ends as "installed".
  auto trail = Trail(*env.rt, "app");
  ASSERT_GE(trail.size(), 3u);
  EXPECT_EQ(trail.front(), "installing|解压中");
  EXPECT_EQ(trail.back(), "installed|已安装");
  const auto job = env.Job("app");
  EXPECT_EQ(job->Percent, 100);
  EXPECT_GT(job->Total, 0);  // the extractor's total replaced the catalogue's
  EXPECT_NE(AllLogText().find("[INFO] installed app -> D:\\Tarvex\\Apps\\App (version=2.0)"), std::string::npos)
      << AllLogText();

  // The JSON form: steps null when empty.
  nlohmann::json j = InstallStepResult{"x", false, "m", "t", {}};
  EXPECT_EQ(j.dump(), R"({"component_id":"x","message":"m","ok":false,"steps":null,"target_dir":"t"})");
}

// Without a folder in the catalogue, the step shows the target resolving to D:\Tarvex\app. The
// corrupt package fails after that step is recorded. The outcome then has both a result (OK false,
// Message equal to the error text) and an error, and the job returns to "done" with a failure
// message so the user can retry.
TEST_F(ComponentInstall, ExtractionFailureLeavesJobDone) {
  env.SetCatalogue({MakeComponent("app", "https://x/app.zip")});
  const std::string zip = std::string(kCache) + "\\app-1.0.zip";
  env.drives.Write(zip, "not a zip at all");
  in.Job("app", zip);
  auto out = installComponent(*env.svc, "app");
  ASSERT_TRUE(out.error);
  ASSERT_TRUE(out.result);
  EXPECT_FALSE(out.result->OK);
  EXPECT_EQ(out.result->Message, out.error->text());
  EXPECT_EQ(out.result->Steps, Steps{"解压到 D:\\Tarvex\\app"});
  EXPECT_EQ(env.Job("app")->Status, JobStatus::Done);
  EXPECT_EQ(env.Job("app")->Message, "安装失败");
  EXPECT_NE(AllLogText().find("[ERROR] unzip app: " + out.error->text()), std::string::npos) << AllLogText();
  // A failed extraction writes no version stamp.
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\app\\.tx_installed_version"));
}

// A "manual_link" installer is copied as a single file under its cache file name, and any other
// unknown type such as "msi" is extracted like the default one, with a single step naming the
// type.
TEST_F(ComponentInstall, CopyAndOtherInstallTypes) {
  manifest::Component setup = MakeComponent("setup", "https://x/setup.exe", "Tools/Setup", "");
  setup.Install.Type = "manual_link";
  manifest::Component msi = MakeComponent("msi", "https://x/m.zip", "Tools/Msi");
  msi.Install.Type = "msi";
  env.SetCatalogue({setup, msi});
  env.drives.Write(std::string(kCache) + "\\setup.exe", "MZ binary");
  in.Job("setup", std::string(kCache) + "\\setup.exe");
  in.Job("msi", in.Package("msi", "msi-1.0.zip"));

  auto copied = installComponent(*env.svc, "setup");
  ASSERT_FALSE(copied.error);
  EXPECT_EQ(copied.result->Steps, Steps{"已复制到 D:\\Tarvex\\Tools\\Setup\\setup.exe"});
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Tools\\Setup\\setup.exe"), "MZ binary");
  // The setup component has an empty version, so the stamp records "unknown".
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Tools\\Setup\\.tx_installed_version"), "unknown\n");
  // The copy reports a different "installing" message from extraction.
  EXPECT_EQ(Trail(*env.rt, "setup").front(), "installing|安装中");

  auto other = installComponent(*env.svc, "msi");
  ASSERT_FALSE(other.error);
  EXPECT_EQ(other.result->Steps, Steps{"install type=msi"});
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\Tools\\Msi\\app\\readme.txt"), "hello");

  // Copy failure: the job goes back to "done", no steps.
  ASSERT_TRUE(platform::RemoveAll("D:\\Tarvex\\Tools\\Setup"));
  env.drives.Write("D:\\Tarvex\\Tools\\Setup", "a file where the folder belongs");
  in.Job("setup", std::string(kCache) + "\\setup.exe");
  auto failed = installComponent(*env.svc, "setup");
  ASSERT_TRUE(failed.error);
  EXPECT_FALSE(failed.result->OK);
  EXPECT_TRUE(failed.result->Steps.empty());
  EXPECT_EQ(env.Job("setup")->Message, "安装失败");
}

// Each target climbs out of the root. "..\TarvexOther" shares the root's name as a prefix, so a
// bare string-prefix check would let it through. "..\TARVEX\x" differs from the root only by case.
// Each is refused before any job change or write.
TEST_F(ComponentInstall, RefusesTargetOutsideInstallRoot) {
  for (const char* target : {"../../Windows", "..", "..\\TarvexOther", "a/../../../x", "..\\TARVEX\\x"}) {
    manifest::Component evil = MakeComponent("evil", "https://x/e.zip", target);
    env.SetCatalogue({evil});
    in.Job("evil", in.Package("evil", "evil-1.0.zip"));
    auto out = installComponent(*env.svc, "evil");
    EXPECT_FALSE(out.result) << target;
    ASSERT_TRUE(out.error) << target;
    EXPECT_TRUE(out.error->text().starts_with("安装目录不在安装根目录内，已拒绝：")) << out.error->text();
  }
  EXPECT_FALSE(platform::Exists("D:\\Windows"));
  EXPECT_FALSE(platform::Exists("D:\\TarvexOther"));
#ifndef _WIN32
  EXPECT_FALSE(platform::Exists("D:\\TARVEX"));  // another folder on a case-sensitive host
#endif
  // The refusal happens before the job is touched, so it is still the "done" job put in the loop.
  EXPECT_EQ(env.Job("evil")->Status, JobStatus::Done);  // unchanged

  // The install root itself and folders below it are fine.
  for (const char* target : {".", "a/../b"}) {
    env.SetCatalogue({MakeComponent("root", "https://x/r.zip", target)});
    in.Job("root", in.Package("root", "root-1.0.zip"));
    auto ok = installComponent(*env.svc, "root");
    EXPECT_FALSE(ok.error) << target << ": " << ok.error->text();
  }
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\b\\app\\readme.txt"), "hello");
  // The "." target extracts straight into the root, so the package's app folder lands at
  // D:\Tarvex\app.
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\app\\readme.txt"), "hello");
}

// The target's text stays inside the root, but its first folder is a link to D:\Outside. Every
// install type (default, copy, other) is refused with ErrorKind::Escape, and the message names the
// path as written.
TEST_F(ComponentInstall, RefusesTargetReachedThroughALink) {
  env.drives.Mkdir("D:\\Outside");
  env.drives.Mkdir("D:\\Tarvex");
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink("D:\\Outside", "D:\\Tarvex\\linkdir"));
  for (const char* type : {"", "manual_link", "msi"}) {
    SCOPED_TRACE(type);
    manifest::Component evil = MakeComponent("evil", "https://x/e.zip", "linkdir\\prod");
    evil.Install.Type = type;
    env.SetCatalogue({evil});
    in.Job("evil", in.Package("evil", "evil-1.0.zip"));
    auto out = installComponent(*env.svc, "evil");
    EXPECT_FALSE(out.result);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->text(), "安装目录不在安装根目录内，已拒绝：D:\\Tarvex\\linkdir\\prod");
    EXPECT_EQ(out.error->kind(), tx::ErrorKind::Escape);
    EXPECT_FALSE(platform::Exists("D:\\Outside\\prod"));
  }
}

// A component counts as a plugin when its category is "plugin", whatever its install type. The
// IDEA checks run in this order: with no idea_dev job, IDEA is reported missing from the install
// folder. With a pending idea_dev job, the user is asked to install it first. With a skipped job
// the guard passes, but the plugin folder still needs an IDEA under the root. None of these
// attempts reports progress.
TEST_F(ComponentInstall, PluginNeedsIdea) {
  manifest::Component plugin = MakeComponent("lint", "https://x/lint.zip");
  plugin.Category = "plugin";
  plugin.Install.Type = "unzip";
  manifest::Component byID = MakeComponent("android_dev_plugin", "https://x/a.zip");
  env.SetCatalogue({plugin, byID, MakeComponent("idea_dev", "https://x/idea.zip", "IDEA")});
  in.Job("lint", in.Package("lint", "lint-1.0.zip", {{"lint/lib/lint.jar", "jar"}}));

  EXPECT_EQ(installComponent(*env.svc, "lint").error->text(),
            "安装目录下未找到 IDEA，请先安装「IDEA 开发环境」或选择正确的安装目录");
  // Only the status matters to the guard, so the package path is left empty.
  in.Job("idea_dev", "", "pending");
  EXPECT_EQ(installComponent(*env.svc, "lint").error->text(),
            "请先安装「IDEA 开发环境」，或确认安装目录下已有可用的 IDEA");
  // A skipped IDEA passes the guard, but the plugin folder still needs an IDEA.
  in.Job("idea_dev", "", "skipped");
  EXPECT_TRUE(installComponent(*env.svc, "lint").error->text().starts_with("未找到 IDEA 安装目录"));
  EXPECT_TRUE(Trail(*env.rt, "lint").empty());

  // With idea64.exe and product-info.json present, the plugin folder is the user's JetBrains data
  // folder named by dataDirectoryName, followed by "plugins".
  env.drives.Write("D:\\Tarvex\\IDEA\\bin\\idea64.exe", "");
  env.drives.Write("D:\\Tarvex\\IDEA\\product-info.json", R"({"dataDirectoryName":"IntelliJIdea2024.1"})");
  const std::string pluginDir = "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2024.1\\plugins";
  auto out = installComponent(*env.svc, "lint");
  ASSERT_FALSE(out.error) << out.error->text();
  EXPECT_EQ(out.result->TargetDir, pluginDir);
  // The last step gives the manual route through IDEA's settings and names the cached zip.
  EXPECT_EQ(out.result->Steps,
            (Steps{"解压插件到 " + pluginDir, "解压完成；重启 IDEA 后即可在「设置 → 插件」中看到",
                   "也可手动安装：IDEA → 设置 → 插件 → 齿轮 → 从磁盘安装插件，选择安装包：" + std::string(kCache) +
                       "\\lint-1.0.zip"}));
  EXPECT_EQ(out.result->Message, "插件已解压到 IDEA 用户插件目录；也可在设置中「从磁盘安装插件」选择 zip 安装");
  EXPECT_EQ(env.drives.Read(pluginDir + "\\lint\\lib\\lint.jar"), "jar");
  // A plugin install writes no version stamp and nothing under the install root.
  EXPECT_FALSE(platform::Exists(pluginDir + "\\.tx_installed_version"));
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\lint"));
  const auto job = env.Job("lint");
  EXPECT_EQ(job->Status, JobStatus::Installed);
  EXPECT_EQ(job->Message, "已安装到 IDEA 用户插件目录");
  EXPECT_EQ(job->TargetDir, pluginDir);

  // "android_dev_plugin" is a plugin by its id alone.
  in.Job("android_dev_plugin", in.Package("android_dev_plugin", "a.zip"));
  auto byId = installComponent(*env.svc, "android_dev_plugin");
  ASSERT_FALSE(byId.error);
  EXPECT_EQ(byId.result->TargetDir, pluginDir);
}

TEST_F(ComponentInstall, DiskImageIntoEveryFolder) {
  // The image component has no target folder. Its destinations come from remembered folders and
  // from the iOS center's folder in the catalogue.
  manifest::Component img = MakeComponent("ios_dev_image", "https://x/ddi.zip", "", "16.0");
  img.MD5 = "abc";
  env.SetCatalogue({MakeComponent("ios_center", "https://x/c.zip", "IosCenter"), img});
  env.drives.Mkdir("D:\\Tarvex\\IosCenter\\bridgebin\\config\\DeveloperDiskImage");
  env.drives.Mkdir("D:\\Tarvex\\Spare\\DeveloperDiskImage");
  // RememberDeveloperDiskImageDir needs an existing folder, so it runs after the Mkdir above. The
  // remembered folder ends up first in the order: it is TargetDir and the first step.
  ASSERT_TRUE(env.svc->RememberDeveloperDiskImageDir("D:\\Tarvex\\Spare\\DeveloperDiskImage"));
  const std::string zip = in.Package("ios_dev_image", "ios_dev_image-16.0.zip", {{"16.0/DeveloperDiskImage.dmg", "dmg"}});
  in.Job("ios_dev_image", zip);

  auto out = installComponent(*env.svc, "ios_dev_image");
  ASSERT_FALSE(out.error) << out.error->text();
  const std::string a = "D:\\Tarvex\\Spare\\DeveloperDiskImage";
  const std::string b = "D:\\Tarvex\\IosCenter\\bridgebin\\config\\DeveloperDiskImage";
  EXPECT_EQ(out.result->TargetDir, a);
  // Extraction steps for both folders come first, then one summary, then one cache step per
  // folder.
  EXPECT_EQ(out.result->Steps, (Steps{"解压开发者镜像到 " + a, "解压开发者镜像到 " + b,
                                      "解压完成（已写入已安装的 iOS 中控 DeveloperDiskImage）",
                                      "已写入一键配置镜像缓存: " + a, "已写入一键配置镜像缓存: " + b}));
  EXPECT_EQ(out.result->Message, "开发者镜像已解压到中控 DeveloperDiskImage 目录");
  for (const auto& dir : {a, b}) {
    EXPECT_EQ(env.drives.Read(dir + "\\16.0\\DeveloperDiskImage.dmg"), "dmg");
    EXPECT_EQ(env.drives.Read(dir + "\\.tx_installed_version"), "16.0\n");
    // Each folder also gets a one-setup stamp that records id, version and the catalogue's MD5.
    EXPECT_EQ(env.drives.Read(dir + "\\.tx_onesetup_stamp"), R"({"id":"ios_dev_image","version":"16.0","md5":"abc"})");
  }
  // The package is also copied into the center's cache under <id>\<version>.
  EXPECT_TRUE(platform::FileExists("D:\\Tarvex\\IosCenter\\cache\\ios_dev_image\\16.0\\ios_dev_image-16.0.zip"));
  EXPECT_EQ(env.Job("ios_dev_image")->Message, "已安装到 DeveloperDiskImage");
  EXPECT_EQ(env.Job("ios_dev_image")->TargetDir, a);

  // Progress: the first folder covers 0..50 %, the second 50..100 %.
  std::vector<double> percents;
  for (const auto& p : env.rt->Progress("ios_dev_image")) {
    if (p["status"] == "installing") percents.push_back(p["percent"].get<double>());
  }
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_NE(std::find(percents.begin(), percents.end(), 50.0), percents.end());
  EXPECT_EQ(percents.back(), 100.0);
  EXPECT_NE(AllLogText().find("ios_dev_image installed -> [" + a + " " + b + "]"), std::string::npos) << AllLogText();
}

// The remembered folders here lie outside D:\Tarvex and are still used. The file at b\16.0 blocks
// the second extraction. The first folder keeps its extracted file but gets no version stamp, and
// the job returns to "done".
TEST_F(ComponentInstall, DiskImageFailsInSecondFolder) {
  env.SetCatalogue({MakeComponent("ios_dev_image", "https://x/ddi.zip")});
  const std::string a = "D:\\A\\DeveloperDiskImage", b = "D:\\B\\DeveloperDiskImage";
  env.drives.Mkdir(a);
  env.drives.Write(b + "\\16.0", "a file where the image folder belongs");
  ASSERT_TRUE(env.svc->RememberDeveloperDiskImageDir(a));
  ASSERT_TRUE(env.svc->RememberDeveloperDiskImageDir(b));
  in.Job("ios_dev_image", in.Package("ios_dev_image", "d.zip", {{"16.0/x.dmg", "dmg"}}));

  auto out = installComponent(*env.svc, "ios_dev_image");
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.result->Steps, (Steps{"解压开发者镜像到 " + a, "解压开发者镜像到 " + b}));
  EXPECT_EQ(env.drives.Read(a + "\\16.0\\x.dmg"), "dmg");
  EXPECT_EQ(env.Job("ios_dev_image")->Status, JobStatus::Done);
  EXPECT_EQ(env.Job("ios_dev_image")->Message, "安装失败");
  EXPECT_FALSE(platform::Exists(a + "\\.tx_installed_version"));

  // Without any folder at all the installation does not start.
  PipelineEnv bare;
  bare.SetCatalogue({MakeComponent("ios_dev_image", "https://x/ddi.zip")});
  Installable bareIn{bare};
  bareIn.Job("ios_dev_image", bareIn.Package("ios_dev_image", "d.zip"));
  auto none = installComponent(*bare.svc, "ios_dev_image");
  EXPECT_FALSE(none.result);
  EXPECT_TRUE(none.error->text().starts_with("未找到 DeveloperDiskImage。"));
}

// A link planted inside a destination never carries a written file outside it: the copy,
// the plugin and the disk image each refuse the path that meets the link.
TEST_F(ComponentInstall, NothingWrittenThroughALinkInTheDestination) {
  // ASSERT macros only work in functions that return void, so the link creation is wrapped in a
  // void lambda.
  auto link = [&](const std::string& target, const std::string& at) {
    ASSERT_NO_FATAL_FAILURE(txtest::MakeLink(target, at));
  };
  env.drives.Write("D:\\Outside\\victim.exe", "precious");
  env.drives.Mkdir("D:\\Outside\\lintdir");
  env.drives.Mkdir("D:\\Outside\\ddi");

  manifest::Component setup = MakeComponent("setup", "https://x/setup.exe", "Tools/Setup", "");
  setup.Install.Type = "manual_link";
  manifest::Component plugin = MakeComponent("lint", "https://x/lint.zip");
  plugin.Category = "plugin";
  manifest::Component img = MakeComponent("ios_dev_image", "https://x/ddi.zip", "", "16.0");
  env.SetCatalogue({setup, plugin, img, MakeComponent("idea_dev", "https://x/idea.zip", "IDEA")});

  // The copy: its file name in the destination is a link to a file elsewhere.
  env.drives.Write(std::string(kCache) + "\\setup.exe", "MZ binary");
  env.drives.Mkdir("D:\\Tarvex\\Tools\\Setup");
  // The copy's destination file name is itself a link to a file outside. The copy is refused with
  // an Escape error, and the outside file keeps its content.
  link("D:\\Outside\\victim.exe", "D:\\Tarvex\\Tools\\Setup\\setup.exe");
  in.Job("setup", std::string(kCache) + "\\setup.exe");
  auto copied = installComponent(*env.svc, "setup");
  ASSERT_TRUE(copied.error);
  EXPECT_EQ(copied.error->text(), "illegal path in copy: \"setup.exe\"");
  EXPECT_EQ(copied.error->kind(), tx::ErrorKind::Escape);
  ASSERT_TRUE(copied.result);
  EXPECT_FALSE(copied.result->OK);
  EXPECT_EQ(env.drives.Read("D:\\Outside\\victim.exe"), "precious");

  // The plugin: a folder of the package is a link in IDEA's plugin folder.
  env.drives.Write("D:\\Tarvex\\IDEA\\bin\\idea64.exe", "");
  env.drives.Write("D:\\Tarvex\\IDEA\\product-info.json", R"({"dataDirectoryName":"IntelliJIdea2024.1"})");
  const std::string pluginDir = "C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea2024.1\\plugins";
  env.drives.Mkdir(pluginDir);
  // The package's top folder "lint" already exists in the plugin folder as a link to an outside
  // folder, so extraction refuses the path and writes nothing through it.
  link("D:\\Outside\\lintdir", pluginDir + "\\lint");
  in.Job("lint", in.Package("lint", "lint-1.0.zip", {{"lint/lib/lint.jar", "jar"}}));
  auto plugged = installComponent(*env.svc, "lint");
  ASSERT_TRUE(plugged.error);
  EXPECT_TRUE(plugged.error->text().starts_with("illegal path in zip: ")) << plugged.error->text();
  EXPECT_FALSE(platform::Exists("D:\\Outside\\lintdir\\lib"));

  // The disk image: a version folder in a DeveloperDiskImage folder is a link.
  const std::string ddi = "D:\\Tarvex\\Spare\\DeveloperDiskImage";
  env.drives.Mkdir(ddi);
  ASSERT_TRUE(env.svc->RememberDeveloperDiskImageDir(ddi));
  // The image's version folder is a link, so the same zip-path refusal applies per
  // DeveloperDiskImage folder.
  link("D:\\Outside\\ddi", ddi + "\\16.0");
  in.Job("ios_dev_image", in.Package("ios_dev_image", "ios_dev_image-16.0.zip", {{"16.0/DeveloperDiskImage.dmg", "dmg"}}));
  auto imaged = installComponent(*env.svc, "ios_dev_image");
  ASSERT_TRUE(imaged.error);
  EXPECT_TRUE(imaged.error->text().starts_with("illegal path in zip: ")) << imaged.error->text();
  EXPECT_FALSE(platform::Exists("D:\\Outside\\ddi\\DeveloperDiskImage.dmg"));
}

// The iOS center's folder comes from the catalogue: a DeveloperDiskImage folder found or
// proposed there is neither created nor written when it lies outside the root.
TEST_F(ComponentInstall, DiskImageFoldersFromTheCatalogueStayInsideTheRoot) {
  // The center's catalogue folder "..\Outside\Center" resolves outside the root. Its
  // config\DeveloperDiskImage folder is refused with the full path and is never created, even
  // though its parent exists.
  env.drives.Mkdir("D:\\Outside\\Center\\config");
  env.SetCatalogue({MakeComponent("ios_dev_image", "https://x/ddi.zip", "", "16.0"),
                    MakeComponent("ios_center", "https://x/c.zip", "..\\Outside\\Center")});
  in.Job("ios_dev_image", in.Package("ios_dev_image", "d.zip", {{"16.0/x.dmg", "dmg"}}));
  auto out = installComponent(*env.svc, "ios_dev_image");
  EXPECT_FALSE(out.result);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->text(), "安装目录不在安装根目录内，已拒绝：D:\\Outside\\Center\\config\\DeveloperDiskImage");
  EXPECT_FALSE(platform::Exists("D:\\Outside\\Center\\config\\DeveloperDiskImage"));
}

// Seeding needs a center home with IosCenter.exe. Without one, the install gives only the ordinary
// extraction steps.
TEST_F(ComponentInstall, SignedIpaSeedsEveryCenter) {
  manifest::Component ipa = MakeComponent("tj-signed-ipa", "https://x/ipa.zip", "TJ", "3.1");
  env.SetCatalogue({MakeComponent("ios_center", "https://x/c.zip", "IosCenter"), ipa});
  in.Job("tj-signed-ipa", in.Package("tj-signed-ipa", "tj-signed-ipa-3.1.zip", {{"Signed.ipa", "ipa"}}));

  // No iOS center: the steps of an ordinary extraction only.
  auto alone = installComponent(*env.svc, "tj-signed-ipa");
  ASSERT_FALSE(alone.error);
  EXPECT_EQ(alone.result->Steps, (Steps{"解压到 D:\\Tarvex\\TJ", "解压完成"}));

  env.drives.Write("D:\\Tarvex\\IosCenter\\IosCenter.exe", "");
  // The first install moved the job past "done", so the job is put again before the next attempt.
  in.Job("tj-signed-ipa", std::string(kCache) + "\\tj-signed-ipa-3.1.zip");
  auto seeded = installComponent(*env.svc, "tj-signed-ipa");
  ASSERT_FALSE(seeded.error);
  // The cache folder uses the id with its hyphens turned into underscores, followed by the version
  // and "extract".
  EXPECT_EQ(seeded.result->Steps.back(), "已写入一键配置 IPA 缓存（1 个中控）");
  EXPECT_EQ(env.drives.Read("D:\\Tarvex\\IosCenter\\cache\\tj_signed_ipa\\3.1\\extract\\Signed.ipa"), "ipa");

  // A center home that cannot take the cache: logged, and the installation still succeeds.
  ASSERT_TRUE(platform::RemoveAll("D:\\Tarvex\\IosCenter\\cache"));
  // A file in place of the cache folder makes seeding fail. The failure is only logged: the
  // install still reports OK, and the seeding step is missing from the steps.
  env.drives.Write("D:\\Tarvex\\IosCenter\\cache", "a file where the cache folder belongs");
  in.Job("tj-signed-ipa", std::string(kCache) + "\\tj-signed-ipa-3.1.zip");
  auto blocked = installComponent(*env.svc, "tj-signed-ipa");
  ASSERT_FALSE(blocked.error);
  EXPECT_TRUE(blocked.result->OK);
  EXPECT_EQ(blocked.result->Steps, (Steps{"解压到 D:\\Tarvex\\TJ", "解压完成"}));
  EXPECT_NE(AllLogText().find("[ERROR] seed onesetup ipa cache: mkdir D:\\Tarvex\\IosCenter\\cache"), std::string::npos)
      << AllLogText();
}

}  // namespace
}  // namespace service::testing
