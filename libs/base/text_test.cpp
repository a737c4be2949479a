/*
 * Table tests pin the behaviour of the tx text helpers. Quote wraps input in double quotes. It
 * escapes quotes, backslashes, control bytes, certain non-printing code points and every invalid
 * UTF-8 byte, and leaves other valid multi-byte text as it is. ListText joins items with single
 * spaces inside brackets. TrimSpace strips Unicode white space at both ends but keeps inner blanks
 * and invalid bytes. EqualFold compares without case across scripts. ValidUTF8 rejects overlong,
 * surrogate, foreign-encoded and truncated sequences.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace tx {
namespace {

TEST(Quote, FollowsGoQuotingRules) {
  struct Case {
    std::string in, want;
  };
  // Each row pairs raw bytes with the exact quoted text; the row holding a zero byte needs the
  // explicit length, or the string would stop at it.
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x01\x1f\x7f", 3), R"("\x01\x1f\x7f")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"中文 路径", "\"中文 路径\""},
      {"\xc2\x85", R"("\u0085")"},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"bad\xe4\xb8", R"("bad\xe4\xb8")"},
      {"..\\evil.txt", R"("..\\evil.txt")"},
  };
  // The input is streamed after a failure so the message names the case; control bytes in it print
  // raw.
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(ListText, BracketsAndBlanks) {
  // An empty list still yields the brackets.
  EXPECT_EQ(ListText({}), "[]");
  EXPECT_EQ(ListText({"a"}), "[a]");
  EXPECT_EQ(ListText({"ios_center", "ios_dev_image", "tj-signed-ipa"}),
            "[ios_center ios_dev_image tj-signed-ipa]");
}

TEST(TrimSpace, UnicodeWhiteSpace) {
  EXPECT_EQ(TrimSpace("  D:\\Tarvex \t\r\n"), "D:\\Tarvex");
  EXPECT_EQ(TrimSpace("\xe3\x80\x80中\xe3\x80\x80"), "中");
  EXPECT_EQ(TrimSpace("\xc2\xa0x\xc2\xa0"), "x");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace("a b"), "a b");
  // An invalid byte is not white space, so only the trailing blank is removed.
  EXPECT_EQ(TrimSpace("\xff "), "\xff");
}

TEST(EqualFold, ComparesWithoutCase) {
  EXPECT_TRUE(EqualFold("V1.2.0-Beta", "v1.2.0-beta"));
  EXPECT_TRUE(EqualFold("D:\\TARVEX", "d:\\tarvex"));
  EXPECT_TRUE(EqualFold("ÄÖÜ", "äöü"));
  EXPECT_TRUE(EqualFold("ΑΒΓ", "αβγ"));
  // One string being a prefix of the other is not a match.
  EXPECT_FALSE(EqualFold("1.0", "1.0.0"));
  EXPECT_FALSE(EqualFold("a", "b"));
}

TEST(ValidUTF8, RejectsBadSequences) {
  EXPECT_TRUE(ValidUTF8("plain 中文"));
  EXPECT_FALSE(ValidUTF8("\xc0\xaf"));        // overlong
  EXPECT_FALSE(ValidUTF8("\xed\xa0\x80"));    // surrogate
  EXPECT_FALSE(ValidUTF8("\xd6\xd0\xce\xc4"));  // GBK bytes
  EXPECT_FALSE(ValidUTF8("\xe4\xb8"));        // cut short
}

}  // namespace
}  // namespace tx
