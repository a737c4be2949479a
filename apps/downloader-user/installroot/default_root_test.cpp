/*
 * Checks the fallback chain of existingDirOrFallback under temporary drives.
 */
#include "installroot/default_root.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace installroot {
namespace {

TEST(DefaultRoot, FallbackFolders) {
  txtest::TempDrives drives;
  // E: has no root folder here, so the home folder is returned. A relative path has no drive, so
  // it also falls back to home.
  EXPECT_EQ(existingDirOrFallback("E:\\x\\y"), platform::HomeDir());
  EXPECT_EQ(existingDirOrFallback("D:\\none\\deeper"), "D:\\");
  EXPECT_EQ(existingDirOrFallback("relative\\x"), platform::HomeDir());
}

}  // namespace
}  // namespace installroot
