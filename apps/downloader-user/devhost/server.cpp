#include "devhost/server.h"

#include <charconv>
#include <optional>
#include <condition_variable>
#include <random>
#include <thread>

#include <httplib.h>

#include "devhost/devhost_runtime.h"
#include "devhost/event_hub.h"
#include "devhost/http_host.h"
#include "devhost/json_depth.h"
#include "service/dispatch.h"
#ifdef TX_HAVE_PAGE_ASSETS
#include "page_assets/page_assets.h"
#endif

namespace devhost {

namespace {

std::string RandomToken() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t += hex[rd() % 16];
  return t;
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

void JSONReply(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

// Parses a request body, refusing one nested too deeply before the parser builds
// anything from it; nullopt with the answer already set when refused.
std::optional<nlohmann::json> ParseBody(const httplib::Request& req, httplib::Response& res) {
  if (!JSONDepthWithin(req.body)) {
    JSONReply(res, 400, {{"error", "JSON nested deeper than " + std::to_string(kMaxJSONDepth) + " levels"}});
    return std::nullopt;
  }
  return nlohmann::json::parse(req.body, nullptr, false);
}

// Connections that have not shown the token yet: more than this many and the oldest
// is closed.
constexpr size_t kMaxUnvouchedConnections = 128;

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  if (host == "::1" || host == "[::1]") return false;  // one address family keeps the Host check exact
  unsigned a, b, c, d;
  char extra;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4) return false;
  return a == 127 && b < 256 && c < 256 && d < 256;
}

tx::Result<Options> ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> tx::Result<std::string> {
      if (i + 1 >= argc) return tx::Fail("missing value for " + arg);
      return std::string(argv[++i]);
    };
    if (arg == "--listen") {
      auto v = value();
      if (!v) return tx::Fail(v.error());
      const size_t colon = v->rfind(':');
      if (colon == std::string::npos) return tx::Fail("--listen wants HOST:PORT");
      o.listenHost = v->substr(0, colon);
      const std::string p = v->substr(colon + 1);
      int port = -1;
      auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
      if (ec != std::errc() || ptr != p.data() + p.size() || port < 0 || port > 65535) {
        return tx::Fail("bad port: " + p);
      }
      o.port = port;
      if (!IsLoopbackHost(o.listenHost)) {
        return tx::Fail("refusing to listen on " + o.listenHost + ": only loopback addresses (127.x.x.x) are allowed");
      }
    } else if (arg == "--token") {
      auto v = value();
      if (!v) return tx::Fail(v.error());
      if (v->empty()) return tx::Fail("--token must not be empty");
      o.token = *v;
    } else {
      return tx::Fail("unknown argument: " + arg + "\nusage: tarvex-devhost [--listen 127.0.0.1:PORT] [--token TOKEN]");
    }
  }
  return o;
}

struct Server::Impl {
  explicit Impl(Options o) : opts(std::move(o)), http(opts.requestDeadline, kMaxUnvouchedConnections) {}

  Options opts;
  HttpHost http;
  EventHub hub;
  std::shared_ptr<DevhostRuntime> runtime;
  std::thread thread;
  // Closes the server a moment after a QuitApp call; joined by Stop, so nothing it
  // touches is destroyed under it. Set once, under mu.
  std::thread quitThread;
  int port = 0;
  std::atomic<bool> quit{false};
  std::mutex mu;
  std::condition_variable cv;
  bool stopped = false;

  std::string HostValue() const { return opts.listenHost + ":" + std::to_string(port); }
  std::string OriginValue() const { return "http://" + HostValue(); }

  // Host and Origin checks shared by every route, and the token for the routes with a
  // body, all before any body is read: an answer (400 or 403) when the request is
  // refused.
  std::optional<std::pair<int, const char*>> Refusal(const httplib::Request& req) const {
    // Two of either leave it open which one a check and a later reader each look at.
    if (req.get_header_value_count("Host") > 1 || req.get_header_value_count("Origin") > 1) {
      return std::pair{400, "duplicate Host or Origin header"};
    }
    if (req.get_header_value("Host") != HostValue()) return std::pair{403, "forbidden"};
    if (req.has_header("Origin") && req.get_header_value("Origin") != OriginValue()) return std::pair{403, "forbidden"};
    if (req.method == "POST" && !TokenOK(req.get_header_value("X-Tx-Token"))) return std::pair{403, "forbidden"};
    return std::nullopt;
  }
  bool TokenOK(const std::string& given) const { return ConstantTimeEqual(given, opts.token); }

  // Notifies under the lock: a waiter may destroy the server as soon as it wakes.
  void MarkStopped() {
    std::lock_guard lock(mu);
    stopped = true;
    cv.notify_all();
  }
};

Server::Server(Options opts) : impl_(std::make_unique<Impl>(std::move(opts))) {
  if (impl_->opts.token.empty()) impl_->opts.token = RandomToken();
}

Server::~Server() { Stop(); }

int Server::port() const { return impl_->port; }
const std::string& Server::token() const { return impl_->opts.token; }
std::string Server::Address() const {
  return "http://" + impl_->HostValue() + "/?token=" + impl_->opts.token;
}
bool Server::quitRequested() const { return impl_->quit.load(); }

tx::Status Server::Start(service::DownloaderService& svc) {
  Impl& im = *impl_;
  if (!IsLoopbackHost(im.opts.listenHost)) return tx::Fail("only loopback addresses may be listened on");
  im.http.set_payload_max_length(16 << 20);
  im.http.set_keep_alive_max_count(1000);

  im.runtime = std::make_shared<DevhostRuntime>(im.hub, [&im] {
    if (im.quit.exchange(true)) return;
    std::lock_guard lock(im.mu);
    // Let the QuitApp reply go out before the listener closes.
    im.quitThread = std::thread([&im] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      im.hub.CloseAll();
      // Returns at once (the connections' threads are waited for by the listener's).
      im.http.Shutdown();
      im.MarkStopped();
    });
  });
  svc.attachRuntime(im.runtime, std::make_shared<std::atomic<bool>>(false));

  im.http.set_pre_routing_handler([&im](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = im.Refusal(req)) {
      JSONReply(res, refusal->first, {{"error", refusal->second}});
      // The body, if any, was not read: the connection cannot carry another request.
      CloseConnectionAfterReply();
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST") VouchForConnection();
    return httplib::Server::HandlerResponse::Unhandled;
  });

  im.http.Post(R"(/call/([A-Za-z0-9_]+))", [&im, &svc](const httplib::Request& req, httplib::Response& res) {
    auto parsed = ParseBody(req, res);
    if (!parsed) return;
    const nlohmann::json& args = *parsed;
    if (args.is_discarded() || !args.is_array()) {
      return JSONReply(res, 400, {{"error", "body must be a JSON array of arguments"}});
    }
    const service::CallResult r = service::Call(svc, req.matches[1].str(), args);
    switch (r.kind) {
      case service::CallResult::Kind::Ok: return JSONReply(res, 200, {{"result", r.result}});
      case service::CallResult::Kind::OpError: return JSONReply(res, 200, {{"error", r.error}});
      case service::CallResult::Kind::BadRequest: return JSONReply(res, 400, {{"error", r.error}});
      case service::CallResult::Kind::Unknown: return JSONReply(res, 404, {{"error", r.error}});
    }
  });

  im.http.Post("/dev/dialog", [&im](const httplib::Request& req, httplib::Response& res) {
    auto parsed = ParseBody(req, res);
    if (!parsed) return;
    const nlohmann::json& body = *parsed;
    std::vector<std::string> answers;
    bool ok = body.is_array();
    if (ok) {
      for (const auto& a : body) {
        if (!a.is_string()) {
          ok = false;
          break;
        }
        answers.push_back(a.get<std::string>());
      }
    }
    if (!ok) return JSONReply(res, 400, {{"error", "body must be a JSON array of texts"}});
    im.runtime->QueueAnswers(answers);
    JSONReply(res, 200, {{"result", nullptr}});
  });

  im.http.Get("/events", [&im](const httplib::Request& req, httplib::Response& res) {
    if (!im.TokenOK(req.get_param_value("token"))) return JSONReply(res, 403, {{"error", "forbidden"}});
    // Held open for as long as the page listens; it never counts as an idle connection.
    VouchForConnection();
    auto sub = im.hub.Subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&im, sub, first = true](size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            const std::string hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          auto ev = sub->Next(std::chrono::seconds(15));
          if (sub->closed() && !ev) {
            sink.done();
            return true;
          }
          const std::string frame = ev ? *ev : std::string(": ping\n\n");
          return sink.write(frame.data(), frame.size());
        },
        [&im, sub](bool) { im.hub.Unsubscribe(sub); });
  });

  im.http.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
#ifdef TX_HAVE_PAGE_ASSETS
    if (const page_assets::Asset* a = page_assets::Find(req.path)) {
      res.set_header("Cache-Control", "no-cache");
      res.set_content(std::string(a->data), std::string(a->mime));
      return;
    }
#endif
    res.status = 404;
    res.set_content("not found", "text/plain");
  });

  im.port = im.opts.port == 0 ? im.http.BindToAnyPort(im.opts.listenHost)
                              : (im.http.BindToPort(im.opts.listenHost, im.opts.port) ? im.opts.port : -1);
  if (im.port <= 0) return tx::Fail("cannot listen on " + im.opts.listenHost + ":" + std::to_string(im.opts.port));
  im.thread = std::thread([&im] {
    im.http.listen_after_bind();
    im.MarkStopped();
  });
  return {};
}

void Server::Wait() {
  std::unique_lock lock(impl_->mu);
  impl_->cv.wait(lock, [&] { return impl_->stopped; });
}

void Server::Stop() {
  if (!impl_) return;
  impl_->hub.CloseAll();
  impl_->http.Shutdown();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The listener has stopped and waited for its connections, so no call can start the
  // quit thread any more.
  std::thread quitter;
  {
    std::lock_guard lock(impl_->mu);
    quitter = std::move(impl_->quitThread);
  }
  if (quitter.joinable()) quitter.join();
}

}  // namespace devhost
