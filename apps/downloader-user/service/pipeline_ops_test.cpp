// The pipeline's smaller bound operations: disk-image folders, path preview and the
// component folder, called through the dispatch table as the page calls them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "installroot/default_root.h"
#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "service/dispatch.h"
#include "service/testing/pipeline_env.h"
#include "winpath/winpath.h"

namespace service::testing {
namespace {

using Paths = std::vector<std::string>;
using nlohmann::json;

// Calls a bound operation by name through the dispatch table, the same way the page does, so
// argument decoding is tested along with the method. args defaults to an empty JSON array for
// operations that take no arguments.
CallResult Op(PipelineEnv& env, const char* name, json args = json::array()) { return Call(*env.svc, name, args); }

TEST(DiskImageOps, Remember) {
  PipelineEnv env;
  // A blank path is refused before any disk check.
  EXPECT_EQ(Op(env, "RememberDeveloperDiskImageDir", {"  "}).error, "路径为空");
  // The refusal shows the path in cleaned Windows form: D:/none/./x becomes D:\none\x.
  EXPECT_EQ(Op(env, "RememberDeveloperDiskImageDir", {"D:/none/./x"}).error, "目录不存在：D:\\none\\x");
  env.drives.Mkdir("D:\\Img\\DeveloperDiskImage");
  env.drives.Mkdir("D:\\img\\developerdiskimage");
  env.drives.Mkdir("D:\\AnyName");
  // The second entry differs from the first only by surrounding blanks and a trailing backslash.
  // The third differs only by letter case. All four calls must succeed.
  for (const char* p : {"D:\\Img\\DeveloperDiskImage", " D:\\Img\\DeveloperDiskImage\\ ", "D:\\img\\developerdiskimage",
                        "D:\\AnyName"}) {
    EXPECT_EQ(Op(env, "RememberDeveloperDiskImageDir", {p}).kind, CallResult::Kind::Ok) << p;
  }
  // Four calls leave three entries in order of first acceptance. The trimmed and cleaned duplicate
  // is not added again, but the case variant is kept as its own folder.
  EXPECT_EQ(ServiceAccess::chosenDiskImageDirs(*env.svc), (Paths{"D:\\Img\\DeveloperDiskImage", "D:\\img\\developerdiskimage", "D:\\AnyName"}));
}

TEST(DiskImageOps, SelectInDialog) {
  PipelineEnv env;
  env.drives.Mkdir("D:\\Tarvex\\Center\\config\\DeveloperDiskImage");
  env.drives.Mkdir("D:\\Tarvex\\lower\\developerdiskimage");
  env.drives.Mkdir("D:\\Tarvex\\Unrelated");

  // Cancelled: empty text, nothing remembered.
  auto cancelled = Op(env, "SelectDeveloperDiskImageDirectory");
  EXPECT_EQ(cancelled.result, "");
  // LastDialog keeps the options of the most recent dialog, so they can be checked after the
  // cancelled call. The dialog opens at the install root, allows new folders and sets no file
  // filters.
  const DialogOptions opts = env.rt->LastDialog();
  EXPECT_EQ(opts.title, "选择 DeveloperDiskImage 文件夹");
  EXPECT_EQ(opts.defaultDirectory, "D:\\Tarvex");
  EXPECT_TRUE(opts.canCreateDirectories);
  EXPECT_TRUE(opts.filters.empty());

  // A folder that is neither named DeveloperDiskImage nor holds one is refused, and nothing is
  // remembered.
  env.rt->QueueDialogAnswer("D:\\Tarvex\\Unrelated");
  EXPECT_EQ(Op(env, "SelectDeveloperDiskImageDirectory").error,
            "请选择名为 DeveloperDiskImage 的文件夹（或包含该文件夹的上级目录）");
  EXPECT_TRUE(ServiceAccess::chosenDiskImageDirs(*env.svc).empty());

  env.rt->QueueDialogAnswer("D:\\Tarvex\\Center\\config\\");  // the parent of the folder
  // Choosing the parent resolves to its DeveloperDiskImage child, and the trailing backslash does
  // not reach the result.
  EXPECT_EQ(Op(env, "SelectDeveloperDiskImageDirectory").result, "D:\\Tarvex\\Center\\config\\DeveloperDiskImage");
  env.rt->QueueDialogAnswer("D:/Tarvex/lower/developerdiskimage");  // any letter case here
  // A slash-form answer comes back in backslash form, with the folder's own letter case.
  EXPECT_EQ(Op(env, "SelectDeveloperDiskImageDirectory").result, "D:\\Tarvex\\lower\\developerdiskimage");
  env.rt->QueueDialogAnswer("D:\\Tarvex\\Center\\config\\DeveloperDiskImage");
  // Choosing an already remembered folder succeeds but adds no second entry, so two folders
  // remain.
  EXPECT_EQ(Op(env, "SelectDeveloperDiskImageDirectory").kind, CallResult::Kind::Ok);
  EXPECT_EQ(ServiceAccess::chosenDiskImageDirs(*env.svc),
            (Paths{"D:\\Tarvex\\Center\\config\\DeveloperDiskImage", "D:\\Tarvex\\lower\\developerdiskimage"}));

  // Without an install root the dialog starts at the default root's nearest folder.
  env.SetRoot("");
  (void)Op(env, "SelectDeveloperDiskImageDirectory");
  // The expected start comes from the same installroot helpers, not from a fixed path, so it holds
  // whichever default folder exists on the host.
  EXPECT_EQ(env.rt->LastDialog().defaultDirectory, installroot::existingDirOrFallback(installroot::preferredWindowsInstallRoot()));

  // Called directly on a service built only from Settings, outside the pipeline environment. It
  // must fail with the not-ready error instead of opening a dialog.
  DownloaderService detached{Settings{}};
  EXPECT_EQ(detached.SelectDeveloperDiskImageDirectory().error().text(), "应用未就绪");
}

TEST(DiskImageOps, Locate) {
  PipelineEnv env;
  env.SetCatalogue({MakeComponent("ios_center", "", "Ios")});
  // When no folder matches under the root, the result is an error, not an empty list.
  EXPECT_EQ(Op(env, "LocateDeveloperDiskImageDirs").error, "安装目录下未找到名为 DeveloperDiskImage 的文件夹");
  env.drives.Mkdir("D:\\Tarvex\\Ios\\bridgebin");  // a center without the folder: nothing proposed
  EXPECT_EQ(Op(env, "LocateDeveloperDiskImageDirs").kind, CallResult::Kind::OpError);
  env.drives.Mkdir("D:\\Tarvex\\Ios\\bridgebin\\config\\DeveloperDiskImage");
  env.drives.Mkdir("D:\\Tarvex\\a\\b\\DeveloperDiskImage");
  // Both the center's bridgebin\config location and an unrelated nested folder are found, with the
  // center's folder listed first.
  EXPECT_EQ(Op(env, "LocateDeveloperDiskImageDirs").result,
            json({"D:\\Tarvex\\Ios\\bridgebin\\config\\DeveloperDiskImage", "D:\\Tarvex\\a\\b\\DeveloperDiskImage"}));
  env.SetRoot("");
  // With an empty install root, the call is refused before any search.
  EXPECT_EQ(Op(env, "LocateDeveloperDiskImageDirs").error, "请先设置安装目录");
}

TEST(PreviewInstallPaths, Cases) {
  PipelineEnv env;
  manifest::Component plugin = MakeComponent("lint", "", "Plugins/lint");
  plugin.Category = "plugin";
  manifest::Component notPlugin = MakeComponent("tool", "", "Tools/tool");
  // Only the exact lowercase category "plugin" counts as a plugin. "Plugin" with a capital
  // installs under the root like any other component.
  notPlugin.Category = "Plugin";
  manifest::Component bare = MakeComponent("bare", "");
  // With an empty target_dir, the preview is the root itself.
  bare.TargetDir = "";
  env.SetCatalogue({MakeComponent("android_center", "", "AndroidCenter"), MakeComponent("ios_center", "", "Phones/iOS"),
                    MakeComponent("ios_dev_image", "", "DDI"), plugin, notPlugin, bare});
  // Each case lists a root text, the requested ids and the expected paths in order. ios_dev_image
  // expands to two candidate folders under ios_center's target. An unknown id adds nothing. A
  // plugin maps to a per-user folder with a wildcard outside the root. D:/X/./ is cleaned to D:\X.
  // No ids give an empty array.
  struct Case {
    const char* root;
    Paths ids;
    Paths want;
  } cases[] = {
      {"D:\\X",
       {"android_center", "ios_dev_image"},
       {"D:\\X\\AndroidCenter", "D:\\X\\Phones\\iOS\\bridgebin\\config\\DeveloperDiskImage",
        "D:\\X\\Phones\\iOS\\config\\DeveloperDiskImage"}},
      {"D:\\X", {"missing", "tool"}, {"D:\\X\\Tools\\tool"}},
      {"D:\\X", {"lint"}, {"C:\\Users\\tester\\AppData\\Roaming\\JetBrains\\IntelliJIdea*\\plugins"}},
      {"D:/X/./", {"bare"}, {"D:\\X"}},
      {"D:\\X", {}, {}},
  };
  for (const auto& c : cases) {
    auto got = Op(env, "PreviewInstallPaths", {c.root, c.ids});
    ASSERT_EQ(got.kind, CallResult::Kind::Ok) << got.error;
    EXPECT_EQ(got.result, json(c.want)) << c.root;
  }
  // Previewing only computes paths: the root folder is not created.
  EXPECT_FALSE(platform::Exists("D:\\X"));
}

TEST(OpenComponentFolder, OpensTheJobFolder) {
  PipelineEnv env;
  // A fake xdg-open on PATH that records its argument.
  const std::string bin = winpath::FromSlash(env.drives.root()) + "\\bin";
  const std::string record = winpath::FromSlash(env.drives.root()) + "\\record";
  ASSERT_TRUE(platform::MkdirAll(bin));
  // The script writes to a .tmp file and then renames it, so the polling loop below never reads a
  // half-written argument.
  ASSERT_TRUE(platform::WriteFile(bin + "\\xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" +
                                                          *platform::HostPath(record) + ".tmp' && mv '" +
                                                          *platform::HostPath(record) + ".tmp' '" +
                                                          *platform::HostPath(record) + "'\n"));
  // The script must be executable to be started through PATH.
  ASSERT_TRUE(platform::Chmod(bin + "\\xdg-open", 0755));
  const auto savedPath = platform::Getenv("PATH");
  // PATH holds the fake's folder first, then the system folders, so sh and mv are still found. It
  // is restored at the end of the test.
  platform::Setenv("PATH", *platform::HostPath(bin) + ":/usr/bin:/bin");

  JobState job = MakeJob("app", "installed");
  // This folder does not exist yet, so opening the job must create it.
  job.TargetDir = "D:\\Tarvex\\Apps\\Gone";
  env.SetJobs({job, MakeJob("nodir", "done")});
  // An unknown id and a job whose TargetDir was not set both get the unknown-folder error.
  EXPECT_EQ(Op(env, "OpenComponentFolder", {"other"}).error, "目录未知");
  EXPECT_EQ(Op(env, "OpenComponentFolder", {"nodir"}).error, "目录未知");
  EXPECT_EQ(Op(env, "OpenComponentFolder", {"app"}).kind, CallResult::Kind::Ok);
  EXPECT_TRUE(platform::IsDir("D:\\Tarvex\\Apps\\Gone"));  // recreated empty
  std::optional<std::string> arg;
  // The opener runs on its own, so the test polls every 20 ms, at most 250 times, which is about 5
  // seconds, until the record file appears.
  for (int i = 0; i < 250 && !arg; ++i) {
    if (auto data = platform::ReadFile(record)) arg = *data;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The opener receives the host path, not the Windows form. If it never ran, the "(not started)"
  // fallback makes the failure readable.
  EXPECT_EQ(arg.value_or("(not started)"), env.drives.Host("D:\\Tarvex\\Apps\\Gone"));
  if (savedPath) platform::Setenv("PATH", *savedPath);
}

// A target_dir that climbs out of the root, straight or through a link, creates nothing.
TEST(OpenComponentFolder, CreatesNothingOutsideTheRoot) {
  PipelineEnv env;
  env.drives.Mkdir("D:\\Outside");
  env.drives.Mkdir("D:\\Tarvex");
  // linkdir lies inside the root by name but points to D:\Outside. A path through it must
  // therefore be judged by where it resolves.
  ASSERT_NO_FATAL_FAILURE(txtest::MakeLink("D:\\Outside", "D:\\Tarvex\\linkdir"));
  JobState evil = MakeJob("evil", "installed");
  // Joining four ".." segments to the root and cleaning the result climbs to D:\mk_evil_dir, which
  // is the path the refusal message shows.
  evil.TargetDir = winpath::Join({kRoot, "..\\..\\..\\..\\mk_evil_dir"});
  JobState linked = MakeJob("linked", "installed");
  linked.TargetDir = "D:\\Tarvex\\linkdir\\new";
  env.SetJobs({evil, linked});
  EXPECT_EQ(Op(env, "OpenComponentFolder", {"evil"}).error, "安装目录不在安装根目录内，已拒绝：D:\\mk_evil_dir");
  EXPECT_EQ(Op(env, "OpenComponentFolder", {"linked"}).error,
            "安装目录不在安装根目录内，已拒绝：D:\\Tarvex\\linkdir\\new");
  // The refusal comes before any folder is created, for both the climbing path and the path under
  // the link.
  EXPECT_FALSE(platform::Exists("D:\\mk_evil_dir"));
  EXPECT_FALSE(platform::Exists("D:\\Outside\\new"));

  // A folder the user chose is theirs to have recreated, wherever it is.
  env.drives.Mkdir("D:\\Chosen\\DeveloperDiskImage");
  // Remembering the folder is what allows it to be recreated outside the root after it is deleted
  // below.
  ASSERT_TRUE(env.svc->RememberDeveloperDiskImageDir("D:\\Chosen\\DeveloperDiskImage"));
  ASSERT_TRUE(platform::RemoveAll("D:\\Chosen"));
  JobState image = MakeJob("ios_dev_image", "installed");
  image.TargetDir = "D:\\Chosen\\DeveloperDiskImage";
  env.SetJobs({image});
  const auto savedPath = platform::Getenv("PATH");
  platform::Setenv("PATH", env.drives.Host("D:\\no-opener"));  // nothing is started
  (void)Op(env, "OpenComponentFolder", {"ios_dev_image"});
  if (savedPath) platform::Setenv("PATH", *savedPath);
  // The folder is recreated even though no opener could start, so creating it does not depend on
  // the open succeeding.
  EXPECT_TRUE(platform::IsDir("D:\\Chosen\\DeveloperDiskImage"));
}

}  // namespace
}  // namespace service::testing
