/*
 * Tests Get against a local test HTTP server whose handler builds one reply per request and which
 * records the requests it received. The cases cover the headers sent, statuses other than 200, the
 * redirect limit and schemes, the body cap, the whole-exchange time limit, which failures count as
 * transient, the fallback from IPv4, and a refused connection. Each test starts its own server.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "netclient/netclient.h"
#include "testing/http_test_server.h"

namespace {

using txtest::HttpReply;
using txtest::HttpRequest;
using namespace std::chrono_literals;

// Every test sends this list; it includes Accept, so Get does not need to suppress libcurl's own
// Accept header.
const std::vector<std::pair<std::string, std::string>> kHeaders = {{"User-Agent", "Tarvex-Downloader/0.1"},
                                                                   {"Accept", "application/json"}};

TEST(Get, SendsOnlyTheGivenHeadersAndReturnsTheBody) {
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::StatusReply(200, "{\"a\":1}"); });
  auto r = netclient::Get(srv.URL("/manifest.json"), kHeaders);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{\"a\":1}");
  EXPECT_FALSE(r->hasReadError);
  auto req = srv.requests().at(0);
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, "/manifest.json");
  EXPECT_EQ(req.Header("User-Agent"), "Tarvex-Downloader/0.1");
  EXPECT_EQ(req.Header("Accept"), "application/json");
  // Only Host, which libcurl adds itself, may appear besides the two given headers, so any default
  // header libcurl added would fail here.
  for (const auto& [k, v] : req.headers) {
    EXPECT_TRUE(k == "Host" || k == "User-Agent" || k == "Accept") << "unexpected header " << k;
  }
}

TEST(Get, OtherStatusesComeBackWithoutBody) {
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::StatusReply(404, "not here"); });
  auto r = netclient::Get(srv.URL("/x"), kHeaders);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  // The body is empty because OnHeader stops the transfer as soon as the headers of a non-200
  // final response are complete.
  EXPECT_EQ(r->body, "");
}

TEST(Get, FollowsRedirectsUpToTen) {
  // /r/N redirects to /r/N-1; /r/0 answers. Ten hops are followed, eleven are not.
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    // substr(3) skips the "/r/" prefix; the handler alternates 301 and 302 so both redirect codes
    // are followed.
    int n = std::stoi(req.target.substr(3));
    if (n == 0) return txtest::StatusReply(200, "end");
    return txtest::Redirect(n % 2 ? 302 : 301, "/r/" + std::to_string(n - 1));
  });
  // /r/10 needs exactly ten redirects, the MAXREDIRS value in Configure; /r/11 needs eleven, and
  // libcurl's error text then mentions redirects.
  auto ok = netclient::Get(srv.URL("/r/10"), kHeaders);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->body, "end");
  auto tooMany = netclient::Get(srv.URL("/r/11"), kHeaders);
  ASSERT_FALSE(tooMany);
  EXPECT_NE(tooMany.error().text().find("redirects"), std::string::npos) << tooMany.error().text();
}

TEST(Get, RedirectToAnotherSchemeIsRefused) {
  // The redirect protocol list set by Configure refuses the file: target, so no response arrives
  // and Get fails.
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::Redirect(302, "file:///etc/passwd"); });
  auto r = netclient::Get(srv.URL("/x"), kHeaders);
  EXPECT_FALSE(r);
}

TEST(Get, BodyCapStopsReadingChunkedAndAnnouncedBodies) {
  std::string big(300 * 1024, 'x');
  for (int64_t cl : {int64_t{-1}, int64_t{-2}}) {  // announced length, and none (read to the close)
    txtest::HttpTestServer srv([&](const HttpRequest&, int) {
      HttpReply r = txtest::StatusReply(200, big);
      r.contentLength = cl;
      return r;
    });
    auto r = netclient::Get(srv.URL("/m"), kHeaders, {.total = 10s, .maxBody = 100 * 1024});
    ASSERT_TRUE(r) << r.error().text();
    // The body is cut to exactly maxBody, and the early stop is no read error because OnBody marks
    // it as capReached.
    EXPECT_EQ(r->body.size(), 100u * 1024);
    EXPECT_FALSE(r->hasReadError);
  }
}

TEST(Get, WholeExchangeLimitCoversAHangBeforeAndDuringTheBody) {
  txtest::HttpTestServer silent([](const HttpRequest&, int) {
    HttpReply r;
    r.silent = true;
    r.cut = HttpReply::Cut::Stall;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  // The silent server sends no headers, so the 300 ms limit ends the exchange with a time-out,
  // which TransportError counts as transient; the 5 s bound shows that the 30 s default did not
  // apply.
  auto r = netclient::Get(silent.URL("/m"), kHeaders, {.total = 300ms});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(tx::ErrorKind::Transient)) << r.error().text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  txtest::HttpTestServer midBody([](const HttpRequest&, int) {
    HttpReply r = txtest::StatusReply(200, std::string(1000, 'x'));
    r.cutAfter = 10;
    r.cut = HttpReply::Cut::Stall;
    return r;
  });
  // Here the headers arrive and the body stalls after 10 bytes, so Get returns the 200 response
  // and reports the time-out as a read error instead of failing.
  auto r2 = netclient::Get(midBody.URL("/m"), kHeaders, {.total = 300ms});
  ASSERT_TRUE(r2) << r2.error().text();  // the answer arrived; reading it failed
  EXPECT_EQ(r2->status, 200);
  EXPECT_TRUE(r2->hasReadError);
}

// A connection dropped during the TLS handshake is a network failure worth retrying,
// like one dropped later.
TEST(Get, AResetDuringTheTLSHandshakeIsTransient) {
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::StatusReply(200); });
  srv.ResetOnArrival();
  // The https address makes libcurl start a TLS handshake, and TransportError judges the failure
  // by its code and the OS error it saw.
  auto r = netclient::Get("https://127.0.0.1:" + std::to_string(srv.port()) + "/", kHeaders, {.total = 10s});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(tx::ErrorKind::Transient)) << r.error().text();
}

TEST(Get, FallsBackToAnyAddressFamilyWhenIPv4CannotConnect) {
  // An IPv6-only server: the IPv4 try cannot reach it, the second try does.
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::StatusReply(200, "v6"); },
                             txtest::HttpTestServer::Family::IPv6);
  // The IPv4 try fails to connect, so Perform retries with any address family; one recorded
  // request shows that only the second try reached the server.
  auto r = netclient::Get(srv.URL("/m"), kHeaders);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->body, "v6");
  EXPECT_EQ(srv.requestCount(), 1);
}

TEST(Get, ConnectionRefusedIsATransportError) {
  int port;
  {
    txtest::HttpTestServer gone([](const HttpRequest&, int) { return txtest::StatusReply(200); });
    // The server is destroyed at the end of this block, so nothing listens on the port any more
    // and the connection below is refused.
    port = gone.port();
  }
  auto r = netclient::Get("http://127.0.0.1:" + std::to_string(port) + "/", kHeaders);
  ASSERT_FALSE(r);
  // Only a non-empty message is required: TransientSocketError does not list a refused connection,
  // so it is not marked transient.
  EXPECT_FALSE(r.error().text().empty());
}

}  // namespace
