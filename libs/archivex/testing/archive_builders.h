// Builders of small archives for tests, fuzz seeds and benchmarks: zip entries with
// chosen raw names, flags, creator systems and attributes; ustar streams with chosen
// names, types and modes; XZ and Zstandard compression.
//
// Not for production use: failures abort the caller's test through the returned text
// being empty (zip) or are impossible for in-memory inputs. Thread-compatible.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace archivex::testing {

struct ZipItem {
  std::string name;  // raw name bytes as stored
  std::string data;
  unsigned creator = 3;                  // 3 Unix, 0 MS-DOS, ...
  uint32_t externalAttrs = 0100644u << 16;
  uint16_t flag = 0;                     // 0x0800: the name is UTF-8
  std::string comment;
  bool deflate = true;
};
// Writes a zip archive to the Windows-form path.
tx::Status WriteZip(std::string_view path, const std::vector<ZipItem>& items);
// The same for plain files, each given as its name and content.
tx::Status WriteZipOfFiles(std::string_view path, const std::vector<std::pair<std::string, std::string>>& files);

// Zip entry attributes.
inline constexpr uint32_t UnixAttrs(uint32_t mode) { return mode << 16; }

struct TarItem {
  std::string name;
  char type = '0';  // '0' file, '5' directory, '2' symlink, '1' hard link, 'x' PAX, 'L' GNU
  // The content; for 'x' the PAX records, for 'L' the long name.
  std::string data;
  uint32_t mode = 0644;
  std::string linkname;
};
// One PAX record "<len> key=value\n" (len counts the whole record).
std::string PaxRecord(std::string_view key, std::string_view value);
// A ustar stream, with the two zero blocks that end it when `endBlocks`.
std::string MakeTar(const std::vector<TarItem>& items, bool endBlocks = true);

// preset: the xz tool's -0 .. -9 (6 is its default).
std::string CompressXZ(std::string_view data, uint32_t preset = 6);
// windowLog 0 keeps the library's default; a frame made without a known content size
// declares the full window, so a decoder must accept it.
std::string CompressZstd(std::string_view data, int windowLog = 0);

// Every path below a Windows-form folder, relative with "\" separators, folders with a
// trailing "\", in byte order; symbolic links are listed and not followed.
std::vector<std::string> ListTree(std::string_view root);
// The same without the top-level entries named in `skipTop` (what a Windows drive held
// before the test).
std::vector<std::string> ListTree(std::string_view root, const std::vector<std::string>& skipTop);
// The names in a folder (none when it cannot be read).
std::vector<std::string> Names(std::string_view dir);

// Byte offsets of every occurrence of a 4-byte little-endian signature.
std::vector<size_t> FindSignature(std::string_view data, uint32_t signature);

}  // namespace archivex::testing
