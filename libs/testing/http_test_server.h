// Test fixture: a small HTTP/1.1 server on 127.0.0.1 that misbehaves on request.
//
// Written on raw sockets because the failures a downloader must survive (a reset in the
// middle of a body, a server that stops sending without closing, exact Range and 416
// answers) cannot be produced reliably by a general-purpose server library.
//
// Usage:
//   txtest::HttpTestServer srv([&](const txtest::HttpRequest& req, int n) {
//     if (n == 0) { auto r = txtest::ServeBody(req, data); r.cutAfter = 1000;
//                   r.cut = txtest::HttpReply::Cut::Reset; return r; }
//     return txtest::ServeBody(req, data);           // honours "Range: bytes=N-"
//   });
//   DownloadFile(srv.URL("/pkg.zip"), ...);
//   EXPECT_EQ(srv.requestCount(), 2);
//   EXPECT_EQ(srv.requests()[1].Header("Range"), "bytes=1000-");
//
// Every answer carries "Connection: close" and the connection is closed after it, so
// each request arrives on a fresh connection. The handler runs on the connection's own
// thread (one thread per connection); `n` counts requests from 0 in arrival order.
// The destructor (or Stop) releases stalled connections, closes everything and joins
// all threads. Not copyable; URL() and the counters may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace txtest {

struct HttpRequest {
  std::string method;  // "GET"
  std::string target;  // path and query as sent, e.g. "/pkg.zip"
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  // First header of that name (case-insensitive), or nullopt.
  std::optional<std::string> Header(std::string_view name) const;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // besides the ones below
  // The body; `body` for small texts, or a shared buffer with a window of it (so large
  // bodies are not copied per request). When `shared` is set, `body` is ignored.
  std::string body;
  std::shared_ptr<const std::string> shared;
  size_t offset = 0;                  // window start in `shared`
  size_t length = std::string::npos;  // window length (npos: to the end)

  // "Content-Length": the body's length (-1), another number (a lie), or none at all
  // (-2: the end of the body is the end of the connection).
  int64_t contentLength = -1;

  // Stop after this many body bytes (-1: send the whole body), then do `cut`:
  // Close (an early end), Reset (TCP reset via SO_LINGER {1,0}) or Stall (keep the
  // connection open and silent until stallFor passes or the server stops).
  enum class Cut { Close, Reset, Stall };
  int64_t cutAfter = -1;
  Cut cut = Cut::Close;
  std::chrono::milliseconds stallFor{std::chrono::hours(1)};
  // Send nothing at all, not even the status line, then do `cut` (no bytes).
  bool silent = false;

  // Send the body over and over until the client goes away or the server stops (a
  // body without end; pair with contentLength = -2).
  bool endless = false;

  // Slow sending: after every `chunkSize` body bytes wait `chunkDelay`.
  size_t chunkSize = 64 * 1024;
  std::chrono::milliseconds chunkDelay{0};
};

// The answer of a file server that has `body`: 200 with all of it; with
// "Range: bytes=N-" and honourRange, 206 with the rest (Content-Range set), or 416 when N
// is at or past the end; without honourRange, 200 with all of it.
HttpReply ServeBody(const HttpRequest& req, std::shared_ptr<const std::string> body, bool honourRange = true);
HttpReply ServeBody(const HttpRequest& req, std::string body, bool honourRange = true);
// The same file server for a file whose version is `etag` (a quoted strong entity tag):
// every answer carries "ETag", and a range is honoured only when "If-Range" is absent or
// names this version; otherwise the answer is 200 with all of it.
HttpReply ServeVersion(const HttpRequest& req, std::shared_ptr<const std::string> body, const std::string& etag);
// A redirect (301, 302, 303, 307, 308) to `location`.
HttpReply Redirect(int status, std::string location);
// A bare status with a small text body.
HttpReply StatusReply(int status, std::string body = "");

class HttpTestServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest& req, int n)>;

  enum class Family { IPv4, IPv6 };
  // Listens on 127.0.0.1 (or [::1] for IPv6) on a free port; fails the current test
  // (ADD_FAILURE) and answers nothing when it cannot.
  explicit HttpTestServer(Handler handler, Family family = Family::IPv4);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" (or "http://[::1]:PORT") + path ("/" when empty).
  std::string URL(std::string_view path = "/") const;

  int requestCount() const;
  std::vector<HttpRequest> requests() const;  // a copy, in arrival order

  // From now on every connection is reset as soon as its first bytes arrive, before a
  // request is read or counted (a peer that drops the connection mid-handshake).
  void ResetOnArrival() { resetOnArrival_ = true; }

  // Releases stalls, closes every connection and joins the threads. Idempotent.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool SendAll(int fd, const char* p, size_t n);
  void WaitStall(std::chrono::milliseconds d);

  Handler handler_;
  int listenFd_ = -1;
  int wakeRead_ = -1, wakeWrite_ = -1;
  uint16_t port_ = 0;
  Family family_ = Family::IPv4;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> resetOnArrival_{false};
  std::thread acceptThread_;

  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  std::vector<HttpRequest> requests_;  // guarded by mu_
  std::vector<std::thread> conns_;     // guarded by mu_
  std::vector<int> openFds_;           // guarded by mu_
};

}  // namespace txtest
