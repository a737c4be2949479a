#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace platform {
namespace {

TEST(NoSpace, ByteCounts) {
  struct Case {
    uint64_t bytes;
    bool up;
    const char* want;
  };
  const Case cases[] = {
      {0, false, "0 B"},
      {1023, true, "1023 B"},
      {1024, false, "1 KB"},
      {300ull << 20, false, "300 MB"},
      {(12ull << 30) / 10, false, "1.1 GB"},  // 1.19999 GiB
      {(12ull << 30) / 10, true, "1.2 GB"},
      {(1ull << 30) + 1, true, "1.1 GB"},  // never shows less than is needed
      {(1ull << 30) + 1, false, "1 GB"},
      {(1ull << 20) - 1, true, "1 MB"},   // rounding up crosses into the next unit
      {1ull << 40, false, "1 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.bytes, c.up), c.want) << c.bytes;
}

TEST(NoSpace, CheckNamesTheDriveNeedAndFree) {
  txtest::TempDrives t;
  SetFreeSpaceForTests(300ull << 20);
  auto st = CheckFreeSpace("D:\\Tarvex\\apps", (12ull << 30) / 10);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "磁盘空间不足：D: 需要 1.2 GB，可用 300 MB");
  EXPECT_EQ(st.error().kind(), tx::ErrorKind::NoSpace);
  EXPECT_TRUE(CheckFreeSpace("D:\\Tarvex\\apps", 300ull << 20));
  // A write that found the disk full reads the same; other errors pass unchanged.
  const tx::Error full("write D:\\x: no space left on device", tx::ErrorKind::NoSpace, 28);
  EXPECT_EQ(ExplainNoSpace(full, "D:\\x", 1ull << 30).text(), "磁盘空间不足：D: 需要 1 GB，可用 300 MB");
  const tx::Error other("write D:\\x: input/output error");
  EXPECT_EQ(ExplainNoSpace(other, "D:\\x", 1).text(), other.text());
  SetFreeSpaceForTests(std::nullopt);
  EXPECT_TRUE(CheckFreeSpace("D:\\Tarvex\\apps", 1));
}

}  // namespace
}  // namespace platform
