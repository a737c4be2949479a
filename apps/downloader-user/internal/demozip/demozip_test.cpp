/*
 * Tests the placeholder-URL check and the demo zip. The zip is read back with minizip through the
 * same archivex adapter and checked entry by entry for names, content and deflate method. It is
 * then rewritten and extracted with archivex::Extract. Two file-system failures are checked for
 * their exact error text.
 */
#include "internal/demozip/demozip.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "archivex/archivex.h"
#include "archivex/minizip_io.h"
#include "platform/platform.h"
#include "testing/temp_drives.h"

namespace demozip {
namespace {

TEST(IsPlaceholderURL, Table) {
  // The match ignores case and may occur anywhere. Lookalikes such as example.org or another
  // .example host do not count, and an empty URL is false.
  const std::pair<std::string, bool> cases[] = {
      {"https://download.example.invalid/ios_center-2.1.0.zip", true},
      {"HTTPS://CDN.EXAMPLE.COM/x.zip", true},
      {"https://example.com", true},
      {"https://tarvex.example/x.zip", false},
      {"https://example.org/x.zip", false},
      {"", false},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(IsPlaceholderURL(url), want) << url;
}

// One zip entry: its name, compression method, and uncompressed bytes.
struct Entry {
  std::string name;
  unsigned long method;
  std::string data;
};

// Every entry of a zip with its method and content, read with minizip directly.
std::vector<Entry> ReadZip(const std::string& path) {
  std::vector<Entry> out;
  auto file = platform::File::Open(path, platform::File::Mode::Read);
  EXPECT_TRUE(file);
  archivex::MinizipFile io(&*file);
  zlib_filefunc64_def funcs = io.Funcs();
  // The file name is empty; opening and reading go through the adapter's functions.
  unzFile zf = unzOpen2_64("", &funcs);
  EXPECT_NE(zf, nullptr);
  if (!zf) return out;
  for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
    unz_file_info64 info{};
    // Names longer than 255 bytes would be truncated, which is enough for these entries.
    char name[256] = {};
    unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    // The buffer is sized from the header's uncompressed size and filled in one read.
    std::string data(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zf);
    unzReadCurrentFile(zf, data.data(), static_cast<unsigned>(data.size()));
    // Closing after a full read checks the entry's CRC, so corrupted data fails here.
    EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK);
    out.push_back({name, info.compression_method, data});
  }
  unzClose(zf);
  return out;
}

TEST(EnsureDemoZip, TwoDeflateEntries) {
  txtest::TempDrives drives;
  drives.Write("D:\\Tarvex\\Downloader\\cache\\ios/center-1.0.zip", "stale bytes to replace");
  const std::string path = "D:\\Tarvex\\Downloader\\cache\\new\\ios_center-2.1.0.zip";
  // The "new" folder does not exist yet, and the id holds a slash and the name non-ASCII text.
  ASSERT_TRUE(EnsureDemoZip(path, "suite/ios_center", "iOS 群控中心"));
  const auto entries = ReadZip(path);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "README-Tarvex.txt");
  EXPECT_EQ(entries[0].data,
            "Tarvex demo package for iOS 群控中心 (suite/ios_center).\n"
            "Replace URL in manifest with real CDN for production.\n");
  // The slash in the id became a dash.
  EXPECT_EQ(entries[1].name, "suite-ios_center.placeholder.txt");
  EXPECT_EQ(entries[1].data, "placeholder binary marker\n");
  for (const Entry& e : entries) EXPECT_EQ(e.method, static_cast<unsigned long>(Z_DEFLATED));

  // Rewriting over an existing file replaces it, and the installer can extract it.
  ASSERT_TRUE(EnsureDemoZip(path, "ios_center", "iOS"));
  // The rewritten archive must also extract through the installer's extractor.
  ASSERT_TRUE(archivex::Extract(path, "D:\\Tarvex\\apps\\ios"));
  EXPECT_EQ(drives.Read("D:\\Tarvex\\apps\\ios\\ios_center.placeholder.txt"),
            "placeholder binary marker\n");
  // The first write's marker is absent, so the rewrite replaced the archive rather than adding to
  // it.
  EXPECT_FALSE(platform::Exists("D:\\Tarvex\\apps\\ios\\suite-ios_center.placeholder.txt"));
}

TEST(EnsureDemoZip, FileSystemErrors) {
  txtest::TempDrives drives;
  // A file where a folder is needed; the mkdir error names that path.
  drives.Write("D:\\blocker", "a file where a folder should be");
  auto st = EnsureDemoZip("D:\\blocker\\cache\\x.zip", "x", "X");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().text(), "mkdir D:\\blocker: not a directory");
  // A folder already at the zip's path makes the open fail.
  drives.Mkdir("D:\\cache\\x.zip");
  auto dir = EnsureDemoZip("D:\\cache\\x.zip", "x", "X");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().text(), "open D:\\cache\\x.zip: is a directory");
}

}  // namespace
}  // namespace demozip
