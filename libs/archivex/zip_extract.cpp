// The zip extractor: minizip over platform::File, entries in central-directory order.
#include <minizip/unzip.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "archivex/archivex.h"
#include "archivex/entry_path.h"
#include "archivex/minizip_io.h"
#include "archivex/zip_names.h"
#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace archivex {

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;
constexpr auto kReportEvery = std::chrono::nanoseconds(200'000'000);

// Creator systems (high byte of "version made by").
constexpr unsigned kCreatorFAT = 0, kCreatorUnix = 3, kCreatorNTFS = 11, kCreatorVFAT = 14,
                   kCreatorMacOSX = 19;
constexpr uint32_t kUnixTypeMask = 0170000, kUnixDir = 0040000;
constexpr uint32_t kDosReadOnly = 0x01, kDosDir = 0x10;

struct ZipEntry {
  unz_file_info64 info{};
  std::string rawName;
  std::string comment;

  unsigned creator() const { return static_cast<unsigned>(info.version >> 8) & 0xff; }
  uint32_t attrs() const { return static_cast<uint32_t>(info.external_fa); }

  bool isDirByMode() const {
    if (!rawName.empty() && rawName.back() == '/') return true;
    switch (creator()) {
      case kCreatorUnix: case kCreatorMacOSX:
        return ((attrs() >> 16) & kUnixTypeMask) == kUnixDir;
      case kCreatorFAT: case kCreatorNTFS: case kCreatorVFAT:
        return (attrs() & kDosDir) != 0;
      default:
        return false;
    }
  }

  // Permission bits by the creating system; none for other creators.
  uint32_t perm() const {
    switch (creator()) {
      case kCreatorUnix: case kCreatorMacOSX:
        return (attrs() >> 16) & 0777;
      case kCreatorFAT: case kCreatorNTFS: case kCreatorVFAT:
        return (attrs() & kDosReadOnly) ? 0444 : 0666;
      default:
        return 0;
    }
  }
};

// Texts for minizip's codes, used when no I/O error of ours explains the failure.
tx::Error zipError(int code, const MinizipFile& io) {
  if (io.error()) return *io.error();
  switch (code) {
    case UNZ_CRCERROR: return tx::Error("zip: checksum error");
    case UNZ_ERRNO: return tx::Error("zip: unexpected EOF");
    case Z_DATA_ERROR: return tx::Error("zip: damaged compressed data");
    case Z_MEM_ERROR: return tx::Error("zip: out of memory");
    case Z_STREAM_ERROR: case Z_BUF_ERROR: return tx::Error("zip: damaged compressed data");
    default: return tx::Error("zip: not a valid zip file");
  }
}

tx::Result<ZipEntry> currentEntry(unzFile zf, const MinizipFile& io) {
  ZipEntry e;
  int rc = unzGetCurrentFileInfo64(zf, &e.info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
  e.rawName.resize(e.info.size_filename + 1);
  e.comment.resize(e.info.size_file_comment + 1);
  rc = unzGetCurrentFileInfo64(zf, &e.info, e.rawName.data(), e.rawName.size(), nullptr, 0,
                               e.comment.data(), e.comment.size());
  if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
  e.rawName.resize(e.info.size_filename);
  e.comment.resize(e.info.size_file_comment);
  return e;
}

// minizip takes an end-of-central-directory record at offset 0 for "not found", so it
// cannot open an archive without entries; recognise that record ourselves.
tx::Result<bool> isEmptyZip(platform::File& file) {
  auto size = file.Size();
  if (!size) return tx::Fail(size.error());
  if (*size < 22 || *size > 22 + 0xffff) return false;
  if (auto pos = file.Seek(0); !pos) return tx::Fail(pos.error());
  unsigned char eocd[22];
  size_t got = 0;
  while (got < sizeof eocd) {
    auto n = file.Read(eocd + got, sizeof eocd - got);
    if (!n) return tx::Fail(n.error());
    if (*n == 0) return false;
    got += *n;
  }
  auto u16 = [&](int at) { return eocd[at] | (eocd[at + 1] << 8); };
  return eocd[0] == 'P' && eocd[1] == 'K' && eocd[2] == 5 && eocd[3] == 6 && u16(8) == 0 &&
         u16(10) == 0 && 22 + u16(20) == *size;
}

struct UnzCloser {
  void operator()(void* zf) const { unzClose(zf); }
};

// Writes the current entry's content to `target`; returns the bytes written.
tx::Status extractZipFile(unzFile zf, const MinizipFile& io, const ZipEntry& e, const std::string& root,
                          const std::string& target, std::vector<char>& buf, int64_t& written) {
  written = 0;
  if (e.info.compression_method != 0 && e.info.compression_method != Z_DEFLATED) {
    return tx::Fail("zip: unsupported compression algorithm");
  }
  if (int rc = unzOpenCurrentFile(zf); rc != UNZ_OK) return tx::Fail(zipError(rc, io));
  uint32_t perm = e.perm();
  // Windows makes a file without permission bits read-only; a POSIX file with no bits
  // could not even be read, so it gets the read-only bits instead.
  if (perm == 0) perm = 0444;
  auto out = createFileInside(root, target, perm);
  if (!out) {
    unzCloseCurrentFile(zf);
    return tx::Fail(out.error());
  }
  tx::Status copy;
  for (;;) {
    const int n = unzReadCurrentFile(zf, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      copy = tx::Fail(zipError(n, io));
      break;
    }
    if (n == 0) break;
    if (auto st = out->WriteAll(buf.data(), static_cast<size_t>(n)); !st) {
      copy = st;
      break;
    }
    written += n;
  }
  (void)out->Close();
  // The checksum is checked when the entry is closed after being read to its end.
  const int rc = unzCloseCurrentFile(zf);
  if (!copy) return copy;
  if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
  return {};
}

}  // namespace

tx::Status ExtractZipWithProgress(std::string_view archivePath, std::string_view destDir,
                                  const ProgressFunc& progress) {
  auto file = platform::File::Open(archivePath, platform::File::Mode::Read);
  if (!file) return tx::Fail(file.error());
  MinizipFile io(&*file);
  zlib_filefunc64_def funcs = io.Funcs();
  const std::string path(archivePath);
  std::unique_ptr<void, UnzCloser> zf(unzOpen2_64(path.c_str(), &funcs));
  if (!zf) {
    auto empty = isEmptyZip(*file);
    if (!empty) return tx::Fail(empty.error());
    if (!*empty) return tx::Fail(zipError(UNZ_BADZIPFILE, io));
  }

  // minizip's "first entry" fails on an archive without entries, so ask for the count.
  unz_global_info64 global{};
  if (zf) {
    if (int rc = unzGetGlobalInfo64(zf.get(), &global); rc != UNZ_OK) {
      return tx::Fail(zipError(rc, io));
    }
  }
  auto first = [&] {
    return global.number_entry == 0 ? UNZ_END_OF_LIST_OF_FILE : unzGoToFirstFile(zf.get());
  };

  // The whole work: uncompressed sizes of every entry that is not a directory.
  uint64_t total = 0;
  for (int rc = first(); rc != UNZ_END_OF_LIST_OF_FILE;
       rc = unzGoToNextFile(zf.get())) {
    if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
    auto e = currentEntry(zf.get(), io);
    if (!e) return tx::Fail(e.error());
    if (!e->isDirByMode()) total += e->info.uncompressed_size;
  }

  // Refused before anything is written, the destination folder included.
  if (auto st = platform::CheckFreeSpace(destDir, total); !st) return st;
  auto root = makeDestRoot(destDir);
  if (!root) return tx::Fail(root.error());

  int64_t done = 0;
  const auto total64 = static_cast<int64_t>(total);
  emitProgress(progress, done, total64, kExtracting);
  auto lastReport = std::chrono::steady_clock::now();
  std::vector<char> buf(kCopyBuffer);

  for (int rc = first(); rc != UNZ_END_OF_LIST_OF_FILE;
       rc = unzGoToNextFile(zf.get())) {
    if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
    auto e = currentEntry(zf.get(), io);
    if (!e) return tx::Fail(e.error());

    const bool nonUTF8 = !zipEntryIsUTF8(e->rawName, e->comment, e->info.flag);
    std::string name = decodeZipName(e->rawName, nonUTF8);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (escapesByName(name)) return tx::Fail("illegal path in zip: " + tx::Quote(name));
    auto target = targetInside(*root, name);
    if (!target) return tx::Fail("illegal path in zip: " + name);

    if (e->isDirByMode() || name.ends_with("/")) {
      if (auto st = makeDirInside(*root, *target); !st) return illegalPath(st, "zip", name);
      continue;
    }
    int64_t written = 0;
    auto st = extractZipFile(zf.get(), io, *e, *root, *target, buf, written);
    if (!st) {
      // A disk that filled anyway: what was still to be written when the entry began.
      return tx::Fail(platform::ExplainNoSpace(illegalPath(st, "zip", name).error(), destDir, total - done));
    }
    done += written;

    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport > kReportEvery || done >= total64) {
      emitProgress(progress, done, total64, kExtracting);
      lastReport = now;
    }
  }
  emitProgress(progress, done, total64, kExtracted);
  return {};
}

}  // namespace archivex
