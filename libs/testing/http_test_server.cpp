/*
 * Runs an HTTP/1.1 test server on a loopback port. The constructor binds and listens, and an
 * accept thread then starts one thread per connection. Each connection reads one request head,
 * records it under mu_, asks the handler for an HttpReply and sends it with Connection: close; as
 * the reply asks, the body can be dropped, stalled, slowed, repeated or reset. Stop sets
 * stopping_, ends the accept loop, shuts down open connections, wakes stalled waits and joins
 * every thread, and the destructor calls it before closing sockets.
 */
#include "testing/http_test_server.h"

#ifdef _WIN32
// Winsock under the same names; descriptors stay ints (Windows socket handles are small).
#include <winsock2.h>
#include <ws2tcpip.h>
namespace {
struct WinsockInit {
  WinsockInit() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};
// This namespace-scope object starts Winsock once, during static initialization, before the server
// makes any socket call.
const WinsockInit kWinsock;
int CloseSocket(int fd) { return closesocket(static_cast<SOCKET>(fd)); }
// A send on Windows never raises a signal, so no flag is needed there; MSG_NOSIGNAL on POSIX keeps
// a peer that closed early from killing the test with SIGPIPE.
constexpr int kNoSignal = 0;
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
}  // namespace
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
namespace {
int CloseSocket(int fd) { return close(fd); }
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;
}  // namespace
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace txtest {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// "bytes=N-" -> N; nullopt for anything else (other range forms are not used by the
// downloader and are answered as if no range had been asked for).
std::optional<size_t> RangeStart(const HttpRequest& req) {
  auto r = req.Header("Range");
  if (!r) return std::nullopt;
  std::string v = Trim(*r);
  // Only open-ended ranges qualify: "bytes=100-" gives 100, while "bytes=0-99" or "bytes=-5" give
  // nullopt.
  if (!v.starts_with("bytes=") || v.empty() || v.back() != '-') return std::nullopt;
  std::string n = v.substr(6, v.size() - 7);
  if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<size_t>(std::stoull(n));
}

}  // namespace

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
  std::string want = Lower(name);
  for (const auto& [k, v] : headers) {
    // Header names compare case-insensitively, and the first match wins when a header repeats.
    if (Lower(k) == want) return v;
  }
  return std::nullopt;
}

HttpReply ServeBody(const HttpRequest& req, std::shared_ptr<const std::string> body, bool honourRange) {
  HttpReply r;
  const size_t size = body->size();
  r.shared = std::move(body);
  auto start = honourRange ? RangeStart(req) : std::nullopt;
  if (!start) return r;
  if (*start >= size) {
    r.status = 416;
    r.shared.reset();
    r.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
    return r;
  }
  // For a 10-byte body and start 4, the reply is 206 with offset 4 and "bytes 4-9/10", and Serve
  // later sends from that offset.
  r.status = 206;
  r.offset = *start;
  r.headers.push_back({"Content-Range", "bytes " + std::to_string(*start) + "-" + std::to_string(size - 1) + "/" +
                                            std::to_string(size)});
  return r;
}

HttpReply ServeBody(const HttpRequest& req, std::string body, bool honourRange) {
  return ServeBody(req, std::make_shared<const std::string>(std::move(body)), honourRange);
}

HttpReply ServeVersion(const HttpRequest& req, std::shared_ptr<const std::string> body, const std::string& etag) {
  auto ifRange = req.Header("If-Range");
  // The range is honoured only without If-Range or when If-Range equals the current etag. A stale
  // etag gets the whole body, as if no range had been asked for.
  HttpReply r = ServeBody(req, std::move(body), !ifRange || *ifRange == etag);
  r.headers.push_back({"ETag", etag});
  return r;
}

HttpReply Redirect(int status, std::string location) {
  HttpReply r;
  r.status = status;
  r.headers.push_back({"Location", std::move(location)});
  return r;
}

HttpReply StatusReply(int status, std::string body) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpTestServer::HttpTestServer(Handler handler, Family family) : handler_(std::move(handler)), family_(family) {
  const bool v6 = family == Family::IPv6;
#ifdef _WIN32
  // No wake pipe: the accept loop polls with a short timeout and checks stopping_.
  listenFd_ = static_cast<int>(socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
#else
  int fds[2];
  // The wake pipe lets Stop end the otherwise endless poll in AcceptLoop.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "test server: pipe: " << std::strerror(errno);
    return;
  }
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
  listenFd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  sockaddr_storage ss{};
  socklen_t len;
  // The zeroed address leaves the port at 0, so the system picks a free port, which getsockname
  // reads back.
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *a;
  }
  auto* addr = reinterpret_cast<sockaddr*>(&ss);
  // On any failure the constructor returns early and no accept thread is started.
  if (listenFd_ < 0 || bind(listenFd_, addr, len) != 0 || listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, addr, &len) != 0) {
    ADD_FAILURE() << "test server: listen: " << std::strerror(errno);
    return;
  }
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  // The accept thread starts only after port_ is known.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  Stop();
  if (listenFd_ >= 0) CloseSocket(listenFd_);
#ifndef _WIN32
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
#endif
}

std::string HttpTestServer::URL(std::string_view path) const {
  std::string p(path.empty() ? "/" : path);
  if (p[0] != '/') p = "/" + p;
  const char* host = family_ == Family::IPv6 ? "[::1]" : "127.0.0.1";
  return std::string("http://") + host + ":" + std::to_string(port_) + p;
}

int HttpTestServer::requestCount() const {
  std::lock_guard lk(mu_);
  return static_cast<int>(requests_.size());
}

std::vector<HttpRequest> HttpTestServer::requests() const {
  std::lock_guard lk(mu_);
  return requests_;
}

void HttpTestServer::Stop() {
  // exchange makes Stop run only once, so the destructor's call after an explicit Stop does
  // nothing.
  if (stopping_.exchange(true)) return;
#ifndef _WIN32
  if (wakeWrite_ >= 0) {
    char c = 1;
    (void)!write(wakeWrite_, &c, 1);
  }
#endif
  // The accept thread is joined before conns_ is taken, so no connection thread can be added after
  // the swap.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> conns;
  {
    std::lock_guard lk(mu_);
    // Shutting down the open sockets makes any recv or send blocked in Serve return.
    for (int fd : openFds_) shutdown(fd, kShutBoth);
    conns.swap(conns_);
  }
  // This runs after stopping_ is true, so WaitStall's predicate sees it and every stall ends.
  stopCv_.notify_all();
  for (auto& t : conns) t.join();
}

void HttpTestServer::AcceptLoop() {
  while (!stopping_) {
#ifdef _WIN32
    WSAPOLLFD p[1] = {{static_cast<SOCKET>(listenFd_), POLLRDNORM, 0}};
    if (WSAPoll(p, 1, 50) < 0) return;
    if (!(p[0].revents & POLLRDNORM)) continue;
    int fd = static_cast<int>(accept(static_cast<SOCKET>(listenFd_), nullptr, nullptr));
#else
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (fd < 0) continue;
    std::lock_guard lk(mu_);
    // stopping_ is checked again under mu_, the lock Stop uses when taking conns_, so a connection
    // accepted during shutdown is closed rather than given a thread nobody joins.
    if (stopping_) {
      CloseSocket(fd);
      return;
    }
    openFds_.push_back(fd);
    conns_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool HttpTestServer::SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // Each send is capped at 1 GiB so that the length fits the int that Winsock takes; partial
    // sends advance p and loop.
    const auto w = send(fd, p, static_cast<int>(std::min<size_t>(n, 1 << 30)), kNoSignal);
    if (w < 0) {
#ifndef _WIN32
      if (errno == EINTR) continue;
#endif
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void HttpTestServer::WaitStall(std::chrono::milliseconds d) {
  std::unique_lock lk(mu_);
  // Returns early once Stop sets stopping_, so stalls and chunk delays never hold up shutdown.
  stopCv_.wait_for(lk, d, [this] { return stopping_.load(); });
}

void HttpTestServer::Serve(int fd) {
  bool reset = false;
  // Wrapping the work in a lambda lets every early return fall through to the common cleanup
  // below.
  [&] {
    // Read the request head.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      // A head over 64 KiB, a closed connection or a failed read ends the connection without a
      // reply.
      if (head.size() > 64 * 1024) return;
      const auto r = recv(fd, buf, sizeof buf, 0);
      if (r <= 0) return;
      // With resetOnArrival_, the first bytes received lead to an abortive close before any
      // request is recorded.
      if (resetOnArrival_) {
        reset = true;
        return;
      }
      head.append(buf, static_cast<size_t>(r));
    }
    head.resize(head.find("\r\n\r\n"));
    HttpRequest req;
    size_t eol = head.find("\r\n");
    std::string first = head.substr(0, eol);
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    // The request line needs two distinct spaces: "GET / HTTP/1.1" gives method GET and target
    // "/".
    if (sp1 == std::string::npos || sp2 == sp1) return;
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string line = head.substr(pos, e - pos);
      pos = e + 2;
      size_t colon = line.find(':');
      // Lines without a colon are skipped, and header names and values are trimmed.
      if (colon == std::string::npos) continue;
      req.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    int n;
    {
      std::lock_guard lk(mu_);
      // n is the request's zero-based index, read and stored under one lock so that concurrent
      // connections get distinct numbers.
      n = static_cast<int>(requests_.size());
      requests_.push_back(req);
    }
    HttpReply rep = handler_(req, n);

    auto finish = [&](HttpReply::Cut cut) {
      if (cut == HttpReply::Cut::Reset) reset = true;
      if (cut == HttpReply::Cut::Stall) WaitStall(rep.stallFor);
    };
    // A silent reply sends nothing at all and then resets or stalls, as cut says.
    if (rep.silent) return finish(rep.cut);

    std::string_view body;
    if (rep.shared) {
      std::string_view all(*rep.shared);
      // offset is clamped to the body size, and length bounds the slice.
      body = all.substr(std::min(rep.offset, all.size()), rep.length);
    } else {
      body = rep.body;
    }
    std::string out = "HTTP/1.1 " + std::to_string(rep.status) + " " + Reason(rep.status) + "\r\n";
    for (const auto& [k, v] : rep.headers) out += k + ": " + v + "\r\n";
    // A contentLength of -1 sends the real body length, and other negative values send no
    // Content-Length header. A non-negative value is sent as given, even when it differs from the
    // body.
    if (rep.contentLength == -1) {
      out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (rep.contentLength >= 0) {
      out += "Content-Length: " + std::to_string(rep.contentLength) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (!SendAll(fd, out.data(), out.size())) return;

    size_t limit = body.size();
    // cutAfter truncates the body: cutAfter 100 on a 1000-byte body sends 100 bytes and then
    // applies cut.
    if (rep.cutAfter >= 0) limit = std::min(limit, static_cast<size_t>(rep.cutAfter));
    size_t chunk = std::max<size_t>(rep.chunkSize, 1);
    do {
      for (size_t sent = 0; sent < limit && !stopping_;) {
        size_t n2 = std::min(chunk, limit - sent);
        if (!SendAll(fd, body.data() + sent, n2)) return;
        sent += n2;
        if (rep.chunkDelay.count() > 0 && sent < limit) WaitStall(rep.chunkDelay);
      }
    } while (rep.endless && limit > 0 && !stopping_);
    if (rep.cutAfter >= 0) return finish(rep.cut);
  }();

  {
    std::lock_guard lk(mu_);
    // The descriptor leaves openFds_ before it is closed, so Stop never shuts down a socket that
    // is already closed.
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  }
  if (reset) {
    // SO_LINGER with a zero timeout turns the close into a reset instead of an orderly end.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  } else {
    // Shutting down the write side first lets the client read to the end of the stream after the
    // body.
    shutdown(fd, kShutWrite);
  }
  CloseSocket(fd);
}

}  // namespace txtest
