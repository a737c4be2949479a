#include "internal/pathok/pathok.h"

#include <string>

#include "base/text.h"
#include "winpath/winpath.h"

namespace pathok {

namespace {

bool Allowed(char32_t r) {
  return (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9') || r == '_' ||
         r == '-' || r == '.' || r == '/' || r == '\\';
}

}  // namespace

tx::Status ValidateInstallRoot(std::string_view path) {
  const std::string trimmed = tx::TrimSpace(path);
  if (trimmed.empty()) return tx::Fail("安装目录不能为空");
  const std::string clean = winpath::Clean(trimmed);
  if (clean == "." || clean == "\\") return tx::Fail("请选择具体的安装目录");
  size_t i = 0;
  while (i < clean.size()) {
    const size_t at = i;
    const char32_t r = tx::DecodeRune(clean, i);  // invalid bytes read as U+FFFD
    if (Allowed(r) || (r == ':' && at == 1)) continue;
    if (tx::IsSpace(r)) return tx::Fail("安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）");
    if (r > 0x7F) return tx::Fail("安装目录不能包含中文或非英文字符，请改用英文路径（如 D:\\Tarvex）");
    std::string ch(1, static_cast<char>(r));
    return tx::Fail("安装目录不能包含特殊字符 " + tx::Quote(ch) + "，仅允许字母、数字、下划线、短横线与点");
  }
  // A relative or drive-relative root ("abc", "D:x", "D:..\..\x") would depend on a
  // working folder and can climb out of its drive.
  if (!winpath::IsAbs(clean)) return tx::Fail("安装目录必须是带盘符的完整路径，请改用英文路径（如 D:\\Tarvex）");
  return {};
}

}  // namespace pathok
