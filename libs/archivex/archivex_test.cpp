// Package kinds, the percentage rule and dispatch by kind.
#include "archivex/archivex.h"

#include <gtest/gtest.h>

#include "archivex/testing/archive_builders.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace archivex {
namespace {

// The kind comes from the last element, lower-cased and with surrounding whitespace dropped:
// "a.b.tar" gives ".tar" as no longer kind matches, "dir.d/noext" gives "" since its dot lies in a
// folder name, and the empty input gives ".".
TEST(PackageExt, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},
      {"dir/", ""},
      {"C:\\pkgs\\Tool.TAR.XZ", ".tar.xz"},
      {"a.tar", ".tar"},
      {".zip", ".zip"},
      {"Pkg.TAR.ZST", ".tar.zst"},
      {"a.txz", ".txz"},
      {"a.b.tar", ".tar"},
      {"  D:\\x\\setup.EXE \t", ".exe"},
      {"x.tar.bz2", ".tar.bz2"},
      {"x.tgz", ".tgz"},
      {"x.zst", ".zst"},
      {"x.xz", ".xz"},
      {"///", ""},
      {"noext", ""},
      {"dir.d/noext", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PackageExt(in), want) << in;
}

// Only a parsed URL's path counts, after percent-decoding; text that does not parse, such as a
// non-numeric port or a bad escape, is taken whole, while an opaque address has no path and falls
// back to ".zip".
TEST(PackageExtFromURL, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://cdn.example/dl/tool.txz?sig=abc&x=1", ".tar.xz"},
      {"https://cdn.example/dl/setup.exe", ".exe"},
      {"https://cdn.example/dl/file.rar", ".zip"},
      {"https://cdn.example", ".zip"},
      {"", ".zip"},
      {"   ", ".zip"},
      {"https://cdn.example/p.tgz#part", ".tar.gz"},
      {"https://cdn.example/a%2Etar%2Ezst", ".tar.zst"},        // path is percent-decoded
      {"https://cdn.example/get?file=a.tar.xz", ".zip"},         // the query is not the path
      {"https://cdn.example/x/tool.tar.bz2", ".tar.bz2"},
      {"https://cdn.example/x/a.b", ".zip"},
      {"https://h:port/x/tool.tar.xz", ".tar.xz"},                // not a URL: the whole text
      {"pkgs/100%/tool.zst", ".zst"},                           // bad escape: the whole text
      {"mailto:someone.zst", ".zip"},                           // opaque: no path
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PackageExtFromURL(in), want) << in;
}

// One recorded callback call; the defaulted == lets a whole report be compared at once.
struct Report {
  int64_t done, total;
  double percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

// Percent is done over total times 100, capped at 100 and 0 when total is zero or negative: 1 of 3
// gives 33.33, 300 of 200 gives 100.
TEST(EmitProgress, PercentRule) {
  std::vector<Report> got;
  ProgressFunc f = [&](int64_t d, int64_t t, double p, const std::string& m) {
    got.push_back({d, t, p, m});
  };
  emitProgress(nullptr, 1, 2, kExtracting);  // no callback: nothing happens
  emitProgress(f, 5, 0, kExtracting);
  emitProgress(f, 5, -1, kExtracting);
  emitProgress(f, 1, 3, kExtracting);
  emitProgress(f, 300, 200, kExtracted);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], (Report{5, 0, 0, "解压中"}));
  EXPECT_EQ(got[1], (Report{5, -1, 0, "解压中"}));
  EXPECT_DOUBLE_EQ(got[2].percent, 100.0 / 3);
  EXPECT_EQ(got[3], (Report{300, 200, 100, "解压完成"}));
}

class Dispatch : public ::testing::Test {
 protected:
  txtest::TempDrives drives_;
};

// Kinds without an extractor fail before the destination is made, as the final check shows; a name
// without a dot puts an empty kind into the message.
TEST_F(Dispatch, UnsupportedKinds) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\p.tar.gz", "不支持的安装包格式: .tar.gz（支持 .zip / .tar.zst / .tar.xz）"},
      {"C:\\p.tgz", "不支持的安装包格式: .tgz（支持 .zip / .tar.zst / .tar.xz）"},
      {"C:\\p.tar.bz2", "不支持的安装包格式: .tar.bz2（支持 .zip / .tar.zst / .tar.xz）"},
      {"C:\\setup.exe", "不支持的安装包格式: .exe（支持 .zip / .tar.zst / .tar.xz）"},
      {"C:\\package", "不支持的安装包格式: （支持 .zip / .tar.zst / .tar.xz）"},
  };
  for (const auto& [path, want] : cases) {
    drives_.Write(path, "whatever");
    auto st = ExtractWithProgress(path, "C:\\out", nullptr);
    ASSERT_FALSE(st) << path;
    EXPECT_EQ(st.error().text(), want);
  }
  // Five refusals in a row and none of them created C:\out.
  EXPECT_FALSE(platform::Exists("C:\\out"));
}

// Failures under the bare kinds gain a hint naming the expected kind and keep the library's own
// error as the cause.
TEST_F(Dispatch, BareXzAndZstFailuresAreWrapped) {
  drives_.Write("C:\\p.xz", "plain text, not compressed");
  drives_.Write("C:\\p.zst", "plain text, not compressed");
  auto xz = Extract("C:\\p.xz", "C:\\out");
  ASSERT_FALSE(xz);
  EXPECT_EQ(xz.error().text(),
            "无法解压 C:\\p.xz（需要 .zip 或 .tar.xz）: xz: file format not recognized");
  ASSERT_NE(xz.error().cause(), nullptr);
  EXPECT_EQ(xz.error().cause()->text(), "xz: file format not recognized");

  auto zst = Extract("C:\\p.zst", "C:\\out");
  ASSERT_FALSE(zst);
  EXPECT_EQ(zst.error().text(),
            "无法解压 C:\\p.zst（需要 .zip 或 .tar.zst）: zstd: unknown frame descriptor");

  // The same failure under a ".tar.xz" name is returned unchanged.
  drives_.Write("C:\\p.tar.xz", "plain text, not compressed");
  auto plain = Extract("C:\\p.tar.xz", "C:\\out");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().text(), "xz: file format not recognized");
}

// Upper-case .TXZ and .ZIP and a bare .zst each reach an extractor; archive[3] is the file's
// letter, so "C:\\a.TXZ" extracts into D:\out\a, a folder the extractor creates.
TEST_F(Dispatch, KindsReachTheirExtractors) {
  const std::string tar = testing::MakeTar({{.name = "f.txt", .data = "hello"}});
  ASSERT_TRUE(platform::WriteFile("C:\\a.TXZ", testing::CompressXZ(tar)));
  ASSERT_TRUE(platform::WriteFile("C:\\b.zst", testing::CompressZstd(tar)));
  ASSERT_TRUE(testing::WriteZip("C:\\c.ZIP", {{.name = "f.txt", .data = "hello"}}));
  for (const char* archive : {"C:\\a.TXZ", "C:\\b.zst", "C:\\c.ZIP"}) {
    const std::string dest = std::string("D:\\out\\") + archive[3];
    ASSERT_TRUE(Extract(archive, dest)) << archive;
    EXPECT_EQ(drives_.Read(dest + "\\f.txt"), "hello");
  }
}

}  // namespace
}  // namespace archivex
