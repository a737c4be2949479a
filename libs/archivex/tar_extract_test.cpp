// The tar.xz and tar.zst extractors against hand-made streams; every case runs for
// both compressions.
#include <gtest/gtest.h>
#include <unistd.h>

#include "archivex/archivex.h"
#include "archivex/testing/archive_builders.h"
#include "archivex/testing/small_disk.h"
#include "base/text.h"
#include "platform/platform.h"
#include "testing/platform_facts.h"
#include "testing/temp_drives.h"
#include "winpath/winpath.h"

namespace archivex {
namespace {

using testing::CompressXZ;
using testing::CompressZstd;
using testing::ListTree;
using testing::MakeTar;
using testing::TarItem;

// One progress call as recorded; the defaulted == lets whole sequences be compared.
struct Report {
  int64_t done, total;
  double percent;
  std::string message;
  bool operator==(const Report&) const = default;
};

// The archive's extension picks the extractor through PackageExt, and the compress pointer also
// tells the codecs apart in the checks below.
struct Codec {
  const char* archive;  // where the archive is written
  std::string (*compress)(std::string_view);
};
std::string XZ(std::string_view d) { return CompressXZ(d); }
std::string Zstd(std::string_view d) { return CompressZstd(d); }
const Codec kXZ{"C:\\a.tar.xz", XZ};
const Codec kZstd{"C:\\a.tar.zst", Zstd};

// Every TEST_P runs once per codec.
class TarExtract : public ::testing::TestWithParam<Codec> {
 protected:
  // Writes `bytes` as the archive and extracts it into C:\out.
  tx::Status RunBytes(const std::string& bytes) {
    // Cleared so that each run in a loop sees only its own reports.
    reports_.clear();
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_TRUE(platform::WriteFile(GetParam().archive, bytes));
    return ExtractWithProgress(GetParam().archive, "C:\\out",
                               [&](int64_t d, int64_t t, double p, const std::string& m) {
                                 reports_.push_back({d, t, p, m});
                               });
  }
  tx::Status Run(const std::vector<TarItem>& items) {
    return RunBytes(GetParam().compress(MakeTar(items)));
  }
  // Entries of C:\ other than the archive and the destination.
  std::vector<std::string> OutsideOut() {
    std::vector<std::string> extra;
    // Dropping "C:\" makes the archive's name match ListTree's relative names, such as "a.tar.xz".
    const std::string archive = std::string(GetParam().archive).substr(3);
    for (const auto& p : ListTree("C:\\", cBefore_)) {
      if (p != archive && !p.starts_with("out\\")) extra.push_back(p);
    }
    return extra;
  }

  // Declared before cBefore_, so the drives are set up before cBefore_ lists C:.
  txtest::TempDrives drives_;
  // What C: held before the test (nothing on Linux; the system's folders on Windows).
  const std::vector<std::string> cBefore_ = testing::Names("C:\\");
  std::vector<Report> reports_;
};

TEST_P(TarExtract, EntriesLandInPlace) {
  // Traced: "./bin" loses "./"; late/file.txt comes before its folder entry; never/listed gets its
  // folders from createFileInside; "/abs" loses "/"; "dir\" becomes "dir/"; ".//twice.txt" loses
  // "./" and then "/".
  ASSERT_TRUE(Run({
      {.name = "./bin/tool.exe", .data = "tool", .mode = 0755},
      {.name = "late/file.txt", .data = "before its folder"},
      {.name = "late/", .type = '5', .mode = 0755},
      {.name = "never/listed/f.txt", .data = "no folder entry"},
      {.name = "/abs/file.txt", .data = "abs"},
      {.name = "dir\\file.txt", .data = "backslash"},
      {.name = ".//twice.txt", .data = "dot slash slash"},
  }));
  // ListTree marks folders with a trailing "\".
  EXPECT_EQ(ListTree("C:\\out"),
            (std::vector<std::string>{"abs\\", "abs\\file.txt", "bin\\", "bin\\tool.exe", "dir\\",
                                      "dir\\file.txt", "late\\", "late\\file.txt", "never\\",
                                      "never\\listed\\", "never\\listed\\f.txt", "twice.txt"}));
  EXPECT_EQ(drives_.Read("C:\\out\\bin\\tool.exe"), "tool");
  const int64_t size = platform::FileSize(GetParam().archive).value();
  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.front(), (Report{0, size, 0, "解压中"}));
  EXPECT_EQ(reports_.back(), (Report{size, size, 100, "解压完成"}));
  // consumed() counts compressed bytes, so no report goes past the archive's size.
  for (const Report& r : reports_) EXPECT_LE(r.done, size);
}

TEST_P(TarExtract, UnsafeNamesAreRefused) {
  // "../x", "a/../../x" and "a/../.." fail the name check; "..\x" becomes "../x" and fails it too,
  // with the stored name quoted (its backslash escaped). "" is empty. ".." and "./.." (which
  // becomes "..") pass the name check and fail in targetInside, which reports the normalised name
  // unquoted.
  const std::pair<std::string, std::string> cases[] = {
      {"../x", "illegal path in tar: \"../x\""},
      {"a/../../x", "illegal path in tar: \"a/../../x\""},
      {"..\\x", "illegal path in tar: \"..\\\\x\""},  // the stored name, quoted
      {"", "illegal path in tar: \"\""},  // a truly empty stored name
      {"..", "illegal path in tar: .."},
      {"./..", "illegal path in tar: .."},             // the normalised name
      {"a/../..", "illegal path in tar: \"a/../..\""},
  };
  for (const auto& [name, want] : cases) {
    // first.txt comes before the bad entry, so it shows that earlier entries stay on disk while
    // extraction stops at the bad one.
    auto st = Run({{.name = "first.txt", .data = "1"}, {.name = name, .data = "evil"}});
    ASSERT_FALSE(st) << name;
    EXPECT_EQ(st.error().text(), want);
    EXPECT_EQ(drives_.Read("C:\\out\\first.txt"), "1");
    EXPECT_EQ(OutsideOut(), std::vector<std::string>{}) << name;
    // The early return skips the final report.
    EXPECT_NE(reports_.back().message, "解压完成");
  }
}

// "./" and "/" name the destination itself, which the extraction makes anyway.
TEST_P(TarExtract, EntryNamingTheDestinationItselfIsSkipped) {
  // "./" and "/" are empty once normalised but not empty as stored, so they are skipped; their
  // 0700 never reaches the folder.
  auto st = Run({{.name = "./", .type = '5', .mode = 0700},
                 {.name = "/", .type = '5'},
                 {.name = "./a.txt", .data = "a"}});
  ASSERT_TRUE(st) << st.error().text();
  EXPECT_EQ(ListTree("C:\\out"), std::vector<std::string>{"a.txt"});
  // The folder keeps the 0755 that makeDestRoot gave it.
  EXPECT_EQ(platform::Stat("C:\\out").value().mode & 0777, txtest::DirModeAsStat(0755));
}

// An archive made the usual way, "tar -C dir -cf x.tar .", begins with a "./" entry.
TEST_P(TarExtract, ArchiveMadeByTarOfAFolder) {
  drives_.Write("C:\\src\\a.txt", "a");
  drives_.Write("C:\\src\\sub\\b.txt", "b");
  // Uses the host's tar program, and skips when there is none or it fails.
  auto rc = platform::RunAndWait("tar", {"-C", drives_.Host("C:\\src"), "-cf", drives_.Host("C:\\x.tar"), "."});
  if (!rc || *rc != 0) GTEST_SKIP() << "no tar program here";
  const std::string tar = platform::ReadFile("C:\\x.tar").value();
  // The archive starts with an entry named "./".
  ASSERT_EQ(tar.substr(0, 2), "./");
  ASSERT_TRUE(RunBytes(GetParam().compress(tar)));
  EXPECT_EQ(ListTree("C:\\out"), (std::vector<std::string>{"a.txt", "sub\\", "sub\\b.txt"}));
  EXPECT_EQ(drives_.Read("C:\\out\\sub\\b.txt"), "b");
}

TEST_P(TarExtract, LongNamesFromPaxAndGnuHeaders) {
  // Both names are longer than the 100-byte ustar name field, and one holds letters outside Latin
  // script.
  const std::string deep = std::string(120, 'd') + "/安装包/" + std::string(60, 'f') + ".txt";
  const std::string gnu = std::string(110, 'g') + "/name.txt";
  // The 'x' entry's PAX path replaces the next header's name, and the 'L' entry's NUL-ended name
  // replaces the next header's cut name.
  auto long_ = Run({
      {.name = "PaxHeaders/x", .type = 'x', .data = testing::PaxRecord("path", deep)},
      {.name = "short-ustar-name", .data = "pax"},
      {.name = "././@LongLink", .type = 'L', .data = gnu + std::string(1, '\0')},
      {.name = gnu.substr(0, 100), .data = "gnu"},
  });
  ASSERT_TRUE(long_) << long_.error().text();
  EXPECT_EQ(drives_.Read("C:\\out\\" + winpath::FromSlash(deep)), "pax");
  EXPECT_EQ(drives_.Read("C:\\out\\" + winpath::FromSlash(gnu)), "gnu");
  // The PAX name is the stored name that the safety tests see.
  auto st = Run({{.name = "PaxHeaders/y", .type = 'x', .data = testing::PaxRecord("path", "../evil")},
                 {.name = "harmless", .data = "x"}});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "illegal path in tar: \"../evil\"");
}

TEST_P(TarExtract, LinksAndSpecialEntriesAreSkipped) {
  // The symlink to "/" is skipped, so "escape" is made as a real folder inside out; the hard link,
  // the FIFO and the device are skipped.
  ASSERT_TRUE(Run({
      {.name = "escape", .type = '2', .linkname = "/"},
      {.name = "escape/etc-passwd", .data = "must land inside"},
      {.name = "hard", .type = '1', .linkname = "../../outside"},
      {.name = "fifo", .type = '6'},
      {.name = "chardev", .type = '3'},
      {.name = "ok.txt", .data = "ok"},
  }));
  EXPECT_EQ(ListTree("C:\\out"),
            (std::vector<std::string>{"escape\\", "escape\\etc-passwd", "ok.txt"}));
  EXPECT_EQ(OutsideOut(), std::vector<std::string>{});
}

// A link already on disk below the destination (link entries themselves are skipped) is
// never written through: the entry fails as an illegal path.
TEST_P(TarExtract, NeverWritesThroughALinkOnDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "links made by the test need POSIX symlink; on Windows the rule is tested by Win32WriteBeneath";
#else
  struct Case {
    const char* linkAt;      // below C:\out
    const char* linkTarget;  // below C:\outside
    TarItem entry;
  };
  // Cases: a link as the parent folder, a link two levels down, links to an existing file and to a
  // missing one, and a folder entry below a link; an empty linkTarget points at C:\outside itself.
  const Case cases[] = {
      {"bin", "", {.name = "bin/pwn.txt", .data = "pwned"}},
      {"a\\b", "", {.name = "./a/b/c/pwn.txt", .data = "pwned"}},
      {"victim.txt", "victim.txt", {.name = "victim.txt", .data = "x"}},
      {"new.txt", "new.txt", {.name = "new.txt", .data = "x"}},
      {"dir", "", {.name = "dir/sub/", .type = '5', .mode = 0755}},
  };
  for (const auto& c : cases) {
    // Written again in each round, so every case starts from "keep".
    drives_.Write("C:\\outside\\victim.txt", "keep");
    // The link's parent must exist: C:\out for "bin", C:\out\a for "a\b".
    drives_.Mkdir(winpath::Dir(std::string("C:\\out\\") + c.linkAt));
    const std::string target = drives_.Host(std::string("C:\\outside\\") + c.linkTarget);
    ASSERT_EQ(::symlink(target.c_str(), drives_.Host(std::string("C:\\out\\") + c.linkAt).c_str()), 0);
    auto st = Run({{.name = "first.txt", .data = "1"}, c.entry});
    ASSERT_FALSE(st) << c.entry.name;
    // illegalPath turns the Escape error into the quoted stored name.
    EXPECT_EQ(st.error().text(), "illegal path in tar: " + tx::Quote(c.entry.name));
    EXPECT_EQ(ListTree("C:\\outside"), std::vector<std::string>{"victim.txt"}) << c.entry.name;
    EXPECT_EQ(drives_.Read("C:\\outside\\victim.txt"), "keep");
    // Clears out so that the next case starts without the old link.
    ASSERT_TRUE(platform::RemoveAll("C:\\out"));
  }
#endif
}

// A tiny archive declaring a sparse 1 TiB file is refused before the file is made.
TEST_P(TarExtract, EntryLargerThanTheFreeSpaceIsRefused) {
  // A GNU sparse 1.0 map with one region: offset 1099511627775 (2^40 - 1) and length 1, so 1 TiB
  // is declared and one byte is stored; the map fills a 512-byte block.
  std::string map = "1\n1099511627775\n1\n";
  map.resize(512, '\0');
  const std::string pax = testing::PaxRecord("GNU.sparse.major", "1") + testing::PaxRecord("GNU.sparse.minor", "0") +
                          testing::PaxRecord("GNU.sparse.name", "huge.bin") +
                          testing::PaxRecord("GNU.sparse.realsize", "1099511627776");
  // 10 << 30 is 10 GiB, shown as "10 GB".
  platform::SetFreeSpaceForTests(10ull << 30);
  // small.txt asks for the free space (10 GiB) and uses 4 bytes of it. huge.bin needs 2^40, more
  // than what is left, so the free space is asked for again, is still too small, and the entry
  // fails before its file is made.
  auto st = Run({{.name = "small.txt", .data = "fits"},
                 {.name = "PaxHeaders/huge.bin", .type = 'x', .data = pax},
                 {.name = "GNUSparseFile.0/huge.bin", .data = map + "x"}});
  // Reset before the assertions, so a failing ASSERT cannot leave the override in place.
  platform::SetFreeSpaceForTests(std::nullopt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "磁盘空间不足：C: 需要 1 TB，可用 10 GB");
  EXPECT_TRUE(st.error().Is(tx::ErrorKind::NoSpace));
  EXPECT_EQ(ListTree("C:\\out"), std::vector<std::string>{"small.txt"});
}

TEST_P(TarExtract, DiskThatFillsAnywayGivesTheSameError) {
  const std::string noise = testing::Incompressible(200 * 1024);
  ASSERT_TRUE(platform::WriteFile(GetParam().archive, GetParam().compress(MakeTar({{.name = "big.bin", .data = noise}}))));
  drives_.Mkdir("C:\\small");
  // Here the disk runs out while the data is written rather than at the free-space check; the
  // helper judges the error that results.
  auto run = testing::ExtractOntoFullDisk(drives_.Host("C:\\small"), [] { return Extract(GetParam().archive, "C:\\small\\out"); });
  // Skipped where private mounts cannot be made.
  if (run == testing::SmallDiskRun::Unavailable) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(run, testing::SmallDiskRun::Passed);
}

TEST_P(TarExtract, Modes) {
  ASSERT_TRUE(Run({
      {.name = "zero", .data = "0", .mode = 0},
      {.name = "ro", .data = "r", .mode = 0444},
      {.name = "exe", .data = "x", .mode = 0755},
      {.name = "suid", .data = "s", .mode = 04755},
  }));
  // Masking with 07777 keeps set-id bits visible; suid's 04755 comes out as 0755 because the
  // extractor keeps only 0777, and the 0 of "zero" becomes 0644.
  auto mode = [](const char* p) { return platform::Stat(p).value().mode & 07777; };
  EXPECT_EQ(mode("C:\\out\\zero"), txtest::ModeAsStat(0644));
  EXPECT_EQ(mode("C:\\out\\ro"), 0444u);
  EXPECT_EQ(mode("C:\\out\\exe"), txtest::ModeAsStat(0755));
  EXPECT_EQ(mode("C:\\out\\suid"), txtest::ModeAsStat(0755));
}

TEST_P(TarExtract, EmptyArchiveReportsStartAndEnd) {
  // An archive without entries still succeeds and gives exactly the start and end reports.
  ASSERT_TRUE(Run({}));
  const int64_t size = platform::FileSize(GetParam().archive).value();
  EXPECT_EQ(reports_, (std::vector<Report>{{0, size, 0, "解压中"}, {size, size, 100, "解压完成"}}));
}

TEST_P(TarExtract, TruncatedAndCorrupt) {
  // Incompressible, so the archive is large enough to be decoded on the helper thread.
  const std::string big = testing::Incompressible(1200000);
  const std::string packed =
      GetParam().compress(MakeTar({{.name = "a.txt", .data = "first"}, {.name = "big", .data = big}}));

  // Cutting the last 40 compressed bytes leaves a.txt, which is written before the damage is
  // reached.
  auto cut = RunBytes(packed.substr(0, packed.size() - 40));
  ASSERT_FALSE(cut);
  EXPECT_EQ(drives_.Read("C:\\out\\a.txt"), "first");  // written before the damage: kept

  std::string flipped = packed;
  // Flips 16 bytes in the middle of the compressed data.
  for (size_t i = packed.size() / 2; i < packed.size() / 2 + 16; ++i) flipped[i] ^= 0x55;
  auto corrupt = RunBytes(flipped);
  ASSERT_FALSE(corrupt);

  // The codec is told by comparing function pointers.
  const bool xz = GetParam().compress == XZ;
  // readerError prefers the decompressor's own error over libarchive's message.
  EXPECT_EQ(cut.error().text(), xz ? "unexpected end of input" : "zstd: unexpected end of input");
  if (xz) EXPECT_EQ(corrupt.error().text(), "compressed data is corrupt");
  else EXPECT_TRUE(corrupt.error().text().starts_with("zstd: ")) << corrupt.error().text();
}

TEST_P(TarExtract, DamagedTarInsideGoodCompression) {
  std::string tar = MakeTar({{.name = "a.txt", .data = std::string(2000, 'a')}});
  tar[148] = 'x';  // header checksum
  auto st = RunBytes(GetParam().compress(tar));
  ASSERT_FALSE(st);
  // libarchive's message arrives with the "tar: " prefix that readerError adds.
  EXPECT_TRUE(st.error().text().starts_with("tar: ")) << st.error().text();

  // A tar cut inside an entry's data.
  auto cut = RunBytes(GetParam().compress(MakeTar({{.name = "a.txt", .data = std::string(2000, 'a')}})
                                              .substr(0, 1024)));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text(), "tar: Truncated tar archive");
}

TEST_P(TarExtract, NotCompressedAtAll) {
  // A plain tar at a compressed name is refused by the decompressor, with each codec's own
  // message.
  auto st = RunBytes(MakeTar({{.name = "a.txt", .data = "plain tar"}}));
  ASSERT_FALSE(st);
  const bool xz = GetParam().compress == XZ;
  EXPECT_EQ(st.error().text(),
            xz ? "xz: file format not recognized" : "zstd: unknown frame descriptor");
  // The start was reported before the decompressor saw the data.
  EXPECT_EQ(reports_.size(), 1u);
  // Nothing is written.
  EXPECT_FALSE(platform::Exists("C:\\out\\a.txt"));
}

// The instances are named "xz" and "zstd".
INSTANTIATE_TEST_SUITE_P(Codecs, TarExtract, ::testing::Values(kXZ, kZstd),
                         [](const auto& info) { return info.param.compress == XZ ? "xz" : "zstd"; });

class TarStreams : public ::testing::Test {
 protected:
  txtest::TempDrives drives_;
};

TEST_F(TarStreams, ConcatenatedXZWithPadding) {
  // "one" fills a single 512-byte block, so the second header starts at 1024.
  const std::string tar = MakeTar({{.name = "a.txt", .data = "one"}, {.name = "b.txt", .data = "two"}});
  // Split at the second header: two XZ streams with padding between and after.
  const std::string packed = CompressXZ(tar.substr(0, 1024)) + std::string(8, '\0') +
                             CompressXZ(tar.substr(1024)) + std::string(4, '\0');
  ASSERT_TRUE(platform::WriteFile("C:\\two.tar.xz", packed));
  ASSERT_TRUE(Extract("C:\\two.tar.xz", "C:\\out"));
  EXPECT_EQ(drives_.Read("C:\\out\\b.txt"), "two");
}

TEST_F(TarStreams, LargeZstdWindows) {
  const std::string tar = MakeTar({{.name = "w.txt", .data = "window"}});
  ASSERT_TRUE(platform::WriteFile("C:\\w28.tar.zst", CompressZstd(tar, 28)));  // 256 MiB
  ASSERT_TRUE(Extract("C:\\w28.tar.zst", "C:\\out"));
  EXPECT_EQ(drives_.Read("C:\\out\\w.txt"), "window");
  // Above 512 MiB the decoder refuses the frame before allocating anything.
  ASSERT_TRUE(platform::WriteFile("C:\\w30.tar.zst", CompressZstd(tar, 30)));
  auto st = Extract("C:\\w30.tar.zst", "C:\\out30");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "zstd: frame requires too much memory for decoding");
}

TEST_F(TarStreams, CompressedFileThatHoldsNoTar) {
  ASSERT_TRUE(platform::WriteFile("C:\\notes.xz", CompressXZ(std::string(3000, 'n'))));
  // A bare ".xz" gets the extract.cpp wording around the tar reader's error.
  auto st = Extract("C:\\notes.xz", "C:\\out");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text().starts_with("无法解压 C:\\notes.xz（需要 .zip 或 .tar.xz）: tar: "))
      << st.error().text();
}

// A zero-byte .tar.zst decodes to an empty stream, which counts as an archive without entries; a
// zero-byte .tar.xz fails in the xz decoder.
TEST_F(TarStreams, EmptyFiles) {
  ASSERT_TRUE(platform::WriteFile("C:\\e.tar.zst", ""));
  std::vector<Report> reports;
  auto st = ExtractWithProgress("C:\\e.tar.zst", "C:\\out",
                                [&](int64_t d, int64_t t, double p, const std::string& m) {
                                  reports.push_back({d, t, p, m});
                                });
  ASSERT_TRUE(st) << st.error().text();
  // A total of 0 keeps the percent at 0 even in the final report.
  EXPECT_EQ(reports, (std::vector<Report>{{0, 0, 0, "解压中"}, {0, 0, 0, "解压完成"}}));
  ASSERT_TRUE(platform::WriteFile("C:\\e.tar.xz", ""));
  auto xz = Extract("C:\\e.tar.xz", "C:\\out");
  ASSERT_FALSE(xz);
  EXPECT_EQ(xz.error().text(), "xz: unexpected end of input");
}

}  // namespace
}  // namespace archivex
