/*
 * Exercises the install-root operations on the fixture's temporary drives and fake runtime. A set
 * root creates its folder, is saved to prefs and opens a log under it. Rejected or uncreatable
 * roots leave the stored root and the disk unchanged, and validation never creates anything. The
 * default root follows which drives exist. The folder dialog's start folder, cancel and rejection
 * paths are covered, and the last test uses a service with no runtime attached.
 */
#include <regex>

#include <gtest/gtest.h>

#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "service/testing/service_fixture.h"
#include "winpath/winpath.h"

namespace service {
namespace {

using InstallRootTest = testing::ServiceTest;

TEST_F(InstallRootTest, SetCreatesSavesAndOpensLog) {
  // Spaces and forward slashes are accepted; the stored root is the trimmed, cleaned form.
  ASSERT_TRUE(svc->SetInstallRoot(" D:/Tarvex/ "));
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  EXPECT_TRUE(platform::IsDir("D:\\Tarvex"));
  // Prefs are written to the fixture's roaming folder, not under the root, with the root's
  // backslashes escaped as JSON.
  EXPECT_EQ(drives.Read("C:\\Users\\tester\\AppData\\Roaming\\Tarvex\\tx_startup\\prefs.json"),
            "{\n  \"install_root\": \"D:\\\\Tarvex\"\n}");
  // The log folder is Downloader\logs under the new root and holds exactly one file after one set.
  EXPECT_EQ(svc->GetLogDir(), "D:\\Tarvex\\Downloader\\logs");
  auto logs = platform::ReadDir(svc->GetLogDir());
  ASSERT_TRUE(logs);
  ASSERT_EQ(logs->size(), 1u);
  const std::string text = drives.Read(svc->GetLogDir() + "\\" + (*logs)[0].name);
  EXPECT_NE(text.find("[INFO] log started: D:\\Tarvex\\Downloader\\logs\\"), std::string::npos) << text;
  EXPECT_NE(text.find("[INFO] install root = D:\\Tarvex\n"), std::string::npos) << text;
  EXPECT_EQ(svc->AppInfo()["install_root"], "D:\\Tarvex");
}

TEST_F(InstallRootTest, RejectionsChangeNothing) {
  ASSERT_TRUE(svc->SetInstallRoot("D:\\Tarvex"));
  // Refused by validation before any mkdir, so neither the stored root nor the disk changes.
  auto r = svc->SetInstallRoot("D:\\My Apps");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）");
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  EXPECT_FALSE(platform::Exists("D:\\My Apps"));
}

// A drive-relative root climbs out of its drive folder: refused, nothing created.
TEST_F(InstallRootTest, RootThatIsNotAbsoluteIsRefused) {
  ASSERT_TRUE(svc->SetInstallRoot("D:\\Tarvex"));
  const std::string want = "安装目录必须是带盘符的完整路径，请改用英文路径（如 D:\\Tarvex）";
  // A drive-relative climb, a drive-relative name and a bare name. Each must be refused with the
  // same text by both SetInstallRoot and ValidateInstallRoot.
  for (const char* root : {"D:..\\..\\escroot", "D:x", "abc"}) {
    SCOPED_TRACE(root);
    auto r = svc->SetInstallRoot(root);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), want);
    EXPECT_EQ(svc->ValidateInstallRoot(root)["message"], want);
    EXPECT_EQ(svc->ValidateInstallRoot(root)["ok"], false);
  }
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  // Neither the climbed-to escroot nor a D:\x read from "D:x" may exist afterwards.
  EXPECT_FALSE(platform::Exists(winpath::FromSlash(drives.root()) + "\\escroot"));
  EXPECT_FALSE(platform::Exists("D:\\x"));
}

TEST_F(InstallRootTest, UncreatableRootKeepsOldOne) {
  ASSERT_TRUE(svc->SetInstallRoot("D:\\Tarvex"));
  // A file standing where a parent folder should be makes MkdirAll fail. The message wraps the
  // platform's mkdir text between the fixed prefix and suffix.
  drives.Write("D:\\file", "x");
  auto r = svc->SetInstallRoot("D:\\file\\sub");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("无法创建安装目录：mkdir D:\\file: not a directory")) << r.error().text();
  EXPECT_TRUE(r.error().text().ends_with("（请换有权限的英文路径，如 D:\\Tarvex）"));
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Tarvex");
  // A missing drive is a failure too, never created.
  EXPECT_FALSE(svc->SetInstallRoot("Q:\\Tarvex"));
  EXPECT_FALSE(platform::DriveExists('Q'));
}

TEST_F(InstallRootTest, ValidateNeverCreates) {
  // The cleaned path is returned and reported usable, even though D:\New does not exist.
  auto ok = svc->ValidateInstallRoot(" D:/New/Root ");
  EXPECT_EQ(ok, (nlohmann::json{{"ok", true},
                                {"message", "路径可用（仅英文、数字、下划线、短横线与点）"},
                                {"path", "D:\\New\\Root"}}));
  EXPECT_FALSE(platform::Exists("D:\\New"));
  // An invalid path still comes back cleaned, next to "ok" false.
  auto bad = svc->ValidateInstallRoot("D:\\a&b");
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["message"], "安装目录不能包含特殊字符 \"&\"，仅允许字母、数字、下划线、短横线与点");
  EXPECT_EQ(bad["path"], "D:\\a&b");
}

TEST_F(InstallRootTest, DefaultRootProbesDrives) {
  // The fixture provides D:, so the first probe gives D:\Tarvex.
  EXPECT_EQ(*svc->DefaultInstallRoot(), "D:\\Tarvex");
#ifdef _WIN32
  GTEST_SKIP() << "the drive letters are the system's: a test cannot take D: away or add F: and Z:";
#endif
  // Outside Windows each drive is a folder under drives.drives(). Removing d leaves no drive from
  // D: to Z:, so the fallback D:\Tarvex is returned.
  ASSERT_TRUE(platform::RemoveAll(drives.drives() + "/d"));
  EXPECT_EQ(*svc->DefaultInstallRoot(), "D:\\Tarvex");  // only C: left
  ASSERT_TRUE(platform::Mkdir(drives.drives() + "/f"));
  ASSERT_TRUE(platform::Mkdir(drives.drives() + "/z"));
  // With F: and Z: both present, the first in D-to-Z order wins.
  EXPECT_EQ(*svc->DefaultInstallRoot(), "F:\\Tarvex");
}

TEST_F(InstallRootTest, SelectDirectoryStartsAtExistingFolder) {
  drives.Mkdir("D:\\Tarvex");
  // The fake dialog returns this answer next, and it is trimmed and cleaned before being set.
  runtime->QueueDialogAnswer("D:/Chosen/");
  // D:\Tarvex\x\y does not exist, so the dialog starts at its nearest existing ancestor,
  // D:\Tarvex.
  auto r = svc->SelectInstallDirectory("D:\\Tarvex\\x\\y");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, "D:\\Chosen");
  const DialogOptions opts = runtime->LastDialog();
  EXPECT_EQ(opts.title, "选择安装目录");
  EXPECT_EQ(opts.defaultDirectory, "D:\\Tarvex");
  EXPECT_TRUE(opts.canCreateDirectories);
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Chosen");

  // Cancel: empty path, nothing changes.
  auto c = svc->SelectInstallDirectory("");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, "");
  // With an empty argument the start falls back to the stored root, now D:\Chosen.
  EXPECT_EQ(runtime->LastDialog().defaultDirectory, "D:\\Chosen");
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Chosen");

  // A rejected answer comes back as the error, with no path.
  runtime->QueueDialogAnswer("D:\\中文");
  // The non-ASCII answer fails validation in SetInstallRoot, so the call fails and the root stays.
  auto bad = svc->SelectInstallDirectory("");
  ASSERT_FALSE(bad);
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Chosen");
}

TEST(InstallRootNoApp, SelectNeedsApplication) {
  // attachRuntime is never called, so app_ is null and the call fails before any dialog.
  txtest::TempDrives t;
  DownloaderService s(testing::TestSettings());
  auto r = s.SelectInstallDirectory("");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "应用未就绪");
}

}  // namespace
}  // namespace service
