/*
 * Tests that Prefix joins the texts yet keeps the cause, whose kind and OS number are found
 * through the chain. Also tests that the pause error has its exact text and kind.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tx {
namespace {

TEST(Error, WrapKeepsCauseInspectable) {
  Error inner("connection reset", ErrorKind::Transient, 104);
  Error outer = Error::Prefix("下载 Manifest 失败：", inner);
  EXPECT_EQ(outer.text(), "下载 Manifest 失败：connection reset");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->text(), "connection reset");
  EXPECT_TRUE(outer.Is(ErrorKind::Transient));
  EXPECT_FALSE(outer.Is(ErrorKind::Paused));
  // The 104 comes from the cause; the outer error has no OS number.
  EXPECT_EQ(outer.SysCode(), 104);
}

TEST(Error, PausedErrorHasExactText) {
  Result<int> r = Fail(PausedError());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "paused");
  EXPECT_TRUE(r.error().Is(ErrorKind::Paused));
}

}  // namespace
}  // namespace tx
