/*
 * Checks the app operations against the fixture's recording runtime. AppInfo is expected to return
 * nine entries built from the test settings. The window, tray and quit calls should reach the host
 * in the order they were made, and the close prompt should go out as a page event. With the host
 * reporting no window, or with no runtime attached at all, the calls must return without effect.
 */
#include <gtest/gtest.h>

#include "service/testing/service_fixture.h"

namespace service {
namespace {

using AppOpsTest = testing::ServiceTest;

TEST_F(AppOpsTest, AppInfoHasNineKeys) {
  auto info = svc->AppInfo();
  EXPECT_EQ(info.size(), 9u);
  EXPECT_EQ(info["name"], "Tarvex 启动器（用户版）");
  EXPECT_EQ(info["description"], "用户版：一键下载、升级并启动群控软件");
  EXPECT_EQ(info["version"], "1.1.1");
  EXPECT_EQ(info["manifest_from"], "内置样例");
  // No install root is set by the fixture, so the atomic text's empty default comes back.
  EXPECT_EQ(info["install_root"], "");
  EXPECT_EQ(info["docs_base"], "https://docs.test.example/");
  EXPECT_EQ(info["manifest_url"], "http://127.0.0.1:9/manifest.json");
  EXPECT_EQ(info["os"], "windows");
  EXPECT_EQ(info["arch"], "amd64");
}

TEST_F(AppOpsTest, WindowOperationsReachTheHost) {
  svc->MinimizeWindow();
  svc->ToggleMaximizeWindow();
  EXPECT_TRUE(svc->IsWindowMaximized());
  svc->ShowWindow();
  svc->HideToTray();
  // The quit flag stays false through every window call and turns true only with `QuitApp`.
  EXPECT_FALSE(quit->load());
  svc->QuitApp();
  EXPECT_TRUE(quit->load());
  EXPECT_EQ(runtime->Calls(), (std::vector<std::string>{"MinimizeWindow", "ToggleMaximizeWindow", "ShowWindow",
                                                        "HideWindow", "Quit"}));
  svc->RequestClosePrompt();
  auto ev = runtime->Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "app:close-request");
  EXPECT_EQ(ev[0].payload, "close");
}

TEST_F(AppOpsTest, NothingHappensWithoutWindow) {
  runtime->hasWindow = false;
  svc->MinimizeWindow();
  svc->ShowWindow();
  svc->HideToTray();
  EXPECT_FALSE(svc->IsWindowMaximized());
  EXPECT_TRUE(runtime->Calls().empty());
  // `bare` never has a runtime attached, so `app_` is null. Each call must return quietly, and
  // `QuitApp` must cope with having no quit flag.
  DownloaderService bare(testing::TestSettings());
  bare.MinimizeWindow();
  bare.QuitApp();
  bare.RequestClosePrompt();
  EXPECT_FALSE(bare.IsWindowMaximized());
}

}  // namespace
}  // namespace service
