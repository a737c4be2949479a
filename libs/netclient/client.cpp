/*
 * Wraps libcurl for the netclient requests with a one-time process set-up, owners for easy handles
 * and header lists, URL checks, one shared option set, a perform that retries over any address
 * family, and a mapping of failures to error kinds. A caller builds an Easy, calls Configure, adds
 * its own headers and callbacks, runs Perform and turns a failing code into an error with
 * TransportError, as Get does. Perform puts IPv4 resolving and the full time limit back on the
 * handle before it returns, so the same handle can run again with the same settings.
 */
#include <cerrno>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/text.h"
#include "netclient/netclient.h"

namespace netclient {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// When curl_easy_init fails h_ stays null and no error buffer is registered, so callers must check
// get() before using the handle.
Easy::Easy() {
  GlobalInit();
  h_ = curl_easy_init();
  if (h_) curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, err_);
}

Easy::~Easy() {
  if (h_) curl_easy_cleanup(h_);
}

HeaderList::~HeaderList() { curl_slist_free_all(list_); }

void HeaderList::Add(std::string_view name, std::string_view value) {
  std::string line = std::string(name) + ": " + std::string(value);
  if (value.empty()) line = std::string(name) + ";";  // libcurl's form for an empty value
  // curl_slist_append returns null when it cannot allocate and leaves the old list as it was, so
  // list_ is replaced only on success.
  if (curl_slist* l = curl_slist_append(list_, line.c_str())) list_ = l;
}

void HeaderList::Remove(std::string_view name) {
  // A bare "Name:" with nothing after the colon makes libcurl leave that header out, unlike Add's
  // "Name;", which sends it empty.
  std::string line = std::string(name) + ":";
  if (curl_slist* l = curl_slist_append(list_, line.c_str())) list_ = l;
}

tx::Status ParseURL(std::string_view url) {
  GlobalInit();
  CURLU* u = curl_url();
  if (!u) return tx::Fail("out of memory");
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return tx::Fail(fmt::format("parse {}: {}", tx::Quote(url), curl_url_strerror(rc)));
  return tx::Ok();
}

tx::Status CheckRequestURL(std::string_view url) {
  GlobalInit();
  CURLU* u = curl_url();
  if (!u) return tx::Fail("out of memory");
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    // The scheme must be copied out before curl_url_cleanup frees the handle it is read from.
    if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return tx::Fail(fmt::format("parse {}: {}", tx::Quote(url), curl_url_strerror(rc)));
  std::string lower = tx::ToLowerASCII(scheme);
  if (lower != "http" && lower != "https") return tx::Fail(fmt::format("unsupported protocol scheme {}", tx::Quote(scheme)));
  return tx::Ok();
}

void Configure(Easy& easy, std::string_view url, std::chrono::milliseconds total) {
  CURL* h = easy.get();
  std::string u(url);
  // libcurl copies string options, so the local copies of the address and proxy may go out of
  // scope when Configure returns.
  curl_easy_setopt(h, CURLOPT_URL, u.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Restricting the protocols also for redirects is what makes a redirect to a file: address fail.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // HTTP/2 is asked for only over TLS; plain http requests stay on HTTP/1.1.
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 4L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);
  // A total of 0 turns libcurl's time limit off.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  // Setting both options stops libcurl from reading the proxy variables its own way.
  std::string proxy = ProxyFromEnvironment(url);
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
}

namespace {

// A time-out counts as a failed connection only while libcurl reports no connect time, so a
// time-out after the connection was made is not retried.
bool ConnectFailed(CURL* h, CURLcode code) {
  if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT) return true;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connectTime = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
    return connectTime == 0;
  }
  return false;
}

// A connection that was dropped, timed out or found no route: the OS error number
// libcurl saw (Winsock's numbers on Windows).
bool TransientSocketError(long osErr) {
#ifdef _WIN32
  // WSAENETUNREACH, WSAEHOSTUNREACH, WSAETIMEDOUT, WSAECONNABORTED, WSAECONNRESET.
  return osErr == 10051 || osErr == 10065 || osErr == 10060 || osErr == 10053 || osErr == 10054;
#else
  // The POSIX list also accepts EPIPE, which the Windows list has no counterpart for.
  return osErr == ENETUNREACH || osErr == EHOSTUNREACH || osErr == ETIMEDOUT || osErr == ECONNABORTED ||
         osErr == ECONNRESET || osErr == EPIPE;
#endif
}

}  // namespace

// Example: with total 300 ms and a first try that fails to connect after 120 ms, the second try
// gets 180 ms; had the first used all 300 ms, its code is returned without a second try. With
// total 0 the second try has no limit.
CURLcode Perform(Easy& easy, std::chrono::milliseconds total) {
  CURL* h = easy.get();
  if (!h) return CURLE_FAILED_INIT;
  auto start = std::chrono::steady_clock::now();
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK && ConnectFailed(h, code)) {
    auto left = total;
    if (total.count() > 0) {
      left = total - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (left.count() <= 0) {
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
        return code;
      }
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
    code = curl_easy_perform(h);
    // Restoring the full limit and, below, IPv4 resolving keeps a reused handle starting from the
    // Configure state.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
  }
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  return code;
}

tx::Error TransportError(const Easy& easy, CURLcode code) {
  // The error buffer holds libcurl's detailed message for the last transfer; when it is empty the
  // generic text for the code is used instead.
  std::string text = easy.errorText()[0] ? easy.errorText() : curl_easy_strerror(code);
  long osErr = 0;
  // osErr stays 0 when there is no handle or libcurl saw no OS error, and it goes into the error
  // as its number.
  if (easy.get()) curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &osErr);
  bool transient = false;
  switch (code) {
    case CURLE_RECV_ERROR:             // connection reset or aborted while reading
    case CURLE_SEND_ERROR:             // broken pipe
    case CURLE_PARTIAL_FILE:           // body ended early
    case CURLE_GOT_NOTHING:            // connection closed without an answer
    case CURLE_OPERATION_TIMEDOUT:     // including the TLS handshake
    case CURLE_COULDNT_RESOLVE_HOST:   // name resolution failed (temporary and permanent look alike)
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_HTTP2_STREAM:           // stream reset
    case CURLE_HTTP2:                  // session closed (GOAWAY)
      transient = true;
      break;
    // Worth retrying only when the connection itself failed: a refused connection or a
    // handshake the server turned down stays final.
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
      transient = TransientSocketError(osErr);
      break;
    default:
      break;
  }
  return tx::Error(std::move(text), transient ? tx::ErrorKind::Transient : tx::ErrorKind::Other,
                   static_cast<int>(osErr));
}

}  // namespace netclient
