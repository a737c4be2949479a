#include <gtest/gtest.h>

#include "fetchdl/fetchdl.h"

namespace {

TEST(NetErrors, TransientByTextOrKind) {
  struct {
    tx::Error err;
    bool transient;
  } cases[] = {
      {tx::Error("Recv failure: Connection reset by peer"), true},
      {tx::Error("read tcp 1.2.3.4:5: wsarecv: An existing connection was forcibly closed"), true},
      {tx::Error("write: broken pipe"), true},
      {tx::Error("unexpected EOF"), true},
      {tx::Error("dial tcp: i/o timeout"), true},
      {tx::Error("remote error: tls: handshake timeout"), true},
      {tx::Error("SSL connection timeout", tx::ErrorKind::Transient), true},
      {tx::Error("lookup x: Temporary failure in name resolution"), true},
      {tx::Error("connect: Network is unreachable"), true},
      {tx::Error("No route to host"), true},
      {tx::Error("http2: stream closed"), true},
      {tx::Error("http: server closed idle connection"), true},
      {tx::Error("transfer closed with 5 bytes remaining to read", tx::ErrorKind::Transient), true},
      {tx::Error::Wrap("outer", tx::Error("x", tx::ErrorKind::Transient)), true},
      {tx::Error("download http 503"), false},
      {tx::Error("download http 416"), false},
      {tx::Error("Failed to connect to 127.0.0.1 port 1: Connection refused"), false},
      {tx::Error("SSL certificate problem: unable to get local issuer certificate"), false},
      {tx::Error("open D:\\x.zip: permission denied"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fetchdl::isTransientNetErr(c.err), c.transient) << c.err.text();
    EXPECT_EQ(fetchdl::friendlyNetErr(c.err), c.transient ? fetchdl::kFriendlyNetText : c.err.text());
  }
}

TEST(NetErrors, PercentAndPickTotal) {
  EXPECT_EQ(fetchdl::Percent(5, 0), 0);
  EXPECT_EQ(fetchdl::Percent(5, -1), 0);
  EXPECT_DOUBLE_EQ(fetchdl::Percent(1, 3), 100.0 / 3);
  EXPECT_EQ(fetchdl::Percent(7, 5), 100);
  EXPECT_EQ(fetchdl::pickTotal(10, 20, 30), 10);
  EXPECT_EQ(fetchdl::pickTotal(0, 20, 30), 20);
  EXPECT_EQ(fetchdl::pickTotal(-1, 0, 30), 30);
}

}  // namespace
