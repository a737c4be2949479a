/*
 * Turns GBK (936) or GB18030 (54936) bytes into UTF-8 in two passes through UTF-16. Each pass
 * first asks for the size it needs and then converts; any failure returns nothing.
 */
#include <windows.h>

#include "archivex/legacy_charset.h"

namespace archivex {

std::optional<std::string> legacyToUTF8(std::string_view raw, LegacyCharset cs) {
  // A size query on zero bytes fails, so an empty input would otherwise come back as nothing.
  if (raw.empty()) return std::string();
  const UINT cp = cs == LegacyCharset::GBK ? 936 : 54936;
  // MB_ERR_INVALID_CHARS makes an invalid or cut sequence fail instead of becoming "?".
  const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, raw.data(), static_cast<int>(raw.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, raw.data(), static_cast<int>(raw.size()), w.data(), n);
  // Passing n as the length means no terminator is needed or added.
  const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  if (m <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), n, out.data(), m, nullptr, nullptr);
  return out;
}

}  // namespace archivex
