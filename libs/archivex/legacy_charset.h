// Legacy Chinese byte strings to UTF-8: iconv on Linux, MultiByteToWideChar (code pages
// 936 and 54936) on Windows. The whole input converts or nothing does (an invalid or cut
// sequence fails). Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace archivex {

enum class LegacyCharset { GBK, GB18030 };

std::optional<std::string> legacyToUTF8(std::string_view raw, LegacyCharset cs);

}  // namespace archivex
