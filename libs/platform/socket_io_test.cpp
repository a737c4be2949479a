// The socket calls on a loopback connection the test makes with the system's own calls.
#include "platform/socket_io.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <future>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// A connected loopback pair: `client` made by connect, `server` by accept.
class LoopbackPair : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
#endif
    const int listener = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string ip;
    SocketAddress(listener, false, &ip, &listenPort);
    ASSERT_EQ(ip, "127.0.0.1");
    ASSERT_GT(listenPort, 0);
    addr.sin_port = htons(static_cast<unsigned short>(listenPort));
    client = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    server = static_cast<int>(::accept(listener, nullptr, nullptr));
    ASSERT_GE(server, 0);
    CloseSocket(listener);
  }
  void TearDown() override {
    if (client >= 0) CloseSocket(client);
    if (server >= 0) CloseSocket(server);
#ifdef _WIN32
    WSACleanup();
#endif
  }
  int client = -1, server = -1, listenPort = 0;
};

TEST_F(LoopbackPair, MovesBytesAndTellsTheEnds) {
  EXPECT_EQ(WaitSocket(server, false, 0ms), SocketReady::Timeout);
  EXPECT_EQ(WaitSocket(client, true, 5s), SocketReady::Yes);
  ASSERT_EQ(SocketSend(client, "hello", 5), 5);
  ASSERT_EQ(WaitSocket(server, false, 5s), SocketReady::Yes);
  char buf[16];
  ASSERT_EQ(SocketRecv(server, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");

  std::string ip;
  int port = 0;
  SocketAddress(server, false, &ip, &port);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(port, listenPort);
  int peerPort = 0, clientPort = 0;
  SocketAddress(server, true, &ip, &peerPort);
  SocketAddress(client, false, &ip, &clientPort);
  EXPECT_EQ(peerPort, clientPort);
  EXPECT_GT(peerPort, 0);

  // The peer sending its end: readable, then the end of the stream.
  ShutdownSocket(client, true);
  ASSERT_EQ(WaitSocket(server, false, 5s), SocketReady::Yes);
  EXPECT_EQ(SocketRecv(server, buf, sizeof buf), 0);
}

// The dev host ends idle connections this way when it stops: a wait on the socket in
// another thread must end then, not when its (long) timeout passes.
TEST_F(LoopbackPair, ShutdownEndsAWaitInAnotherThread) {
  auto waiting = std::async(std::launch::async, [this] { return WaitSocket(server, false, 60s); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
  ShutdownSocket(server);
  ASSERT_EQ(waiting.wait_for(30s), std::future_status::ready) << "the wait outlived the shutdown";
  EXPECT_EQ(waiting.get(), SocketReady::Yes);
  char buf[4];
  EXPECT_EQ(SocketRecv(server, buf, sizeof buf), 0);
}

}  // namespace
}  // namespace platform
