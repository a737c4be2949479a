/*
 * Returns the percent-decoded path of a URL-like string, or nothing when it fails the checks a URL
 * parser makes. urlPath checks and strips the fragment, rejects control bytes, detects a scheme
 * and drops the query. It then validates any authority through parseAuthority and parseHost and
 * decodes what remains, with unescape applying different rules for each Part.
 */
#include "archivex/url_path.h"

#include <cstdint>

namespace archivex {

namespace {

enum class Part { Path, Host, Zone, Fragment, UserInfo };

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether a byte of a host must not appear unescaped.
bool badHostByte(unsigned char c) {
  // Bytes from 0x80 up are allowed, as are letters, digits and the listed punctuation; '/', '?',
  // '@', space and control bytes are rejected.
  if (c >= 0x80 || isAlnum(static_cast<char>(c))) return false;
  switch (c) {
    case '-': case '_': case '.': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
    case ',': case ';': case '=': case ':': case '[': case ']': case '<': case '>':
    case '"':
      return false;
    default:
      return true;
  }
}

// Percent-decoding with the checks a URL parser applies to each part.
std::optional<std::string> unescape(std::string_view s, Part part) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // A '%' needs two more bytes: "%4" at the end fails, while "%41" passes.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = unhex(s[i + 1]);
      const int lo = unhex(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // In a host only non-ASCII bytes (and "%25" in a zone) may be escaped.
      if (part == Part::Host && hi < 8 && s.substr(i, 3) != "%25") return std::nullopt;
      if (part == Part::Zone) {
        const int v = hi * 16 + lo;
        // In a zone, an escaped byte passes when it is "%25", a space, or a byte a host may hold
        // unescaped.
        if (s.substr(i, 3) != "%25" && v != ' ' && badHostByte(static_cast<unsigned char>(v))) {
          return std::nullopt;
        }
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      continue;
    }
    // Unescaped bytes are checked only in hosts and zones; other parts accept any byte that is not
    // a bad escape.
    if ((part == Part::Host || part == Part::Zone) && badHostByte(static_cast<unsigned char>(c))) {
      return std::nullopt;
    }
    out += c;
  }
  return out;
}

bool validUserinfo(std::string_view s) {
  for (char c : s) {
    if (isAlnum(c)) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&':
      case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

// A lone ":" is accepted, as is ":8080"; ":8a" is not.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // The last ']' closes the literal, and only a port may follow it. A zone starting at "%25" is
    // checked by the Zone rules.
    const size_t end = host.rfind(']');
    if (end == std::string_view::npos) return false;
    if (!validOptionalPort(host.substr(end + 1))) return false;
    const std::string_view inside = host.substr(0, end + 1);
    const size_t zone = inside.find("%25");
    if (zone != std::string_view::npos) {
      return unescape(inside.substr(0, zone), Part::Host) &&
             unescape(inside.substr(zone, inside.size() - zone), Part::Zone);
    }
    return unescape(inside, Part::Host).has_value();
  }
  // Without brackets, the text after the last ':' must be a port: "h:80" passes and "h:x" fails.
  const size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && !validOptionalPort(host.substr(colon))) return false;
  return unescape(host, Part::Host).has_value();
}

bool parseAuthority(std::string_view authority) {
  // The last '@' splits off the userinfo. Once its bytes pass validUserinfo, the parts before and
  // after the first ':' are decoded separately.
  const size_t at = authority.rfind('@');
  std::string_view host = authority;
  if (at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    if (!validUserinfo(userinfo)) return false;
    const size_t colon = userinfo.find(':');
    if (!unescape(userinfo.substr(0, colon), Part::UserInfo)) return false;
    if (colon != std::string_view::npos &&
        !unescape(userinfo.substr(colon + 1), Part::UserInfo)) {
      return false;
    }
    host = authority.substr(at + 1);
  }
  return parseHost(host);
}

}  // namespace

std::optional<std::string> urlPath(std::string_view raw) {
  std::string_view rest = raw;
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    if (!unescape(rest.substr(hash + 1), Part::Fragment)) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  for (char c : rest) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
  }
  if (rest.empty()) return std::string();

  // Scheme: a letter, then letters, digits, "+", "-", "."; ends at the first ":".
  bool hasScheme = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;  // missing protocol scheme
      hasScheme = true;
      rest = rest.substr(i + 1);
    }
    break;
  }

  // Both branches cut at the first '?': "/a?b" and "/a?" both leave "/a".
  if (rest.size() > 0 && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    rest.remove_suffix(1);
  } else if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    rest = rest.substr(0, q);
  }

  if (rest.empty() || rest[0] != '/') {
    // With a scheme, a rest that does not start with '/' is opaque: "mailto:x" gives an empty
    // path.
    if (hasScheme) return std::string();  // opaque: no path
    const size_t colon = rest.find(':');
    const size_t slash = rest.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
      return std::nullopt;  // first path segment cannot contain a colon
    }
  }
  if ((hasScheme || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    std::string_view path;
    if (const size_t slash = authority.find('/'); slash != std::string_view::npos) {
      path = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (!parseAuthority(authority)) return std::nullopt;
    rest = path;
  }
  return unescape(rest, Part::Path);
}

}  // namespace archivex
