// Proxy choice from the environment, by these rules (the usual meaning of these
// variables, which users' proxy settings are written for):
//   - HTTP_PROXY, HTTPS_PROXY, NO_PROXY, each read uppercase first, then lowercase;
//     HTTP_PROXY is not used when REQUEST_METHOD is set (a CGI environment, where a
//     client's "Proxy:" header would arrive as HTTP_PROXY);
//   - https addresses use HTTPS_PROXY, http addresses HTTP_PROXY;
//   - "localhost" and loopback addresses never go through a proxy;
//   - NO_PROXY is a comma list of "*", IP addresses, CIDR ranges and domain names, each
//     optionally with ":port"; "foo.com" matches foo.com and its subdomains, ".foo.com"
//     and "*.foo.com" only the subdomains.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "base/text.h"
#include "netclient/netclient.h"
#include "platform/platform.h"

namespace netclient {

namespace {

using IP = std::array<uint8_t, 16>;  // IPv4 as IPv4-mapped IPv6

// An empty value counts as unset, so an empty HTTPS_PROXY falls through to https_proxy.
std::string EnvAny(std::string_view upper, std::string_view lower) {
  if (auto v = platform::Getenv(upper); v && !v->empty()) return *v;
  if (auto v = platform::Getenv(lower); v && !v->empty()) return *v;
  return "";
}

std::optional<std::array<uint8_t, 4>> ParseIPv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  size_t part = 0, i = 0;
  while (part < 4) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    size_t start = i;
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v = v * 10 + (s[i] - '0');
      // The digit-count test runs before ++i, so a fourth digit such as in "0001" is rejected even
      // when the value stays small.
      if (v > 255 || i - start >= 3) return std::nullopt;
      ++i;
    }
    if (i - start > 1 && s[start] == '0') return std::nullopt;  // no octal-looking parts
    out[part++] = static_cast<uint8_t>(v);
    if (part < 4) {
      if (i >= s.size() || s[i] != '.') return std::nullopt;
      ++i;
    }
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<IP> ParseIP(std::string_view s) {
  IP ip{};
  // IPv4 is stored as ::ffff:a.b.c.d so that both families compare as the same 16 bytes.
  if (auto v4 = ParseIPv4(s)) {
    ip[10] = ip[11] = 0xff;
    for (int k = 0; k < 4; ++k) ip[12 + k] = (*v4)[k];
    return ip;
  }
  // IPv6: groups of up to 4 hex digits, at most one "::", an IPv4 tail allowed.
  if (s.find(':') == std::string_view::npos) return std::nullopt;
  std::vector<uint16_t> head, tail;
  bool seenGap = false;
  size_t i = 0;
  if (s.starts_with("::")) {
    seenGap = true;
    i = 2;
  } else if (!s.empty() && s[0] == ':') {
    return std::nullopt;
  }
  // Groups before the "::" collect in head, groups after it in tail; a leading "::" starts
  // directly in tail.
  std::vector<uint16_t>* cur = seenGap ? &tail : &head;
  while (i < s.size()) {
    size_t end = s.find(':', i);
    std::string_view g = s.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // A dotted IPv4 part must be the last group and counts as two 16-bit groups.
    if (g.find('.') != std::string_view::npos) {
      if (end != std::string_view::npos) return std::nullopt;
      auto v4 = ParseIPv4(g);
      if (!v4) return std::nullopt;
      cur->push_back(static_cast<uint16_t>((*v4)[0] << 8 | (*v4)[1]));
      cur->push_back(static_cast<uint16_t>((*v4)[2] << 8 | (*v4)[3]));
      i = s.size();
      break;
    }
    if (g.empty() || g.size() > 4) return std::nullopt;
    uint16_t v = 0;
    for (char c : g) {
      int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      v = static_cast<uint16_t>(v << 4 | d);
    }
    cur->push_back(v);
    if (end == std::string_view::npos) {
      i = s.size();
      break;
    }
    i = end + 1;
    // A second ':' right after a group marks the gap; a second gap is rejected.
    if (i < s.size() && s[i] == ':') {
      if (seenGap) return std::nullopt;
      seenGap = true;
      cur = &tail;
      ++i;
    } else if (i == s.size()) {
      return std::nullopt;  // a trailing single ":"
    }
  }
  size_t n = head.size() + tail.size();
  // Without a gap exactly 8 groups are needed; with one at most 7, so the gap stands for at least
  // one zero group.
  if (seenGap ? n > 7 : n != 8) return std::nullopt;
  for (size_t k = 0; k < head.size(); ++k) {
    ip[2 * k] = head[k] >> 8;
    ip[2 * k + 1] = head[k] & 0xff;
  }
  for (size_t k = 0; k < tail.size(); ++k) {
    // Tail groups are right-aligned: for "fe80::1" head is [fe80], tail is [1], and the 1 lands in
    // group 7 with zeros between.
    size_t at = 8 - tail.size() + k;
    ip[2 * at] = tail[k] >> 8;
    ip[2 * at + 1] = tail[k] & 0xff;
  }
  return ip;
}

// True only for the ::ffff: prefix that ParseIP gives IPv4 addresses.
bool IsV4(const IP& ip) {
  for (int k = 0; k < 10; ++k) {
    if (ip[k] != 0) return false;
  }
  return ip[10] == 0xff && ip[11] == 0xff;
}

bool IsLoopback(const IP& ip) {
  if (IsV4(ip)) return ip[12] == 127;
  for (int k = 0; k < 15; ++k) {
    if (ip[k] != 0) return false;
  }
  return ip[15] == 1;
}

// "a.b.c.d/n" or "v6/n"; prefix bits counted on the 16-byte form.
bool CIDRContains(std::string_view cidr, const IP& ip, bool* isCIDR) {
  *isCIDR = false;
  // isCIDR turns true once the text parses as a network with a prefix in range, even when the
  // families differ, so NoProxyMatches then stops trying it as a host name.
  size_t slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  auto net = ParseIP(cidr.substr(0, slash));
  std::string_view bitsText = cidr.substr(slash + 1);
  if (!net || bitsText.empty() || bitsText.size() > 3) return false;
  int bits = 0;
  for (char c : bitsText) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  bool v4 = cidr.substr(0, slash).find(':') == std::string_view::npos;
  if (bits > (v4 ? 32 : 128)) return false;
  *isCIDR = true;
  if (v4 != IsV4(ip)) return false;
  int total = v4 ? bits + 96 : bits;
  for (int b = 0; b < total; ++b) {
    int byte = b / 8, mask = 0x80 >> (b % 8);
    if ((ip[byte] & mask) != ((*net)[byte] & mask)) return false;
  }
  return true;
}

// Splits "host:port" / "[v6]:port"; no port: ok=false (the whole text is the host).
bool SplitHostPort(std::string_view s, std::string& host, std::string& port) {
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find(']');
    // The bracket form counts as split only when ":port" follows the ']'; "[::1]" alone returns
    // false.
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = std::string(s.substr(1, close - 1));
    port = std::string(s.substr(close + 2));
    return true;
  }
  size_t colon = s.find(':');
  // More than one colon means a bare IPv6 address without a port, which is left whole as the host.
  if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) return false;
  host = std::string(s.substr(0, colon));
  port = std::string(s.substr(colon + 1));
  return true;
}

// Entries are trimmed and lowercased; the host is expected already lowercased and unbracketed, as
// ProxyFromEnvironment passes it.
bool NoProxyMatches(std::string_view noProxy, const std::string& host, const std::string& port) {
  std::optional<IP> ip = ParseIP(host);
  size_t start = 0;
  while (start <= noProxy.size()) {
    size_t comma = noProxy.find(',', start);
    std::string p = tx::ToLowerASCII(
        tx::TrimSpace(noProxy.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    // Setting start past the end stops the loop after the last entry; a trailing comma gives an
    // empty entry that is skipped.
    start = comma == std::string_view::npos ? noProxy.size() + 1 : comma + 1;
    if (p.empty()) continue;
    if (p == "*") return true;
    bool isCIDR = false;
    if (ip && CIDRContains(p, *ip, &isCIDR)) return true;
    // A valid CIDR entry that did not contain the address is not tried again as a name.
    if (isCIDR) continue;
    std::string phost, pport;
    if (SplitHostPort(p, phost, pport)) {
      // An entry such as ":8080" has no host and matches nothing.
      if (phost.empty()) continue;
    } else {
      phost = p;
      pport.clear();
      // Brackets are stripped from a portless entry such as "[::1]" so it parses as an address.
      if (phost.size() > 2 && phost.front() == '[' && phost.back() == ']') phost = phost.substr(1, phost.size() - 2);
    }
    if (auto pip = ParseIP(phost)) {
      // Address entries match only an equal address, never by suffix, and only on the same port
      // when one is given.
      if (ip && *ip == *pip && (pport.empty() || pport == port)) return true;
      continue;
    }
    if (phost.empty()) continue;
    // "foo.com" becomes ".foo.com" with matchHost set: "a.foo.com" matches by suffix and "foo.com"
    // by equality; ".foo.com" and "*.foo.com" match only by suffix.
    if (phost.starts_with("*.")) phost = phost.substr(1);
    bool matchHost = false;
    if (phost[0] != '.') {
      matchHost = true;
      phost = "." + phost;
    }
    if ((host.ends_with(phost) || (matchHost && host == phost.substr(1))) && (pport.empty() || pport == port)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A URL that does not parse leaves the scheme empty and so gets no proxy.
std::string ProxyFromEnvironment(std::string_view url) {
  CURLU* u = curl_url();
  if (!u) return "";
  std::string scheme, host, port;
  if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = tx::ToLowerASCII(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = tx::ToLowerASCII(part);
    curl_free(part);
    part = nullptr;
    // CURLU_DEFAULT_PORT fills in the scheme's port, so an https address without one gets "443"
    // and NO_PROXY "host:443" matches it.
    if (curl_url_get(u, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) port = part;
    curl_free(part);
  }
  curl_url_cleanup(u);
  // IPv6 hosts come back in brackets; stripping them lets ParseIP and the NO_PROXY rules see the
  // bare address.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // A zone index ("fe80::1%eth0") plays no part in matching.
  if (size_t pct = host.find('%'); pct != std::string::npos) host.resize(pct);

  std::string proxy;
  if (scheme == "https") {
    proxy = EnvAny("HTTPS_PROXY", "https_proxy");
  } else if (scheme == "http") {
    // The mere presence of REQUEST_METHOD, even empty, turns HTTP_PROXY off; https addresses are
    // not affected.
    if (!platform::Getenv("REQUEST_METHOD").has_value()) proxy = EnvAny("HTTP_PROXY", "http_proxy");
  }
  // Schemes other than http and https never get a proxy.
  if (proxy.empty() || host.empty()) return "";
  if (host == "localhost") return "";
  if (auto ip = ParseIP(host); ip && IsLoopback(*ip)) return "";
  if (NoProxyMatches(EnvAny("NO_PROXY", "no_proxy"), host, port)) return "";
  return proxy;
}

}  // namespace netclient
