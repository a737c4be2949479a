// The zip extractor against hand-made archives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "archivex/archivex.h"
#include "archivex/testing/archive_builders.h"
#include "archivex/testing/small_disk.h"
#include "archivex/zip_extract.h"
#include "base/text.h"
#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace archivex {
namespace {

using testing::ListTree;
using testing::UnixAttrs;
using testing::WriteZip;
using testing::ZipItem;

// One call of the progress callback: bytes done, bytes in all, percent and message, compared as a
// whole.
struct Report {
  int64_t done, total;
  double percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

class ZipExtract : public ::testing::Test {
 protected:
  // Writes the archive to C:\a.zip and extracts it into C:\out.
  tx::Status Run(const std::vector<ZipItem>& items) {
    EXPECT_TRUE(WriteZip("C:\\a.zip", items));
    // The default parallelism shares work only from 8 MiB, so these small archives are written one
    // by one on this thread.
    return ExtractZipWithProgress("C:\\a.zip", "C:\\out",
                                  [&](int64_t d, int64_t t, double p, const std::string& m) {
                                    reports_.push_back({d, t, p, m});
                                  });
  }
  // Paths on C: that are neither the archive nor under out, listed against cBefore_, the names C:
  // held before the test; any result means a write landed outside the destination.
  std::vector<std::string> OutsideOut() {
    std::vector<std::string> extra;
    for (const auto& p : ListTree("C:\\", cBefore_)) {
      if (p != "a.zip" && !p.starts_with("out\\")) extra.push_back(p);
    }
    return extra;
  }

  txtest::TempDrives drives_;
  // What C: held before the test (nothing on Linux; the system's folders on Windows).
  const std::vector<std::string> cBefore_ = testing::Names("C:\\");
  std::vector<Report> reports_;
};

TEST_F(ZipExtract, ChineseNamesAndProgress) {
  // The first two names are non-UTF-8 bytes from creator 0 without the UTF-8 flag; the third is
  // UTF-8 text without flag 0x0800 and the fourth has it.
  ASSERT_TRUE(Run({
      {.name = "\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt", .data = "gbk", .creator = 0,
       .externalAttrs = 0x20},
      {.name = "\x81\x30\x84\x36.txt", .data = "gb18030", .creator = 0, .externalAttrs = 0x20},
      {.name = "caf\xc3\xa9.txt", .data = "flag clear"},
      {.name = "caf\xc3\xa9-utf8.txt", .data = "flag set", .flag = 0x0800},
      {.name = "plain.txt", .data = "ascii"},
  }));
  EXPECT_EQ(drives_.Read("C:\\out\\中文\\说明.txt"), "gbk");
  // This four-byte name is only checked where the platform can decode GB18030.
  if (txtest::DecodesGB18030()) EXPECT_EQ(drives_.Read("C:\\out\\¥.txt"), "gb18030");
  EXPECT_EQ(drives_.Read("C:\\out\\caf茅.txt"), "flag clear");  // the flag is trusted
  EXPECT_EQ(drives_.Read("C:\\out\\café-utf8.txt"), "flag set");
  EXPECT_EQ(drives_.Read("C:\\out\\plain.txt"), "ascii");
  // The data lengths: 3 + 7 + 10 + 8 + 5 = 33 bytes, all counted since no entry is a folder.
  const int64_t total = 3 + 7 + 10 + 8 + 5;
  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.front(), (Report{0, total, 0, "解压中"}));
  // After the last entry, done reaches total, so an extracting report at 100 percent comes just
  // before the finished one.
  EXPECT_EQ(reports_[reports_.size() - 2], (Report{total, total, 100, "解压中"}));
  EXPECT_EQ(reports_.back(), (Report{total, total, 100, "解压完成"}));
}

TEST_F(ZipExtract, UnsafeNamesAreRefused) {
  // Backslashes become slashes before the check, so the third case is reported as ../evil.txt, and
  // a lone / loses its leading slash and leaves an empty name. Names refused by name are quoted;
  // .. and ./.. pass that check, fail when resolved inside the destination and are shown unquoted.
  const std::pair<std::string, std::string> cases[] = {
      {"../evil.txt", "illegal path in zip: \"../evil.txt\""},
      {"a/../../evil.txt", "illegal path in zip: \"a/../../evil.txt\""},
      {"..\\evil.txt", "illegal path in zip: \"../evil.txt\""},
      {"/", "illegal path in zip: \"\""},
      {"", "illegal path in zip: \"\""},
      {"..", "illegal path in zip: .."},
      {"./..", "illegal path in zip: ./.."},
      {"a/../..", "illegal path in zip: \"a/../..\""},
  };
  for (const auto& [name, want] : cases) {
    // first.txt comes first and is written before the bad entry is reached, so each case also
    // shows that nothing is rolled back.
    auto st = Run({{.name = "first.txt", .data = "1"}, {.name = name, .data = "evil"}});
    ASSERT_FALSE(st) << name;
    EXPECT_EQ(st.error().text(), want);
    EXPECT_EQ(drives_.Read("C:\\out\\first.txt"), "1");  // what was written stays
    EXPECT_EQ(OutsideOut(), std::vector<std::string>{}) << name;
    // A failed run never reports the finished message.
    EXPECT_NE(reports_.back().message, "解压完成");
  }
}

// A link already on disk below the destination (planted by someone else, or left by an
// earlier install) is never written through: the entry fails as an illegal path.
TEST_F(ZipExtract, NeverWritesThroughALinkOnDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "links made by the test need POSIX symlink; on Windows the rule is tested by Win32WriteBeneath";
#else
  // An empty linkTarget makes the link point at C:\outside itself, a folder.
  struct Case {
    const char* linkAt;      // below C:\out
    const char* linkTarget;  // below C:\outside
    const char* entry;
    const char* data;
  };
  const Case cases[] = {
      {"bin", "", "bin/pwn.txt", "pwned"},              // a folder of the entry
      {"a\\b", "", "a/b/c/pwn.txt", "pwned"},           // deeper, with a folder to create below
      {"victim.txt", "victim.txt", "victim.txt", "x"},  // the file itself
      {"new.txt", "new.txt", "new.txt", "x"},           // a dangling link to a new file
      {"dir", "", "dir/sub/", ""},                      // a folder entry
  };
  for (const auto& c : cases) {
    drives_.Write("C:\\outside\\victim.txt", "keep");
    // The link's parent folder must exist before symlink can make the link.
    drives_.Mkdir(winpath::Dir(std::string("C:\\out\\") + c.linkAt));
    const std::string target = drives_.Host(std::string("C:\\outside\\") + c.linkTarget);
    // drives_.Host gives the host path that symlink needs for both ends.
    ASSERT_EQ(::symlink(target.c_str(), drives_.Host(std::string("C:\\out\\") + c.linkAt).c_str()), 0);
    auto st = Run({{.name = "first.txt", .data = "1"}, {.name = c.entry, .data = c.data}});
    ASSERT_FALSE(st) << c.entry;
    // The refusal quotes the entry as it is written in the archive.
    EXPECT_EQ(st.error().text(), "illegal path in zip: " + tx::Quote(c.entry));
    EXPECT_EQ(ListTree("C:\\outside"), std::vector<std::string>{"victim.txt"}) << c.entry;
    EXPECT_EQ(drives_.Read("C:\\outside\\victim.txt"), "keep");
    // Cleared so the next case plants its link in an empty destination.
    ASSERT_TRUE(platform::RemoveAll("C:\\out"));
  }
#endif
}

TEST_F(ZipExtract, RefusesBeforeWritingWhenTheEntriesDoNotFit) {
  // Free space is pretended to be 1000 bytes; it is reset before any assertion, so a failure
  // cannot leave it set.
  platform::SetFreeSpaceForTests(1000);
  auto st = Run({{.name = "a.txt", .data = std::string(3000, 'a')},
                 {.name = "b/", .data = ""},
                 {.name = "b/c.txt", .data = std::string(1000, 'c')}});
  platform::SetFreeSpaceForTests(std::nullopt);
  ASSERT_FALSE(st);
  // Needed is 3000 + 1000 = 4000 bytes, the folder entry adding nothing, shown as 4 KB.
  EXPECT_EQ(st.error().text(), "磁盘空间不足：C: 需要 4 KB，可用 1000 B");
  EXPECT_TRUE(st.error().Is(tx::ErrorKind::NoSpace));
  // The space check comes before the destination is made, so not even C:\out exists.
  EXPECT_FALSE(platform::Exists("C:\\out"));
}

// The space looked sufficient, but the disk filled during the extraction.
TEST_F(ZipExtract, DiskThatFillsAnywayGivesTheSameError) {
  // Incompressible and stored, so the full 200 KiB really has to be written to the small disk.
  const std::string noise = testing::Incompressible(200 * 1024);
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "big.bin", .data = noise, .deflate = false}}));
  drives_.Mkdir("C:\\small");
  auto run = testing::ExtractOntoFullDisk(drives_.Host("C:\\small"), [] { return Extract("C:\\a.zip", "C:\\small\\out"); });
  // The small disk needs private mounts, so the test is skipped where they are not available.
  if (run == testing::SmallDiskRun::Unavailable) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(run, testing::SmallDiskRun::Passed);
}

TEST_F(ZipExtract, OddNamesStayInside) {
  // A leading slash is dropped, a backslash separates folders, and . and empty segments vanish, as
  // the expected tree shows; every parent appears as a folder.
  ASSERT_TRUE(Run({
      {.name = "/abs/file.txt", .data = "abs"},
      {.name = "dir\\file.txt", .data = "backslash"},
      {.name = "x/./y//z.txt", .data = "dots"},
  }));
  EXPECT_EQ(ListTree("C:\\out"), (std::vector<std::string>{
                                     "abs\\", "abs\\file.txt", "dir\\", "dir\\file.txt", "x\\",
                                     "x\\y\\", "x\\y\\z.txt"}));
  EXPECT_EQ(OutsideOut(), std::vector<std::string>{});
}

TEST_F(ZipExtract, NameResolvingToTheRootFailsAsAFile) {
  // a/.. names the destination itself, so the file entry fails when it opens a folder for writing.
  auto st = Run({{.name = "a/..", .data = "x"}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "open C:\\out: is a directory");
}

TEST_F(ZipExtract, ModesByCreator) {
  // Unix creators give their mode bits; creator 0 gives 0444 with the read-only bit 0x01 and 0666
  // without it; any other creator gives none.
  ASSERT_TRUE(Run({
      {.name = "tool", .data = "#!", .externalAttrs = UnixAttrs(0100755)},
      {.name = "ro-dos.txt", .data = "r", .creator = 0, .externalAttrs = 0x21},
      {.name = "rw-dos.txt", .data = "w", .creator = 0, .externalAttrs = 0x20},
      {.name = "other.txt", .data = "o", .creator = 10, .externalAttrs = 0},
      {.name = "unixdir", .data = "", .externalAttrs = UnixAttrs(040755)},
      {.name = "dosdir", .data = "", .creator = 0, .externalAttrs = 0x10},
      {.name = "link", .data = "/etc/passwd", .externalAttrs = UnixAttrs(0120777)},
  }));
  auto mode = [](const char* p) { return platform::Stat(p).value().mode & 0777; };
  EXPECT_EQ(mode("C:\\out\\tool"), txtest::ModeAsStat(0755));
  EXPECT_EQ(mode("C:\\out\\ro-dos.txt"), 0444u);
  // Only the owner bits are checked, since the platform may narrow 0666 when the file is created.
  EXPECT_EQ(mode("C:\\out\\rw-dos.txt") & 0600, 0600u);
  // Creator 10 gives no bits, and a file without bits is made 0444 rather than unreadable.
  EXPECT_EQ(mode("C:\\out\\other.txt"), 0444u);  // no bits: read-only, still readable
  // unixdir has no trailing slash and is a folder by its mode type alone; dosdir is one by the DOS
  // folder bit 0x10.
  EXPECT_TRUE(platform::IsDir("C:\\out\\unixdir"));
  EXPECT_TRUE(platform::IsDir("C:\\out\\dosdir"));
  // A symbolic link entry is written as an ordinary file holding the link text.
  auto link = platform::Lstat("C:\\out\\link");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->isSymlink);
  EXPECT_EQ(drives_.Read("C:\\out\\link"), "/etc/passwd");
}

TEST_F(ZipExtract, OverwritesAndKeepsOtherFiles) {
  // same.txt is longer on disk than the new data, so its content shows the file is replaced whole,
  // not written over in place.
  drives_.Write("C:\\out\\keep.txt", "kept");
  drives_.Write("C:\\out\\same.txt", "old and longer");
  ASSERT_TRUE(Run({{.name = "same.txt", .data = "new"}}));
  EXPECT_EQ(drives_.Read("C:\\out\\same.txt"), "new");
  EXPECT_EQ(drives_.Read("C:\\out\\keep.txt"), "kept");
}

TEST_F(ZipExtract, DirectoriesOnlyAndEmptyArchives) {
  // With only folders the total is 0, yet both reports still come, at 0 percent.
  ASSERT_TRUE(Run({{.name = "a/", .data = ""}, {.name = "a/b/", .data = ""}}));
  EXPECT_EQ(reports_, (std::vector<Report>{{0, 0, 0, "解压中"}, {0, 0, 0, "解压完成"}}));
  EXPECT_TRUE(platform::IsDir("C:\\out\\a\\b"));
  reports_.clear();
  // An archive with no entries is only its end record, which minizip cannot open, so the extractor
  // recognises it itself.
  auto empty = Run({});
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_EQ(reports_, (std::vector<Report>{{0, 0, 0, "解压中"}, {0, 0, 0, "解压完成"}}));
}

// Rewrites bytes of the archive at C:\a.zip.
void Patch(const std::function<void(std::string&)>& f) {
  std::string z = platform::ReadFile("C:\\a.zip").value();
  f(z);
  ASSERT_TRUE(platform::WriteFile("C:\\a.zip", z));
}

TEST_F(ZipExtract, DamagedArchives) {
  const std::string body(4000, 'x');
  auto extract = [] { return Extract("C:\\a.zip", "C:\\out"); };

  // A stored entry whose bytes changed: the checksum fails after the copy, which stays.
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "s.txt", .data = body, .deflate = false}}));
  // Offset 30 + 5 + 100 passes the fixed local header and the 5-byte name and lands on byte 100 of
  // s.txt's stored data.
  Patch([](std::string& z) { z[30 + 5 + 100] = 'y'; });
  auto crc = extract();
  ASSERT_FALSE(crc);
  EXPECT_EQ(crc.error().text(), "zip: checksum error");
  // The checksum is compared only when the entry is closed, so all 4000 bytes were already
  // written.
  EXPECT_EQ(platform::FileSize("C:\\out\\s.txt").value(), 4000);

  // A broken deflate stream.
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "d.txt", .data = body}}));
  // The first 8 bytes of the deflate data are overwritten with 0xff.
  Patch([](std::string& z) { std::memset(z.data() + 30 + 5, 0xff, 8); });
  auto flate = extract();
  ASSERT_FALSE(flate);
  EXPECT_EQ(flate.error().text(), "zip: damaged compressed data");

  // An unsupported compression method (bzip2) in both headers.
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "m.txt", .data = body, .deflate = false}}));
  Patch([](std::string& z) {
    // The method sits at offset 8 of each local header and offset 10 of each central header;
    // changing both keeps the headers in agreement.
    for (size_t at : testing::FindSignature(z, 0x04034b50)) z[at + 8] = 12;
    for (size_t at : testing::FindSignature(z, 0x02014b50)) z[at + 10] = 12;
  });
  auto method = extract();
  ASSERT_FALSE(method);
  EXPECT_EQ(method.error().text(), "zip: unsupported compression algorithm");

  // Truncated: the central directory is gone.
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "t.txt", .data = body}}));
  // The central directory is at the end, so halving the file removes it.
  Patch([](std::string& z) { z.resize(z.size() / 2); });
  auto cut = extract();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text(), "zip: not a valid zip file");

  // Not compressed, not an archive at all, or not there.
  ASSERT_TRUE(platform::WriteFile("C:\\a.zip", "just some text"));
  auto text = extract();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "zip: not a valid zip file");
  auto missing = Extract("C:\\missing.zip", "C:\\out2");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "open C:\\missing.zip: no such file or directory");
  EXPECT_FALSE(platform::Exists("C:\\out2"));
}

TEST_F(ZipExtract, NameWithNulByteIsNotCutShort) {
  // a_b.txt becomes a, NUL, b.txt in every header, while the name length still counts all 7 bytes.
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "a_b.txt", .data = "x"}}));
  Patch([](std::string& z) {
    // find resumes at the patched position, which no longer matches, so each copy is patched once.
    for (size_t at = z.find("a_b.txt"); at != std::string::npos; at = z.find("a_b.txt", at)) {
      z[at + 1] = '\0';
    }
  });
  auto st = Extract("C:\\a.zip", "C:\\out");
  ASSERT_FALSE(st);
  // The NUL stays in the target path, which the platform then refuses.
  EXPECT_EQ(st.error().text(), "path \"C:\\\\out\\\\a\\x00b.txt\": invalid argument");
  EXPECT_EQ(ListTree("C:\\out"), std::vector<std::string>{});
}

TEST_F(ZipExtract, DestinationCannotBeCreated) {
  ASSERT_TRUE(WriteZip("C:\\a.zip", {{.name = "f.txt", .data = "x"}}));
  drives_.Write("C:\\file", "not a folder");
  auto st = Extract("C:\\a.zip", "C:\\file\\out");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().text().find("not a directory"), std::string::npos) << st.error().text();
}


// Several writers against one: the same files with the same bytes, the same first and
// last reports, and a done count that only grows.
class ZipWriters : public ZipExtract {
 protected:
  // from = 0 lets any archive with more than one file and independent entries be shared out;
  // reports are cleared so they belong to the latest run.
  tx::Status Extract(std::string_view dest, unsigned writers) {
    reports_.clear();
    return ExtractZip("C:\\a.zip", dest, [&](int64_t d, int64_t t, double p, const std::string& m) {
      reports_.push_back({d, t, p, m});
    }, {.writers = writers, .from = 0});
  }
  void ExpectSameTrees() {
    const auto one = ListTree("C:\\one"), many = ListTree("C:\\many");
    EXPECT_EQ(one, many);
    for (const auto& p : one) {
      if (p.back() == '\\') continue;
      EXPECT_EQ(drives_.Read("C:\\many\\" + p), drives_.Read("C:\\one\\" + p)) << p;
      EXPECT_EQ(platform::Stat("C:\\many\\" + p).value().mode, platform::Stat("C:\\one\\" + p).value().mode) << p;
    }
  }
};

TEST_F(ZipWriters, SeveralWritersGiveTheSameFilesAndReports) {
  std::vector<ZipItem> items = {{.name = "docs/", .data = "", .externalAttrs = UnixAttrs(0040755)},
                                {.name = "\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt", .data = "gbk", .creator = 0,
                                 .externalAttrs = 0x20},
                                {.name = "empty.txt", .data = ""},
                                {.name = "bin/tool", .data = "#!", .externalAttrs = UnixAttrs(0100755)}};
  // Bytes of the named files: 3 for gbk and 2 for #!; docs/ and empty.txt add none.
  int64_t total = 3 + 2;
  for (int i = 0; i < 40; ++i) {
    // Sizes from a few bytes to 600 KB, several copy buffers for the large ones.
    std::string data(static_cast<size_t>(i * i * 397 + 7), static_cast<char>('a' + i % 26));
    for (size_t k = 0; k < data.size(); k += 4093) data[k] = static_cast<char>(i);
    total += static_cast<int64_t>(data.size());
    items.push_back({.name = "deep/" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin", .data = data,
                     .deflate = i % 3 != 0});
  }
  ASSERT_TRUE(WriteZip("C:\\a.zip", items));
  ASSERT_TRUE(Extract("C:\\one", 1));
  ASSERT_TRUE(Extract("C:\\many", 3));
  ExpectSameTrees();
  // These reports are those of the three-writer run, since Extract clears them first.
  ASSERT_GE(reports_.size(), 3u);
  EXPECT_EQ(reports_.front(), (Report{0, total, 0, "解压中"}));
  EXPECT_EQ(reports_[reports_.size() - 2], (Report{total, total, 100, "解压中"}));
  EXPECT_EQ(reports_.back(), (Report{total, total, 100, "解压完成"}));
  // Progress read from the shared counter while the writers run must never go down.
  for (size_t i = 1; i < reports_.size(); ++i) EXPECT_LE(reports_[i - 1].done, reports_[i].done);
}

// Entries whose order decides the result are written in order whatever the writers:
// a repeated name (the later copy wins), names that differ only in case, a file where
// a later entry needs a folder.
TEST_F(ZipWriters, EntriesThatDependOnOrderAreWrittenInOrder) {
  // A repeated name, names equal but for case, and a file where a later entry needs a folder each
  // make the entries dependent, so both runs write them one by one.
  const std::vector<std::vector<ZipItem>> archives = {
      {{.name = "x.txt", .data = "first"}, {.name = "y.txt", .data = "y"}, {.name = "x.txt", .data = "second"}},
      {{.name = "Read.me", .data = "upper"}, {.name = "z.txt", .data = "z"}, {.name = "READ.ME", .data = "lower"}},
      {{.name = "a", .data = "file"}, {.name = "b.txt", .data = "b"}, {.name = "a/b", .data = "below"}},
  };
  for (const auto& items : archives) {
    ASSERT_TRUE(platform::RemoveAll("C:\\one"));
    ASSERT_TRUE(platform::RemoveAll("C:\\many"));
    ASSERT_TRUE(WriteZip("C:\\a.zip", items));
    auto one = Extract("C:\\one", 1);
    auto many = Extract("C:\\many", 4);
    ASSERT_EQ(one.has_value(), many.has_value()) << items[0].name;
    if (!one) {
      std::string expected = one.error().text();
      // Paths in the error name the destination, so one becomes many before comparing; the search
      // resumes 4 characters on, past the inserted many.
      for (size_t at = expected.find("one"); at != std::string::npos; at = expected.find("one", at + 4)) {
        expected.replace(at, 3, "many");
      }
      EXPECT_EQ(many.error().text(), expected);
    }
    ExpectSameTrees();
  }
}

// A damaged entry in the middle: the same error as one by one, and the earlier
// entries are written.
TEST_F(ZipWriters, AFailingEntryGivesTheErrorOfOneByOne) {
  std::vector<ZipItem> items;
  for (int i = 0; i < 12; ++i) {
    items.push_back({.name = "f" + std::to_string(i) + ".txt", .data = std::string(20000, 'k'), .deflate = false});
  }
  ASSERT_TRUE(WriteZip("C:\\a.zip", items));
  Patch([](std::string& z) {
    const size_t at = testing::FindSignature(z, 0x04034b50)[6];
    // 30 header bytes plus the 6-byte name reach f6.txt's stored data.
    z[at + 30 + 6 + 500] = 'y';  // inside f6.txt's stored bytes
  });
  auto one = Extract("C:\\one", 1);
  auto many = Extract("C:\\many", 3);
  ASSERT_FALSE(one);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().text(), "zip: checksum error");
  EXPECT_EQ(many.error().text(), one.error().text());
  // f0 to f5 are taken before f6, and each writer finishes its current entry, so all of them are
  // written even though f6 failed.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(platform::Exists("C:\\many\\f" + std::to_string(i) + ".txt")) << i;
  EXPECT_NE(reports_.back().message, "解压完成");
}

}  // namespace
}  // namespace archivex
