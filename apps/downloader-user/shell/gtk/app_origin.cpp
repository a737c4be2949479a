/*
 * Pure string helpers for the app origin. IsAppURI and IsExternalAddress sort an address by its
 * scheme prefix, compared without regard to case. AssetPath turns the path of an app URI into the
 * key used to look up an embedded file, and MimeForPath picks the content type served for that
 * key. None of them touches the file system or any shared state.
 */
#include "shell/gtk/app_origin.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace shell {

bool IsAppURI(std::string_view uri) {
  constexpr std::string_view prefix = "tarvex://app/";
  return tx::ToLowerASCII(uri.substr(0, prefix.size())).starts_with(prefix);
}

bool IsExternalAddress(std::string_view uri) {
  const std::string lower = tx::ToLowerASCII(uri.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string AssetPath(std::string_view uriPath) {
  if (size_t cut = uriPath.find_first_of("?#"); cut != std::string_view::npos) uriPath = uriPath.substr(0, cut);
  if (!uriPath.starts_with('/')) return "";
  std::string out;
  for (size_t i = 0; i < uriPath.size(); i++) {
    char c = uriPath[i];
    if (c == '%') {
      if (i + 2 >= uriPath.size()) return "";
      const int hi = HexValue(uriPath[i + 1]), lo = HexValue(uriPath[i + 2]);
      if (hi < 0 || lo < 0) return "";
      // For "%69", hi is 6 and lo is 9, which gives 105, the character "i".
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return "";
    out.push_back(c);
  }
  return out;
}

std::string MimeForPath(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string ext = tx::ToLowerASCII(path.substr(dot));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
