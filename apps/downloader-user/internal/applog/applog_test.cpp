/*
 * Tests the application log. They cover dropping lines before Init, the dated file name, the exact
 * line format, and keeping the old log when Init fails. Time formatting is checked under fixed TZ
 * settings. The fixture calls ResetForTest before and after each case, because the log state is
 * global and would otherwise carry over.
 */
#include "internal/applog/applog.h"

#include <ctime>
#include <regex>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace applog {
namespace {

class AppLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetForTest(); }
  void TearDown() override { ResetForTest(); }
  txtest::TempDrives t;
};

// Entry names of `dir`; empty when the folder cannot be read.
std::vector<std::string> LogFiles(const std::string& dir) {
  std::vector<std::string> out;
  if (auto l = platform::ReadDir(dir)) {
    for (const auto& e : *l) out.push_back(e.name);
  }
  return out;
}

TEST_F(AppLogTest, DroppedBeforeInit) {
  // Without an Init the line goes nowhere and Dir stays "".
  Infof("nothing {}", 1);
  EXPECT_EQ(Dir(), "");
}

TEST_F(AppLogTest, InitOpensDatedFileWithStartLine) {
  ASSERT_TRUE(Init("D:\\Tarvex"));
  EXPECT_EQ(Dir(), "D:\\Tarvex\\Downloader\\logs");
  auto files = LogFiles(Dir());
  ASSERT_EQ(files.size(), 1u);
  // Eight date digits, a dash, six time digits.
  EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(\d{8}-\d{6}\.log)"))) << files[0];
  Errorf("download {}: {}", "android_center", "boom");
  const std::string text = t.Read(Dir() + "\\" + files[0]);
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";
  // The whole file must be exactly two lines: Init's start line naming the file, then the error
  // line, each led by a timestamp.
  std::regex want("^" + time + R"( \[INFO\] log started: D:\\Tarvex\\Downloader\\logs\\\d{8}-\d{6}\.log\n)" + time +
                  R"( \[ERROR\] download android_center: boom\n$)");
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

TEST_F(AppLogTest, FailedInitKeepsPreviousLog) {
  ASSERT_TRUE(Init("D:\\Tarvex"));
  const std::string before = Dir();
  // A file at D:\Blocked makes the logs folder impossible, and the Q: drive does not exist; both
  // Inits must fail.
  t.Write("D:\\Blocked", "a file where a folder must go");
  EXPECT_FALSE(Init("D:\\Blocked"));
  EXPECT_FALSE(Init("Q:\\NoSuchDrive"));
  EXPECT_EQ(Dir(), before);
  Infof("still here");
  const auto files = LogFiles(before);
  ASSERT_EQ(files.size(), 1u);
  // The later line still goes to the first file.
  EXPECT_NE(t.Read(before + "\\" + files[0]).find("[INFO] still here\n"), std::string::npos);
}

TEST(AppLogFormat, TimesInUTC) {
  // The expected results rely on ToLocal following TZ once tzset has re-read it.
  platform::Setenv("TZ", "UTC0");
  tzset();
  const auto t = std::chrono::sys_days{std::chrono::year{2026} / 8 / 15} + std::chrono::hours{9} +
                 std::chrono::minutes{30} + std::chrono::seconds{5};
  EXPECT_EQ(RFC3339(t), "2026-08-15T09:30:05Z");
  EXPECT_EQ(FileStamp(t), "20260815-093005");
  platform::Setenv("TZ", "CST-8");
  tzset();
  // In POSIX TZ form "CST-8" is eight hours east of UTC, so 09:30:05 becomes 17:30:05 with
  // "+08:00".
  EXPECT_EQ(RFC3339(t), "2026-08-15T17:30:05+08:00");
  platform::Unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace applog
