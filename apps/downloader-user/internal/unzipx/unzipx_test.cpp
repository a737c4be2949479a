/*
 * Checks that the installer's extraction entry reaches the zstd-compressed tar extractor with the
 * caller's progress callback, and that an unsupported suffix fails with the extractor's own
 * message.
 */
#include "internal/unzipx/unzipx.h"

#include <gtest/gtest.h>

#include "archivex/testing/archive_builders.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace unzipx {
namespace {

// The installer's calls reach the extractor of the package's kind with their callback.
TEST(Unzipx, ExtractsByKindWithProgress) {
  txtest::TempDrives drives;
  namespace b = archivex::testing;
  const std::string tar = b::MakeTar({{.name = "bin/tool", .data = "tool"}});
  drives.Write("D:\\cache\\p-1.tar.zst", b::CompressZstd(tar));
  std::vector<std::string> messages;
  ASSERT_TRUE(ExtractWithProgress("D:\\cache\\p-1.tar.zst", "D:\\apps\\p",
                                  [&](int64_t, int64_t, double, const std::string& m) {
                                    messages.push_back(m);
                                  }));
  EXPECT_EQ(drives.Read("D:\\apps\\p\\bin\\tool"), "tool");
  // Only the texts of the first and last progress reports are checked, not their counts.
  EXPECT_EQ(messages.front(), "解压中");
  EXPECT_EQ(messages.back(), "解压完成");
  // The .tar.gz name is rejected by its suffix alone; no such file is written before the call.
  auto st = Extract("D:\\cache\\p-1.tar.gz", "D:\\apps\\p");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "不支持的安装包格式: .tar.gz（支持 .zip / .tar.zst / .tar.xz）");
}

}  // namespace
}  // namespace unzipx
