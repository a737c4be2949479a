/*
 * Decides whether a zip entry's name and comment are read as UTF-8; if not, it tries GBK and then
 * GB18030 on the raw name. Every decoding is scanned one code point at a time with tx::DecodeRune,
 * and a legacy decoding is kept only when it has no U+FFFD and holds a path-like character.
 */
#include "archivex/zip_names.h"

#include "archivex/legacy_charset.h"
#include "base/text.h"

namespace archivex {

namespace {

bool utf8ByFlag(std::string_view s, bool& requiresFlag) {
  size_t i = 0;
  while (i < s.size()) {
    bool ok = true;
    const char32_t r = tx::DecodeRune(s, i, &ok);
    if (!ok) return false;
    // Example: "é" decodes to 0xE9, which is above 0x7D, so it needs the flag; "~" (0x7E) needs it
    // too.
    if (r < 0x20 || r > 0x7d || r == 0x5c) requiresFlag = true;
  }
  return true;
}

}  // namespace

bool zipEntryIsUTF8(std::string_view rawName, std::string_view comment, uint32_t flag) {
  bool require = false;
  // If either the name or the comment is invalid, the entry is not UTF-8, whatever the flag says.
  if (!utf8ByFlag(rawName, require) || !utf8ByFlag(comment, require)) return false;
  if (!require) return true;
  return (flag & 0x0800) != 0;
}

bool looksLikeDecodedPath(std::string_view decoded) {
  bool plausible = false;
  size_t i = 0;
  while (i < decoded.size()) {
    const char32_t r = tx::DecodeRune(decoded, i);
    if (r == 0xFFFD) return false;
    if ((r >= '0' && r <= '9') || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || r == '_' ||
        r == '-' || r == '.' || r == '/' || r == '\\' || r >= 0x4E00) {
      plausible = true;
    }
  }
  return plausible;
}

std::optional<std::string> tryDecodeChinese(std::string_view raw) {
  for (LegacyCharset cs : {LegacyCharset::GBK, LegacyCharset::GB18030}) {
    auto text = legacyToUTF8(raw, cs);
    if (!text || text->empty() || !tx::ValidUTF8(*text)) continue;
    if (looksLikeDecodedPath(*text)) return text;
  }
  return std::nullopt;
}

std::string decodeZipName(std::string_view raw, bool nonUTF8) {
  if (raw.empty()) return std::string();
  if (!nonUTF8 && tx::ValidUTF8(raw)) return std::string(raw);
  if (auto text = tryDecodeChinese(raw)) return *text;
  return std::string(raw);
}

}  // namespace archivex
