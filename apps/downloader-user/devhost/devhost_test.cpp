#include "devhost/server.h"

#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "service/testing/service_fixture.h"

namespace devhost {
namespace {

class DevhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    svc = std::make_unique<service::DownloaderService>(service::testing::TestSettings());
    server = std::make_unique<Server>(Options{"127.0.0.1", 0, "T0KEN"});
    ASSERT_TRUE(server->Start(*svc));
    cli = std::make_unique<httplib::Client>("127.0.0.1", server->port());
  }
  void TearDown() override {
    server.reset();
    svc.reset();
  }
  httplib::Result CallOp(const std::string& op, const std::string& body,
                         httplib::Headers headers = {{"X-Tx-Token", "T0KEN"}}) {
    return cli->Post(("/call/" + op).c_str(), headers, body, "application/json");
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
  EXPECT_EQ(j["result"].size(), 9u);
  EXPECT_EQ(j["result"]["name"], "Tarvex 启动器（用户版）");

  r = CallOp("SetInstallRoot", R"(["D:\\a b"])");
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(nlohmann::json::parse(r->body),
            (nlohmann::json{{"error", "安装目录不能包含空格，请改用英文路径（如 D:\\Tarvex）"}}));

  r = CallOp("SetInstallRoot", R"(["D:\\Tarvex"])");
  EXPECT_EQ(r->body, R"({"result":null})");
}

TEST_F(DevhostTest, StatusCodes) {
  struct Case {
    std::string op, body;
    httplib::Headers headers;
    int want;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server->port());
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
  r = cli->Get("/", h2);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
}

TEST_F(DevhostTest, EventsStreamNeedsTokenAndDeliversEvents) {
  auto denied = cli->Get("/events?token=wrong");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 403);

  std::string received;
  std::atomic<bool> got{false};
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(10, 0);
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
  EXPECT_EQ(svc->GetInstallRoot(), "D:\\Picked");

  auto bad = cli->Post("/dev/dialog", {{"X-Tx-Token", "T0KEN"}}, "[1]", "application/json");
  EXPECT_EQ(bad->status, 400);
  auto noToken = cli->Post("/dev/dialog", "[\"x\"]", "application/json");
  EXPECT_EQ(noToken->status, 403);
}

TEST_F(DevhostTest, QuitAppEndsTheServer) {
  auto r = CallOp("QuitApp", "[]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  server->Wait();
  EXPECT_TRUE(server->quitRequested());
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
