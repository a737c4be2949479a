/*
 * Tests onesetupcache against txtest::TempDrives, whose drive-letter paths the tests write and
 * read through d.Write and d.Read. The tests cover the stamp's exact bytes, the center-home and
 * sanitize rules, copies through ".part", both seeding functions, and a multi-home run. Two
 * POSIX-only tests plant symlinks and a file-size limit to check that links in a cache are never
 * written through and that failed writes keep the old files.
 */
#include "onesetupcache/onesetupcache.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>

#include "archivex/testing/archive_builders.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace onesetupcache {
namespace {

using archivex::testing::ListTree;
using Paths = std::vector<std::string>;

// The parent is made first. An ASSERT failure here returns only from this helper, so the caller
// goes on.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  ASSERT_TRUE(platform::MkdirAll(winpath::Dir(path)));
  auto st = archivex::testing::WriteZipOfFiles(path, files);
  ASSERT_TRUE(st) << st.error().text();
}

TEST(OneSetupCache, StampEncoding) {
  EXPECT_EQ(EncodeStamp("ios_dev_image", "1.0", ""), R"({"id":"ios_dev_image","version":"1.0","md5":""})");
  EXPECT_EQ(EncodeStamp("a<b>&c", "v\u2028\u2029", "\"\\\n\r\t\x01\x7f"),
            R"({"id":"a\u003cb\u003e\u0026c","version":"v\u2028\u2029","md5":"\"\\\n\r\t\u0001)" "\x7f" R"("})");
  EXPECT_EQ(EncodeStamp("中文", "\xff", "x"), R"({"id":"中文","version":"\ufffd","md5":"x"})");
}

TEST(OneSetupCache, WriteStamp) {
  txtest::TempDrives d;
  // Every field is trimmed, and the blank version becomes "unknown".
  ASSERT_TRUE(WriteStamp(" D:\\S\\new ", " tj-signed-ipa ", "  ", " ABC "));
  EXPECT_EQ(d.Read("D:\\S\\new\\.tx_onesetup_stamp"), R"({"id":"tj-signed-ipa","version":"unknown","md5":"ABC"})");
  EXPECT_EQ(WriteStamp("  ", "x", "1", "").error().text(), "empty stamp dir");
}

TEST(OneSetupCache, CenterHomeFromDDIDir) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"D:\\Tools\\IosCenter\\bridgebin\\config\\DeveloperDiskImage", "D:\\Tools\\IosCenter"},
      {"C:\\R\\IosCenter\\config\\DeveloperDiskImage\\", "C:\\R\\IosCenter"},
      {" C:/R/IosCenter/./config/DeveloperDiskImage ", "C:\\R\\IosCenter"},
      {"C:\\R\\Home\\x\\y\\DeveloperDiskImage", "C:\\R\\Home\\x"},
      {"C:\\R\\Home\\bridgebin\\y\\DeveloperDiskImage", "C:\\R\\Home"},
      {"C:\\R\\Home\\Config\\DeveloperDiskImage", "C:\\R\\Home"},  // by the parent-of-parent rule
      {"C:\\R\\Home\\config\\developerdiskimage", ""},
      {"C:\\R\\Images", ""},
      {"", ""},
      {"  ", ""},
  };
  // Clean removes the trailing backslash, the forward slashes and "./". "Config" misses the
  // case-sensitive suffix match but still resolves through the grandparent rule. A lower-case last
  // component matches nothing.
  for (const auto& c : cases) EXPECT_EQ(CenterHomeFromDDIDir(c.in), c.want) << c.in;
  EXPECT_EQ(CacheRoot(" D:\\H\\ "), "D:\\H\\cache");
}

TEST(OneSetupCache, Sanitize) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"1.0/beta", "1.0_beta"}, {"C:\\x", "C__x"}, {"1...2", "1_.2"}, {" 2.0:beta/1 ", "2.0_beta_1"},
      {"..", "_"},             {"....", "__"},   {"1.2.3", "1.2.3"},
  };
  // "1...2" shows a pair of dots replaced before the single dot that follows it.
  for (const auto& c : cases) EXPECT_EQ(sanitize(c.in), c.want) << c.in;
}

TEST(OneSetupCache, CopyFileReplacesThroughPart) {
  txtest::TempDrives d;
  d.Write("D:\\src\\a.bin", "new content");
  d.Write("D:\\dst\\a.bin", "old");
  d.Write("D:\\dst\\a.bin.part", "stale half copy");
  // The stale .part is overwritten, then renamed away.
  ASSERT_TRUE(copyFile("D:\\src\\a.bin", "D:\\dst", "D:\\dst\\a.bin"));
  EXPECT_EQ(d.Read("D:\\dst\\a.bin"), "new content");
  EXPECT_FALSE(platform::Exists("D:\\dst\\a.bin.part"));

  // A failed open leaves the earlier copy untouched.
  auto missing = copyFile("D:\\src\\none.bin", "D:\\dst", "D:\\dst\\a.bin");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "open D:\\src\\none.bin: no such file or directory");
  EXPECT_EQ(d.Read("D:\\dst\\a.bin"), "new content");

  EXPECT_EQ(copyIntoDir("D:\\", "D:\\dst", "D:\\dst").error().text(), "invalid archive name");
  EXPECT_EQ(copyIntoDir("", "D:\\dst", "D:\\dst").error().text(), "invalid archive name");
}

TEST(OneSetupCache, SeedDevImage) {
  txtest::TempDrives d;
  const std::string pkg = "D:\\Tarvex\\Downloader\\cache\\ios_dev_image-2.0.zip";
  d.Write(pkg, "zip bytes");

  const std::string ddi = "D:\\Tools\\IosCenter\\bridgebin\\config\\DeveloperDiskImage";
  // ":" and "/" change the folder name only; the stamp keeps the version raw.
  ASSERT_TRUE(SeedDevImage(ddi, pkg, "2.0:beta/1", "abc"));
  EXPECT_EQ(d.Read(ddi + "\\.tx_onesetup_stamp"), R"({"id":"ios_dev_image","version":"2.0:beta/1","md5":"abc"})");
  EXPECT_EQ(d.Read("D:\\Tools\\IosCenter\\cache\\ios_dev_image\\2.0_beta_1\\ios_dev_image-2.0.zip"), "zip bytes");

  // A folder outside any iOS center layout only gets the stamp.
  ASSERT_TRUE(SeedDevImage("D:\\Images", pkg, "", ""));
  EXPECT_EQ(d.Read("D:\\Images\\.tx_onesetup_stamp"), R"({"id":"ios_dev_image","version":"unknown","md5":""})");
  // Nothing but the stamp is created when no center home is derived.
  EXPECT_EQ(ListTree("D:\\Images"), Paths{".tx_onesetup_stamp"});

  // A file where a folder must go makes the stamp's mkdir fail, and that error carries the "write
  // ddi stamp: " prefix.
  d.Write("D:\\Blocked", "file");
  auto blocked = SeedDevImage("D:\\Blocked\\config\\DeveloperDiskImage", pkg, "1", "");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().text().starts_with("write ddi stamp: mkdir D:\\Blocked")) << blocked.error().text();
}

TEST(OneSetupCache, SeedSignedIpaExtractsAndStamps) {
  txtest::TempDrives d;
  const std::string pkg = "D:\\cache\\tj-signed-ipa-1.5.zip";
  MakeZip(pkg, {{"Payload/App.ipa", "ipa"}, {"readme.txt", "r"}});
  const std::string dir = "D:\\Tarvex\\IosCenter\\cache\\tj_signed_ipa\\1.5";

  ASSERT_TRUE(SeedSignedIpa(" D:\\Tarvex\\IosCenter ", pkg, " 1.5 ", "m"));
  // Planted between two runs; the expected tree shows that the second run removed it.
  d.Write(dir + "\\extract\\stale.txt", "left from an older seeding");
  ASSERT_TRUE(SeedSignedIpa("D:\\Tarvex\\IosCenter", pkg, "1.5", "m"));
  EXPECT_EQ(ListTree(dir), (Paths{".tx_onesetup_stamp", "extract\\", "extract\\Payload\\", "extract\\Payload\\App.ipa",
                                  "extract\\readme.txt", "tj-signed-ipa-1.5.zip"}));
  EXPECT_EQ(d.Read(dir + "\\.tx_onesetup_stamp"), R"({"id":"tj-signed-ipa","version":"1.5","md5":"m"})");

  EXPECT_EQ(SeedSignedIpa("  ", pkg, "1", "").error().text(), "empty center home");
}

TEST(OneSetupCache, SeedSignedIpaCopiesWhatItCannotExtract) {
  txtest::TempDrives d;
  d.Write("D:\\p\\Signed.IPA", "ipa bytes");
  d.Write("D:\\p\\signed.tar.gz", "gz bytes");
  // ".IPA" is copied whole, and the .tar.gz is copied because the extractor reports that kind
  // unsupported.
  ASSERT_TRUE(SeedSignedIpa("D:\\H", "D:\\p\\Signed.IPA", "", ""));
  EXPECT_EQ(d.Read("D:\\H\\cache\\tj_signed_ipa\\unknown\\extract\\Signed.IPA"), "ipa bytes");
  ASSERT_TRUE(SeedSignedIpa("D:\\H", "D:\\p\\signed.tar.gz", "2", ""));
  EXPECT_EQ(d.Read("D:\\H\\cache\\tj_signed_ipa\\2\\extract\\signed.tar.gz"), "gz bytes");

  // A broken archive of a supported kind fails, and no stamp is written.
  d.Write("D:\\p\\broken.zip", "not a zip");
  // The package copy is already in place (checked below), but the stamp is not written.
  auto st = SeedSignedIpa("D:\\H", "D:\\p\\broken.zip", "3", "");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("extract signed ipa cache: ")) << st.error().text();
  EXPECT_FALSE(platform::Exists("D:\\H\\cache\\tj_signed_ipa\\3\\.tx_onesetup_stamp"));
  EXPECT_EQ(d.Read("D:\\H\\cache\\tj_signed_ipa\\3\\broken.zip"), "not a zip");
}

// Only the unsupported-kind failure itself falls back to a copy: a broken archive in a
// folder whose name holds the word "不支持" still fails.
TEST(OneSetupCache, SeedSignedIpaFailsForABrokenArchiveWhateverItsPathSays) {
  txtest::TempDrives d;
  d.Write("D:\\不支持\\signed.xz", "not xz");
  // The path contains the same word that the test's comment names, yet only the error kind decides
  // the fallback, so this still fails.
  auto st = SeedSignedIpa("D:\\H", "D:\\不支持\\signed.xz", "4", "");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("extract signed ipa cache: 无法解压 D:\\不支持\\signed.xz"))
      << st.error().text();
  EXPECT_FALSE(platform::Exists("D:\\H\\cache\\tj_signed_ipa\\4\\extract\\signed.xz"));
  EXPECT_FALSE(platform::Exists("D:\\H\\cache\\tj_signed_ipa\\4\\.tx_onesetup_stamp"));
}

// A link already in a center's cache never takes a copy, an extracted file or a stamp
// outside it.
TEST(OneSetupCache, CopiesNeverGoThroughALinkInTheCache) {
#ifdef _WIN32
  GTEST_SKIP() << "links made by the test need POSIX symlink; on Windows the rule is tested by Win32WriteBeneath";
#else
  txtest::TempDrives d;
  d.Write("D:\\outside\\victim.txt", "keep");
  d.Write("D:\\p\\x.zip", "");
  MakeZip("D:\\p\\x.zip", {{"victim.txt", "pwned"}, {"pwn.txt", "pwned"}});
  // Makes the parent, then a symlink between host paths. An ASSERT inside the lambda returns only
  // from the lambda.
  auto link = [&](const char* at, const char* to) {
    ASSERT_TRUE(platform::MkdirAll(winpath::Dir(at)));
    ASSERT_EQ(::symlink(d.Host(to).c_str(), d.Host(at).c_str()), 0) << at;
  };
  // tj_signed_ipa is a link, so MkdirAllBeneath refuses to go through it and the error has kind
  // Escape.
  link("D:\\H\\cache\\tj_signed_ipa", "D:\\outside");
  auto ipa = SeedSignedIpa("D:\\H", "D:\\p\\x.zip", "1", "");
  ASSERT_FALSE(ipa);
  EXPECT_TRUE(ipa.error().Is(tx::ErrorKind::Escape)) << ipa.error().text();

  link("D:\\C2\\cache\\tj_signed_ipa\\1\\extract", "D:\\outside");
  EXPECT_TRUE(SeedSignedIpa("D:\\C2", "D:\\p\\x.zip", "1", ""));  // the link is replaced by a folder
  EXPECT_EQ(d.Read("D:\\C2\\cache\\tj_signed_ipa\\1\\extract\\pwn.txt"), "pwned");

  const std::string ddi = "D:\\Center\\config\\DeveloperDiskImage";
  link("D:\\Center\\cache\\ios_dev_image", "D:\\outside");
  auto dev = SeedDevImage(ddi, "D:\\p\\x.zip", "2", "");
  ASSERT_FALSE(dev);
  EXPECT_TRUE(dev.error().Is(tx::ErrorKind::Escape)) << dev.error().text();

  // A stamp that is a link is replaced, not written through.
  ASSERT_TRUE(platform::Remove(ddi + "\\.tx_onesetup_stamp"));  // written before the copy failed
  link("D:\\Center\\config\\DeveloperDiskImage\\.tx_onesetup_stamp", "D:\\outside\\victim.txt");
  ASSERT_TRUE(WriteStamp(ddi, "ios_dev_image", "2", ""));
  // WriteFileAtomic replaced the link with a regular file instead of writing through it.
  EXPECT_FALSE(platform::Lstat(ddi + "\\.tx_onesetup_stamp")->isSymlink);

  // Neither a copy nor an extraction reached the link target.
  EXPECT_EQ(ListTree("D:\\outside"), Paths{"victim.txt"});
  EXPECT_EQ(d.Read("D:\\outside\\victim.txt"), "keep");
#endif
}

// A stamp or copy that cannot be written whole leaves the old one as it was.
TEST(OneSetupCache, FailedWritesKeepTheOldStampAndCopy) {
#ifdef _WIN32
  GTEST_SKIP() << "failing writes are made with a file-size limit, which Windows lacks";
#else
  txtest::TempDrives d;
  ASSERT_TRUE(WriteStamp("D:\\S", "tj-signed-ipa", "1.0", "old"));
  const std::string old = d.Read("D:\\S\\.tx_onesetup_stamp");
  d.Write("D:\\S\\v\\pkg.zip", "old package");
  d.Write("D:\\p\\pkg.zip", std::string(4096, 'n'));
  // Files may not grow past 16 bytes for a moment: every longer write fails.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto stamp = WriteStamp("D:\\S", "tj-signed-ipa", "2.0-with-a-longer-version", "new");
  // Root "D:\", kind "S" and version "v" target the existing D:\S\v\pkg.zip; the 4096-byte source
  // exceeds the 16-byte limit.
  auto copy = copyArchiveToVersionCache("D:\\", "S", "D:\\p\\pkg.zip", "v");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(stamp);
  EXPECT_FALSE(copy);
  EXPECT_EQ(d.Read("D:\\S\\.tx_onesetup_stamp"), old);
  EXPECT_EQ(d.Read("D:\\S\\v\\pkg.zip"), "old package");
  // No .part is left behind by the failed copy.
  EXPECT_EQ(ListTree("D:\\S"), (Paths{".tx_onesetup_stamp", "v\\", "v\\pkg.zip"}));
#endif
}

TEST(OneSetupCache, SeedManyTriesEveryHome) {
  txtest::TempDrives d;
  d.Write("D:\\p\\x.ipa", "ipa");
  // A file at First's cache path makes First fail; the blank home is skipped and Second is still
  // seeded.
  d.Write("D:\\First\\cache", "a file where the cache folder belongs");
  auto st = SeedSignedIpaMany({"D:\\First", "  ", "D:\\Second"}, "D:\\p\\x.ipa", "1", "");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("mkdir D:\\First\\cache")) << st.error().text();
  EXPECT_EQ(d.Read("D:\\Second\\cache\\tj_signed_ipa\\1\\extract\\x.ipa"), "ipa");
  // An empty list of homes returns Ok.
  EXPECT_TRUE(SeedSignedIpaMany({}, "D:\\p\\x.ipa", "1", ""));
}

}  // namespace
}  // namespace onesetupcache
