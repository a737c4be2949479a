/*
 * Implements the UTF-8 helpers. DecodeRune is the one decoder that ValidUTF8, Quote, TrimSpace and
 * FoldCase all step through, and AppendRune re-encodes folded code points. An invalid byte is
 * always consumed on its own, so Quote escapes it, FoldCase copies it and TrimSpace stops at it.
 * Case folding and the print and space tables cover only the ranges listed in the code.
 */
#include "base/text.h"

#include <cstdio>

namespace tx {

char32_t DecodeRune(std::string_view s, size_t& i, bool* ok) {
  auto bad = [&]() -> char32_t {
    ++i;
    if (ok) *ok = false;
    return 0xFFFD;
  };
  // Reads s[i] without a check, so callers must keep i below s.size().
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    if (ok) *ok = true;
    return b0;
  }
  int n = 0;
  char32_t r = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF are rejected here. A lead of C0 or C1 could only start an
  // overlong two-byte form.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return bad();
  }
  // The n continuation bytes sit at i+1..i+n, so i+n must be below s.size(); a sequence cut short
  // fails here.
  if (i + n >= s.size()) return bad();
  for (int k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return bad();
    r = (r << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80 builds r =
  // 0, which is below min 0x800, so it is invalid.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return bad();
  i += n + 1;
  if (ok) *ok = true;
  return r;
}

// Only encodes; it does no range check on r.
void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    bool ok = true;
    DecodeRune(s, i, &ok);
    if (!ok) return false;
  }
  return true;
}

namespace {

bool IsSpaceRuneImpl(char32_t r) {
  switch (r) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Code points that quoting must escape although they are valid: controls, separators
// other than the plain blank, format characters, private use and non-characters.
bool IsPrintRune(char32_t r) {
  // Returns false for the code points Quote must escape. The first two checks settle every ASCII
  // value.
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r >= 0x80 && r <= 0xA0) return false;
  if (r == 0xAD) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F)) return false;
  if (r >= 0x205F && r <= 0x206F) return false;
  if (r == 0x3000 || r == 0xFEFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  if (r >= 0xFFF0 && r <= 0xFFFB) return false;
  if (r == 0xFFFE || r == 0xFFFF) return false;
  if (r >= 0xF0000) return false;
  return true;
}

char32_t FoldRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 0x20 : r;
  if ((r >= 0xC0 && r <= 0xDE && r != 0xD7)) return r + 0x20;
  // In 0x100..0x137 and 0x14A..0x177 the upper case is even and the lower case odd, so OR 1 folds
  // it: 0x100 becomes 0x101, and 0x101 stays.
  if (r >= 0x100 && r <= 0x137) return r | 1;
  // In this range the upper case is odd, so 0x139 becomes 0x13A.
  if (r >= 0x139 && r <= 0x148) return (r % 2 == 1) ? r + 1 : r;
  if (r >= 0x14A && r <= 0x177) return r | 1;
  if (r == 0x178) return 0xFF;
  if (r >= 0x179 && r <= 0x17E) return (r % 2 == 1) ? r + 1 : r;
  if (r >= 0x391 && r <= 0x3A9 && r != 0x3A2) return r + 0x20;
  if (r >= 0x410 && r <= 0x42F) return r + 0x20;
  // Cyrillic 0x400..0x40F folds 0x50 up; for example, 0x401 becomes 0x451.
  if (r >= 0x400 && r <= 0x40F) return r + 0x50;
  if (r >= 0xFF21 && r <= 0xFF3A) return r + 0x20;
  return r;
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  size_t i = 0;
  char buf[16];
  while (i < s.size()) {
    const size_t start = i;
    bool ok = true;
    const char32_t r = DecodeRune(s, i, &ok);
    if (!ok) {
      // DecodeRune moved past only the first bad byte, so each invalid byte gets its own \xNN.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[start]));
      out += buf;
      continue;
    }
    switch (r) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (IsPrintRune(r)) {
      // Printable characters keep their original bytes.
      out.append(s.substr(start, i - start));
    } else if (r < 0x80) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
      out += buf;
    } else if (r < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(r));
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::string ListText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t k = 0; k < items.size(); ++k) {
    if (k) out += ' ';
    out += items[k];
  }
  out += ']';
  return out;
}

bool IsSpace(char32_t r) { return IsSpaceRuneImpl(r); }

std::string TrimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t j = b;
    bool ok = true;
    const char32_t r = DecodeRune(s, j, &ok);
    if (!ok || !IsSpace(r)) break;
    b = j;
  }
  size_t e = s.size();
  // Steps back over at most three continuation bytes to find where the last code point may start.
  while (e > b) {
    // Step back to the start of the last code point.
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
    size_t j = k;
    bool ok = true;
    const char32_t r = DecodeRune(s, j, &ok);
    // The check j != e rejects a start whose decoding ends before e. For example, in C3 A9 80 the
    // walk reaches 0, decodes "é", and j = 2 is not 3.
    if (!ok || j != e || !IsSpace(r)) break;
    e = k;
  }
  return std::string(s.substr(b, e - b));
}

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    bool ok = true;
    const char32_t r = DecodeRune(s, i, &ok);
    // Invalid bytes are copied unchanged, one per step.
    if (!ok) {
      out += s[start];
      continue;
    }
    AppendRune(out, FoldRune(r));
  }
  return out;
}

// Both sides fold with the same table, so characters outside it must match exactly.
bool EqualFold(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace tx
