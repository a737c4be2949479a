/*
 * Runs install-root validation over a table of inputs, each paired with its exact expected
 * message. An empty message means the root is accepted. The cases cover blank input, roots that
 * clean down to "." or "\", both slash styles, and relative or drive-relative forms. They also
 * cover roots whose first offending character is a space, a non-ASCII character or an ASCII
 * special character.
 */
#include "internal/pathok/pathok.h"

#include <gtest/gtest.h>

namespace pathok {
namespace {

TEST(ValidateInstallRoot, Table) {
  const std::string blank = "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）";
  const std::string nonASCII = "安装目录不能包含中文或非英文字符，请改用英文路径（如 D:\\Tarvex）";
  const std::string notAbs = "安装目录必须是带盘符的完整路径，请改用英文路径（如 D:\\Tarvex）";
  auto special = [](std::string q) {
    return "安装目录不能包含特殊字符 " + q + "，仅允许字母、数字、下划线、短横线与点";
  };
  // Only the first offender is reported, so "D:\a b\中文" expects the blank message and "D:\中文 b"
  // the non-ASCII one. An invalid byte decodes as U+FFFD, so it counts as non-ASCII.
  const std::pair<std::string, std::string> cases[] = {
      {"", "安装目录不能为空"},
      {"  \t ", "安装目录不能为空"},
      {".", "请选择具体的安装目录"},
      {"\\", "请选择具体的安装目录"},
      {"a\\..", "请选择具体的安装目录"},
      {"D:\\Tarvex", ""},
      {"D:/Tarvex/apps", ""},
      {"  D:\\Tarvex  ", ""},
      {"D:\\", ""},
      {"abc", notAbs},
      {"D:", notAbs},
      {"D:x", notAbs},
      {"D:..\\..\\escroot", notAbs},
      {"\\Tarvex", notAbs},
      {"..\\Tarvex", notAbs},
      {"D:\\My Apps", blank},
      {"D:\\软件", nonASCII},
      {"D:\\a&b", special("\"&\"")},
      {"D:\\a:b", special("\":\"")},
      {"D:\\a#b", special("\"#\"")},
      {"D:\\(x)", special("\"(\"")},
      {"D:\\~x", special("\"~\"")},
      {"D:\\a\"b", special("\"\\\"\"")},
      {"D:\\a b\\中文", blank},
      {"D:\\中文 b", nonASCII},
      {"D:\\a\xe3\x80\x80" "b", blank},
      {"D:\\a\xc2\xa0" "b", blank},
      {"D:\\a\xff" "b", nonASCII},
  };
  for (const auto& [in, want] : cases) {
    auto st = ValidateInstallRoot(in);
    if (want.empty()) {
      EXPECT_TRUE(st) << in << ": " << st.error().text();
    } else {
      // ASSERT stops the test before error() is read from a status that succeeded.
      ASSERT_FALSE(st) << in;
      EXPECT_EQ(st.error().text(), want) << in;
    }
  }
}

}  // namespace
}  // namespace pathok
