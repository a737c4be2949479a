// Which zip names count as UTF-8 and how legacy Chinese names are decoded.
#include "archivex/zip_names.h"

#include <gtest/gtest.h>

#include "testing/platform_facts.h"

namespace archivex {
namespace {

TEST(ZipEntryIsUTF8, Rules) {
  struct Case {
    std::string name, comment;
    uint32_t flag;
    bool want;
  };
  const Case cases[] = {
      {"plain/name.txt", "", 0, true},               // 0x20..0x7D only: no flag needed
      {"plain/name.txt", "", 0x0800, true},
      {"dir\\file.txt", "", 0, false},               // a backslash needs the flag
      {"dir\\file.txt", "", 0x0800, true},
      {"tab\tname", "", 0, false},                    // below 0x20 needs the flag
      {"tilde~", "", 0, false},                       // 0x7E is outside the plain range
      {"caf\xc3\xa9", "", 0, false},                  // valid UTF-8 without the flag
      {"caf\xc3\xa9", "", 0x0800, true},
      {"\xd6\xd0\xce\xc4", "", 0x0800, false},        // not valid UTF-8: the flag is ignored
      {"ok.txt", "\xff", 0x0800, false},              // an invalid comment counts too
      {"ok.txt", "\xc3\xa9", 0, false},               // a non-ASCII comment needs the flag
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zipEntryIsUTF8(c.name, c.comment, c.flag), c.want) << c.name;
  }
}

TEST(LooksLikeDecodedPath, Table) {
  const std::pair<std::string, bool> cases[] = {
      {"a", true},           {"_", true},        {"中", true},         {"！", true},  // U+FF01
      {"  ", false},         {"\xc2\xb7", false}, {"¥", false},         {"", false},
      {"\xef\xbf\xbd", false}, {"ok\xef\xbf\xbd", false},  // U+FFFD anywhere
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(looksLikeDecodedPath(text), want) << text;
}

TEST(DecodeZipName, Table) {
  struct Case {
    std::string raw;
    bool nonUTF8;
    std::string want;
    bool gb18030Only = false;  // needs the system's GB18030 conversion
  };
  const Case cases[] = {
      {"", true, ""},
      {"readme.txt", false, "readme.txt"},
      {"中文/说明.txt", false, "中文/说明.txt"},                      // UTF-8 entry
      {"\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt", true, "中文/说明.txt"},  // GBK
      {"\x81\x30\x84\x36.txt", true, "¥.txt", true},                 // only GB18030 maps it
      {"\x94\x39\xfc\x36", true, "\xf0\x9f\x98\x80", true},          // GB18030 four bytes
      {"caf\xc3\xa9.txt", true, "caf茅.txt"},                         // UTF-8 bytes, no flag
      {"\xff\xfe.txt", true, "\xff\xfe.txt"},                          // neither: raw bytes
      {"\xd6\xd0\xce\xc4", false, "中文"},                              // invalid UTF-8
  };
  for (const Case& c : cases) {
    if (c.gb18030Only && !txtest::DecodesGB18030()) continue;
    EXPECT_EQ(decodeZipName(c.raw, c.nonUTF8), c.want) << c.raw;
  }
}

TEST(TryDecodeChinese, RejectsImplausibleText) {
  EXPECT_EQ(tryDecodeChinese("\xd6\xd0"), "中");
  // GBK maps 0xA1A4 to U+00B7 and GB18030 agrees: no letter, digit or ideograph.
  EXPECT_EQ(tryDecodeChinese("\xa1\xa4"), std::nullopt);
  EXPECT_EQ(tryDecodeChinese("\x81"), std::nullopt);  // cut two-byte sequence
}

}  // namespace
}  // namespace archivex
