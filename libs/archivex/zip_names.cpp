#include "archivex/zip_names.h"

#include <iconv.h>

#include <cerrno>

#include "base/text.h"

namespace archivex {

namespace {

// One converter per thread and charset, opened on first use.
class Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole input converted, or nothing when any byte sequence fails.
  std::optional<std::string> Convert(std::string_view in) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
        return std::nullopt;  // EILSEQ, EINVAL (cut sequence) or E2BIG
      }
    }
    if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

bool utf8ByFlag(std::string_view s, bool& requiresFlag) {
  size_t i = 0;
  while (i < s.size()) {
    bool ok = true;
    const char32_t r = tx::DecodeRune(s, i, &ok);
    if (!ok) return false;
    if (r < 0x20 || r > 0x7d || r == 0x5c) requiresFlag = true;
  }
  return true;
}

}  // namespace

bool zipEntryIsUTF8(std::string_view rawName, std::string_view comment, uint32_t flag) {
  bool require = false;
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
  thread_local Converter gbk("GBK");
  thread_local Converter gb18030("GB18030");
  for (Converter* c : {&gbk, &gb18030}) {
    auto text = c->Convert(raw);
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
