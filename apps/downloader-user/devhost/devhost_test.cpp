/*
 * Runs the dev host server on a system-chosen loopback port over a test DownloaderService, and
 * drives it with an HTTP client and with raw sockets. The tests cover the call protocol and its
 * status codes, exact Host and Origin checks, and the nesting limit applied before parsing. They
 * also cover connections that trickle, stay idle or hold event streams, the token-checked event
 * stream, scripted dialog answers, quitting, and the loopback rule of the argument parser. Each
 * fixture test starts a fresh service and server, so tests share no state.
 */
#include "devhost/server.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/socket_io.h"
#include "service/testing/service_fixture.h"

namespace devhost {
namespace {

// A client connection on raw sockets, for what a client library will not do: send a
// request in pieces, send headers twice, or hold a connection without a request.
class RawConn {
 public:
  explicit RawConn(int port) {
    fd_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConn() { platform::CloseSocket(fd_); }
  RawConn(const RawConn&) = delete;
  RawConn& operator=(const RawConn&) = delete;
  bool connected() const { return connected_; }
  // True only when the whole text went out in one send.
  bool Send(std::string_view s) { return platform::SocketSend(fd_, s.data(), s.size()) == static_cast<long>(s.size()); }
  // Reads until the server closes the connection or `seconds` pass; true when it closed.
  bool ReadUntilClosed(double seconds, std::string* got = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      // A timeout or a failed wait counts as still open.
      if (platform::WaitSocket(fd_, false, left) != platform::SocketReady::Yes) return false;
      const long n = platform::SocketRecv(fd_, buf, sizeof buf);
      // Zero means an orderly close; a receive error also counts as closed.
      if (n <= 0) return true;
      if (got) got->append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

class DevhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    svc = std::make_unique<service::DownloaderService>(service::testing::TestSettings());
    // Port 0 lets the system choose; port() gives the one bound.
    Options opts{"127.0.0.1", 0, "T0KEN"};
    // A short request deadline keeps the trickling test, which waits for the server to close
    // connections, down to a few seconds.
    opts.requestDeadline = std::chrono::milliseconds(1500);
    server = std::make_unique<Server>(opts);
    ASSERT_TRUE(server->Start(*svc));
    cli = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  void TearDown() override {
    // The server is destroyed before the service it was started with.
    server.reset();
    svc.reset();
  }
  httplib::Result CallOp(const std::string& op, const std::string& body,
                         httplib::Headers headers = {{"X-Tx-Token", "T0KEN"}}) {
    return cli->Post(("/call/" + op).c_str(), headers, body, "application/json");
  }

  std::string HostHeader() const { return "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\n"; }
  // An authorised call on a fresh connection that gives up after a few seconds.
  int AuthorisedCallStatus() {
    httplib::Client c("127.0.0.1", server->port());
    c.set_connection_timeout(5, 0);
    c.set_read_timeout(5, 0);
    auto r = c.Post("/call/AppInfo", {{"X-Tx-Token", "T0KEN"}}, "[]", "application/json");
    return r ? r->status : -1;
  }

  txtest::TempDrives drives;
  std::unique_ptr<service::DownloaderService> svc;
  std::unique_ptr<Server> server;
  std::unique_ptr<httplib::Client> cli;
};

TEST_F(DevhostTest, CallAnswersResultOrError) {
  auto r = CallOp("AppInfo", "[]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  auto j = nlohmann::json::parse(r->body);
  // AppInfo answers an object of nine fields.
  EXPECT_EQ(j["result"].size(), 9u);
  EXPECT_EQ(j["result"]["name"], "Tarvex 启动器（用户版）");

  // A refused operation still answers 200, with its message under "error" instead of "result".
  r = CallOp("SetInstallRoot", R"(["D:\\a b"])");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(nlohmann::json::parse(r->body),
            (nlohmann::json{{"error", "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）"}}));

  r = CallOp("SetInstallRoot", R"(["D:\\Tarvex"])");
  // A void operation answers a null result, compared here byte for byte.
  EXPECT_EQ(r->body, R"({"result":null})");
}

TEST_F(DevhostTest, StatusCodes) {
  struct Case {
    std::string op, body;
    httplib::Headers headers;
    int want;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server->port());
  // A missing or wrong token, or a foreign or "null" Origin, gives 403, while an Origin naming the
  // server's own host passes. A body that is not a JSON array, or whose arguments do not match the
  // operation in count or type, gives 400, and an unknown operation gives 404.
  const Case cases[] = {
      {"AppInfo", "[]", {}, 403},
      {"AppInfo", "[]", {{"X-Tx-Token", "wrong"}}, 403},
      {"AppInfo", "[]", {{"X-Tx-Token", "T0KEN"}, {"Origin", "http://evil.example"}}, 403},
      {"AppInfo", "[]", {{"X-Tx-Token", "T0KEN"}, {"Origin", "null"}}, 403},
      {"AppInfo", "[]", {{"X-Tx-Token", "T0KEN"}, {"Origin", "http://" + host}}, 200},
      {"AppInfo", "{}", {{"X-Tx-Token", "T0KEN"}}, 400},
      {"AppInfo", "not json", {{"X-Tx-Token", "T0KEN"}}, 400},
      {"AppInfo", "[1]", {{"X-Tx-Token", "T0KEN"}}, 400},
      {"SetInstallRoot", "[1]", {{"X-Tx-Token", "T0KEN"}}, 400},
      {"NoSuchOp", "[]", {{"X-Tx-Token", "T0KEN"}}, 404},
  };
  for (const auto& c : cases) {
    auto r = CallOp(c.op, c.body, c.headers);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.want) << c.op << " " << c.body;
  }
}

TEST_F(DevhostTest, HostHeaderMustBeExact) {
  httplib::Headers h{{"X-Tx-Token", "T0KEN"}, {"Host", "evil.example:" + std::to_string(server->port())}};
  auto r = cli->Post("/call/AppInfo", h, "[]", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  httplib::Headers h2{{"Host", "localhost:" + std::to_string(server->port())}};
  // "localhost" is refused too, and the page at / is held to the same rule.
  r = cli->Get("/", h2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
}

TEST_F(DevhostTest, DuplicateHostOrOriginIsABadRequest) {
  const std::string host = HostHeader();
  const std::string origin = "Origin: http://127.0.0.1:" + std::to_string(server->port()) + "\r\n";
  // Raw requests are used because the client library sends each header once; Content-Length 2
  // covers the "[]" after the blank line.
  const std::string call = "POST /call/AppInfo HTTP/1.1\r\nX-Tx-Token: T0KEN\r\nContent-Length: 2\r\n";
  // Even two identical headers are refused, not only a second foreign one.
  const std::pair<std::string, std::string> cases[] = {
      {"two Host", call + host + host + "\r\n[]"},
      {"two Host, second foreign", call + host + "Host: evil.example\r\n\r\n[]"},
      {"two Origin", call + host + origin + origin + "\r\n[]"},
      {"two Origin, second foreign", call + host + origin + "Origin: http://evil.example\r\n\r\n[]"},
      {"page, two Host", "GET / HTTP/1.1\r\n" + host + host + "\r\n"},
  };
  for (const auto& [name, request] : cases) {
    RawConn c(server->port());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.Send(request));
    std::string got;
    c.ReadUntilClosed(5, &got);
    // Only the first twelve characters, the status line's start, are compared.
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 400") << name << ": " << got;
  }
}

TEST_F(DevhostTest, DeeplyNestedBodyIsRefusedBeforeParsing) {
  struct Case {
    std::string name, body;
    int want;
    std::string error;
  };
  // The outer bracket plus 64 openings make 65 levels, one over the limit, while deepest stops at
  // exactly 64.
  const std::string tooDeep = "[" + std::string(64, '[') + std::string(64, ']') + "]";  // 65 levels
  const std::string deepest = "[" + std::string(63, '[') + std::string(63, ']') + "]";  // 64 levels
  // 16 << 20 bytes is 16 MiB, all openings, and it gets the same depth error as the short body.
  const std::string brackets(16 << 20, '[');  // the whole allowed body: nothing but openings
  // Depth ignores brackets inside strings, including after an escaped quote, and three nested
  // objects stay far below the limit. These bodies pass the depth check and then fail the argument
  // check, because AppInfo takes no arguments.
  const Case cases[] = {
      {"65 levels", tooDeep, 400, "JSON nested deeper than 64 levels"},
      {"16 MiB of [", brackets, 400, "JSON nested deeper than 64 levels"},
      {"objects", "[" + std::string(70, ' ') + R"({"a":{"a":{"a":1}}}])", 400, "expected 0 arguments, got 1"},
      {"brackets inside a text", R"([")" + std::string(100, '[') + R"("])", 400, "expected 0 arguments, got 1"},
      {"brackets after an escaped quote", R"(["\")" + std::string(100, '[') + R"("])", 400, "expected 0 arguments, got 1"},
      {"64 levels", deepest, 400, "expected 0 arguments, got 1"},
  };
  for (const auto& c : cases) {
    auto r = CallOp("AppInfo", c.body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.want) << c.name;
    EXPECT_NE(r->body.find(c.error), std::string::npos) << c.name << ": " << r->body.substr(0, 200);
  }
  // The dialog endpoint applies the same limit.
  auto r = cli->Post("/dev/dialog", {{"X-Tx-Token", "T0KEN"}}, tooDeep, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_NE(r->body.find("JSON nested deeper than 64 levels"), std::string::npos) << r->body;
}

// Connections that never finish their request hold nothing for long: the authorised
// call is answered while they trickle, and each is closed at the request deadline.
TEST_F(DevhostTest, TricklingConnectionsStallNothing) {
  std::vector<std::unique_ptr<RawConn>> slow;
  // Each slow connection sends an unfinished header line and then one byte every 100 ms, so none
  // ever completes its request.
  for (int i = 0; i < 80; ++i) {
    slow.push_back(std::make_unique<RawConn>(server->port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->Send("POST /call/AppInfo HTTP/1.1\r\nX-Pad");
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : slow) c->Send("a");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // The 300 ms gives the server time to accept all 80 connections before the authorised call is
  // measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AuthorisedCallStatus(), 200);
  // Idle connections, which sent nothing at all, stall nothing either.
  std::vector<std::unique_ptr<RawConn>> idle;
  // These connect and send nothing at all.
  for (int i = 0; i < 80; ++i) idle.push_back(std::make_unique<RawConn>(server->port()));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AuthorisedCallStatus(), 200);
  stop = true;
  trickle.join();
  // Past the deadline every one of them has been closed by the server.
  for (auto& c : slow) EXPECT_TRUE(c->ReadUntilClosed(10));
  for (auto& c : idle) EXPECT_TRUE(c->ReadUntilClosed(10));
}

TEST_F(DevhostTest, OpenEventStreamsStallNothing) {
  std::vector<std::unique_ptr<RawConn>> streams;
  // The token travels in the query string, and the exact Host header is sent.
  const std::string request = "GET /events?token=T0KEN HTTP/1.1\r\n" + HostHeader() + "\r\n";
  for (int i = 0; i < 40; ++i) {
    streams.push_back(std::make_unique<RawConn>(server->port()));
    ASSERT_TRUE(streams.back()->connected());
    ASSERT_TRUE(streams.back()->Send(request));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AuthorisedCallStatus(), 200);
  // The streams stay open past the request deadline: they are not idle connections.
  std::string got;
  // 2.5 s exceeds the 1.5 s request deadline, yet the first stream stays open, and its data so far
  // carries the event-stream content type.
  EXPECT_FALSE(streams.front()->ReadUntilClosed(2.5, &got));
  EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got;
}

TEST_F(DevhostTest, EventsStreamNeedsTokenAndDeliversEvents) {
  // A wrong query token gets 403.
  auto denied = cli->Get("/events?token=wrong");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 403);

  std::string received;
  std::atomic<bool> got{false};
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
    // Returning false from the content receiver ends the GET once the close event's data has
    // arrived.
    c.Get("/events?token=T0KEN", [&](const char* data, size_t n) {
      received.append(data, n);
      if (received.find("data: \"close\"\n\n") != std::string::npos) {
        got = true;
        return false;
      }
      return true;
    });
  });
  // Publish until the reader, which may connect late, has seen one.
  for (int i = 0; i < 100 && !got; ++i) {
    CallOp("RequestClosePrompt", "[]");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reader.join();
  EXPECT_TRUE(got);
  // Events arrive in server-sent-events form: an event line, a data line with the JSON payload,
  // and a blank line.
  EXPECT_NE(received.find("event: app:close-request\ndata: \"close\"\n\n"), std::string::npos) << received;
}

TEST_F(DevhostTest, ScriptedDialogAnswers) {
  drives.Mkdir("D:\\Picked");
  auto q = cli->Post("/dev/dialog", {{"X-Tx-Token", "T0KEN"}},
                     nlohmann::json::array({drives.Host("D:\\Picked"), ""}).dump(), "application/json");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->status, 200);
  auto r = CallOp("SelectInstallDirectory", "[\"\"]");
  EXPECT_EQ(nlohmann::json::parse(r->body)["result"], "D:\\Picked");
  r = CallOp("SelectInstallDirectory", "[\"\"]");  // the "" answer: cancelled
  EXPECT_EQ(nlohmann::json::parse(r->body)["result"], "");
  r = CallOp("SelectInstallDirectory", "[\"\"]");  // nothing queued: cancelled
  EXPECT_EQ(nlohmann::json::parse(r->body)["result"], "");
  // The two cancels left the install root that the first answer set.
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Picked");

  // Answers must be texts, so a number gives 400.
  auto bad = cli->Post("/dev/dialog", {{"X-Tx-Token", "T0KEN"}}, "[1]", "application/json");
  EXPECT_EQ(bad->status, 400);
  auto noToken = cli->Post("/dev/dialog", "[\"x\"]", "application/json");
  EXPECT_EQ(noToken->status, 403);
}

TEST_F(DevhostTest, QuitAppEndsTheServer) {
  auto r = CallOp("QuitApp", "[]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Wait returns once the QuitApp call has ended the server.
  server->Wait();
  EXPECT_TRUE(server->quitRequested());
}

// Whoever waited may destroy the server at once; the thread that closes it after a
// QuitApp must be done with it by then (a use after free under AddressSanitizer).
TEST(DevhostQuit, TheServerMayBeDestroyedAsSoonAsWaitReturns) {
  // Twenty rounds make the race between the closing thread and the destructor likely to show.
  for (int i = 0; i < 20; ++i) {
    service::DownloaderService svc(service::testing::TestSettings());
    auto server = std::make_unique<Server>(Options{"127.0.0.1", 0, "T0KEN"});
    ASSERT_TRUE(server->Start(svc));
    httplib::Client c("127.0.0.1", server->port());
    auto r = c.Post("/call/QuitApp", {{"X-Tx-Token", "T0KEN"}}, "[]", "application/json");
    ASSERT_TRUE(r);
    server->Wait();
    server.reset();
  }
}

TEST(DevhostArgs, LoopbackOnly) {
  const char* ok[] = {"x", "--listen", "127.0.0.1:0", "--token", "abc"};
  auto o = ParseArgs(5, const_cast<char**>(ok));
  ASSERT_TRUE(o) << o.error().text();
  EXPECT_EQ(o->token, "abc");
  for (const char* host : {"0.0.0.0:80", "192.168.1.2:80", "example.com:80", "[::]:80", "127.0.0.1:99999", "127.0.0.1"}) {
    const char* argv[] = {"x", "--listen", host};
    EXPECT_FALSE(ParseArgs(3, const_cast<char**>(argv))) << host;
  }
}

}  // namespace
}  // namespace devhost
