#include <gtest/gtest.h>

#include "fetchdl/fetchdl.h"

namespace {

// The kind decides, never the words: the transport and the attempts mark what is worth
// retrying where they see it fail.
TEST(NetErrors, TransientByKindAlone) {
  struct {
    tx::Error err;
    bool transient;
  } cases[] = {
      {tx::Error("Recv failure: Connection reset by peer", tx::ErrorKind::Transient, 104), true},
      {tx::Error("SSL connection timeout", tx::ErrorKind::Transient), true},
      {tx::Error("transfer closed with 5 bytes remaining to read", tx::ErrorKind::Transient), true},
      {tx::Error::Wrap("outer", tx::Error("x", tx::ErrorKind::Transient)), true},
      // Network words in the text of an error that is not a network failure.
      {tx::Error("open D:\\videofiles\\pkg.zip: is a directory", tx::ErrorKind::Other, 21), false},
      {tx::Error("rename D:\\broken pipe\\pkg.zip.validator: permission denied", tx::ErrorKind::Permission), false},
      {tx::Error("Recv failure: Connection reset by peer"), false},
      {tx::Error("download http 503"), false},
      {tx::Error("download http 416"), false},
      {tx::Error("Failed to connect to 127.0.0.1 port 1: Connection refused", tx::ErrorKind::Other, 111), false},
      {tx::Error("SSL certificate problem: unable to get local issuer certificate"), false},
      {tx::PausedError(), false},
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
