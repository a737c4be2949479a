#include "pkghash/pkghash.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_drives.h"

namespace {

using Calls = std::vector<std::pair<int64_t, int64_t>>;

TEST(FileMD5WithProgress, KnownDigests) {
  txtest::TempDrives drives;
  drives.Write("D:\\empty.bin", "");
  drives.Write("D:\\abc.txt", "abc");
  struct {
    const char* path;
    const char* want;
  } cases[] = {{"D:\\empty.bin", "d41d8cd98f00b204e9800998ecf8427e"}, {"D:\\abc.txt", "900150983cd24fb0d6963f7d28e17f72"}};
  for (const auto& c : cases) {
    auto got = pkghash::FileMD5WithProgress(c.path);  // no callback
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, c.want) << c.path;
  }
}

TEST(FileMD5WithProgress, MultiChunkFileAndCallbackRule) {
  txtest::TempDrives drives;
  std::string data(5 * 1024 * 1024 / 2, '\0');  // 2.5 MiB: two full chunks and a half one
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  drives.Write("D:\\big.bin", data);
  const int64_t size = static_cast<int64_t>(data.size());

  Calls calls;
  auto got = pkghash::FileMD5WithProgress("D:\\big.bin", [&](int64_t d, int64_t t) { calls.push_back({d, t}); });
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, "3777773793cc4ccade1c3c12b410705c");

  // First (0, size); the chunk that reaches the size is always reported; the end once
  // more. Chunks in between only when 200 ms passed, which a fast machine may not reach.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), std::make_pair(int64_t{0}, size));
  EXPECT_EQ(calls[calls.size() - 2], std::make_pair(size, size));
  EXPECT_EQ(calls.back(), std::make_pair(size, size));
  for (size_t i = 1; i + 2 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first % (1 << 20), 0) << "progress only at chunk ends";
  }
}

TEST(FileMD5WithProgress, EmptyFileReportsStartAndEnd) {
  txtest::TempDrives drives;
  drives.Write("D:\\e", "");
  Calls calls;
  ASSERT_TRUE(pkghash::FileMD5WithProgress("D:\\e", [&](int64_t d, int64_t t) { calls.push_back({d, t}); }));
  EXPECT_EQ(calls, (Calls{{0, 0}, {0, 0}}));
}

TEST(FileMD5WithProgress, MissingFileFailsWithTheSystemText) {
  txtest::TempDrives drives;
  bool called = false;
  auto got = pkghash::FileMD5WithProgress("D:\\nope.zip", [&](int64_t, int64_t) { called = true; });
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "open D:\\nope.zip: no such file or directory");
  EXPECT_FALSE(called);
}

TEST(StreamMD5, PiecesAndFilePrefixGiveTheDigestOfTheWholeFile) {
  txtest::TempDrives drives;
  std::string data(3 * 1024 * 1024 + 17, '\0');  // more than two hashing chunks
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7) % 253);
  drives.Write("D:\\whole.bin", data);
  const std::string want = *pkghash::FileMD5WithProgress("D:\\whole.bin");

  // Uneven pieces; asking for the digest midway keeps the state.
  pkghash::StreamMD5 md5;
  EXPECT_EQ(md5.Hex(), "d41d8cd98f00b204e9800998ecf8427e");
  size_t at = 0;
  for (size_t piece : {1u, 4095u, 262144u, 1000000u}) {
    md5.Update(data.data() + at, piece);
    at += piece;
    (void)md5.Hex();
  }
  md5.Update(data.data() + at, data.size() - at);
  EXPECT_EQ(md5.size(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(md5.Hex(), want);

  // A resumed transfer: the part on disk first, then the bytes that arrive.
  for (int64_t prefix : {int64_t{0}, int64_t{1}, int64_t{1 << 20}, int64_t{2500000}}) {
    SCOPED_TRACE(prefix);
    md5.Update("stale", 5);  // whatever was there before is dropped
    ASSERT_TRUE(pkghash::HashFilePrefix("D:\\whole.bin", prefix, md5));
    EXPECT_EQ(md5.size(), prefix);
    md5.Update(data.data() + prefix, data.size() - static_cast<size_t>(prefix));
    EXPECT_EQ(md5.Hex(), want);
  }

  // A file shorter than the prefix asked for, or no file: an error and nothing kept.
  auto shortFile = pkghash::HashFilePrefix("D:\\whole.bin", static_cast<int64_t>(data.size()) + 1, md5);
  ASSERT_FALSE(shortFile);
  EXPECT_EQ(md5.size(), 0);
  auto missing = pkghash::HashFilePrefix("D:\\nope.bin", 10, md5);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(tx::ErrorKind::NotExist));
}

}  // namespace
