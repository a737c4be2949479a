// netclient: the libcurl set-up shared by the catalogue fetch and the package download.
//
// Every request made here:
//   - speaks only http and https (also after a redirect), follows at most 10 redirects;
//   - takes its proxy from HTTP_PROXY/http_proxy, HTTPS_PROXY/https_proxy and
//     NO_PROXY/no_proxy by the rules in proxy_env.cpp (uppercase first; never for
//     localhost or loopback addresses); libcurl alone would ignore HTTP_PROXY;
//   - connects over IPv4 first and tries again with any address family when that
//     connection cannot be made;
//   - uses HTTP/2 when the server offers it during TLS negotiation;
//   - has a 30 s connection set-up limit, TCP keep-alive every 30 s, at most 4 idle
//     connections kept for 90 s, and waits at most 1 s for a 100-continue answer.
//
// Threads: an Easy handle belongs to one thread at a time; GlobalInit and Get may be
// called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "base/error.h"

namespace netclient {

// curl_global_init, once per process (thread-safe; every entry point here calls it).
void GlobalInit();

// The proxy for one request address as the environment names it; empty for a direct
// connection (no variable set, the host is local, or NO_PROXY matches it).
std::string ProxyFromEnvironment(std::string_view url);

// An owned libcurl easy handle, with the error buffer libcurl fills in.
class Easy {
 public:
  Easy();
  ~Easy();
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  CURL* get() const { return h_; }
  const char* errorText() const { return err_; }

 private:
  CURL* h_ = nullptr;
  char err_[CURL_ERROR_SIZE] = {};
};

// An owned header list.
class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList();
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  void Add(std::string_view name, std::string_view value);
  // Keeps libcurl from sending a header it would add by itself (such as Accept).
  void Remove(std::string_view name);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Checks that `url` is a URL at all (any scheme). Error: `parse "<url>": <reason>`.
tx::Status ParseURL(std::string_view url);

// Checks that `url` can be a request: an absolute http or https address. Errors:
// `parse "<url>": <reason>` for text that is no URL, and
// `unsupported protocol scheme "<scheme>"` for other schemes.
tx::Status CheckRequestURL(std::string_view url);

// Puts the shared settings above, the address and the proxy on `easy`. `total` bounds
// the whole exchange (0: no bound). Callbacks and headers are the caller's.
void Configure(Easy& easy, std::string_view url, std::chrono::milliseconds total);

// Runs the request, first over IPv4 and, when no connection could be made that way,
// again with any address family (within what is left of `total`, when set).
CURLcode Perform(Easy& easy, std::chrono::milliseconds total);

// The error for a failed transfer: libcurl's own message, with kind Transient when the
// failure is one worth retrying (connection reset or aborted, broken pipe, body ended
// early, time-outs, network or host unreachable, name resolution, HTTP/2 stream or
// session closed, connection closed without an answer), judged by libcurl's result
// code and, for a connection or TLS handshake that failed, the OS error number.
tx::Error TransportError(const Easy& easy, CURLcode code);

// ---- the catalogue's small GET ----

struct GetLimits {
  std::chrono::milliseconds total{std::chrono::seconds(30)};  // whole exchange
  size_t maxBody = 8u << 20;  // bytes kept; the rest of the body is not read
};

struct Response {
  long status = 0;
  std::string body;      // read only for status 200, at most maxBody bytes
  bool hasReadError = false;
  tx::Error readError;   // the body could not be read to its end (or to maxBody)
};

// One GET, no retries. Fails (transport error or a URL error of CheckRequestURL) only
// when no response arrived; a response of any status is returned as such.
tx::Result<Response> Get(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers,
                         const GetLimits& limits = {});

}  // namespace netclient
