/*
 * Writes a small placeholder zip with minizip, doing its I/O through an archivex::MinizipFile that
 * wraps a platform::File. EnsureDemoZip creates the parent folders, then opens and truncates the
 * file. It then adds a README and a marker entry through writeZipFile and closes the archive,
 * which writes the central directory. Failures prefer the I/O layer's recorded error over
 * minizip's bare codes.
 */
#include "internal/demozip/demozip.h"

#include <minizip/zip.h>

#include <chrono>
#include <string>

#include "archivex/minizip_io.h"
#include "base/text.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace demozip {

namespace {

// minizip only reports codes, so the adapter's recorded system error, when there is one, gives the
// real cause.
tx::Error writerError(const archivex::MinizipFile& io, std::string_view what) {
  if (io.error()) return *io.error();
  return tx::Error("zip: " + std::string(what));
}

// Only names that have a byte of 0x80 or more and are valid UTF-8 get the flag; "a.txt" gets none,
// and invalid bytes get none either.
bool needsUTF8Flag(std::string_view name) {
  for (unsigned char c : name) {
    if (c >= 0x80) return tx::ValidUTF8(name);
  }
  return false;
}

// One deflate entry named `name` holding `text`.
tx::Status writeZipFile(zipFile zw, const archivex::MinizipFile& io, const std::string& name,
                        std::string_view text) {
  zip_fileinfo fi{};
  const platform::LocalTime t = platform::ToLocal(std::chrono::system_clock::now());
  // Stamps the entry with the current local time; tmz_date months count from 0, hence month - 1.
  fi.tmz_date = {static_cast<uInt>(t.second), static_cast<uInt>(t.minute),
                 static_cast<uInt>(t.hour),   static_cast<uInt>(t.day),
                 static_cast<uInt>(t.month - 1), static_cast<uInt>(t.year)};
  // Names that are not plain ASCII are marked UTF-8, so readers do not guess a code page.
  const uLong flag = needsUTF8Flag(name) ? 0x0800 : 0;
  // Negative window bits give raw deflate, the stream form zip entries hold, at zlib's default
  // level.
  if (zipOpenNewFileInZip4_64(zw, name.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                              Z_DEFAULT_STRATEGY, nullptr, 0, 20, flag, 0) != ZIP_OK) {
    return tx::Fail(writerError(io, "cannot add " + name));
  }
  // Empty text skips the write; the entry is still closed below.
  if (!text.empty() &&
      zipWriteInFileInZip(zw, text.data(), static_cast<unsigned>(text.size())) != ZIP_OK) {
    // The open entry is closed first, so the caller's zipClose runs on a clean archive.
    zipCloseFileInZip(zw);
    return tx::Fail(writerError(io, "cannot write " + name));
  }
  if (zipCloseFileInZip(zw) != ZIP_OK) return tx::Fail(writerError(io, "cannot finish " + name));
  return {};
}

}  // namespace

bool IsPlaceholderURL(std::string_view url) {
  const std::string lower = tx::ToLowerASCII(url);
  return lower.find("example.invalid") != std::string::npos ||
         lower.find("example.com") != std::string::npos;
}

tx::Status EnsureDemoZip(std::string_view path, std::string_view id, std::string_view name) {
  if (auto st = platform::MkdirAll(winpath::Dir(path), 0755); !st) return st;
  // Write mode replaces any existing content, so a rerun never leaves old entries behind.
  auto file = platform::File::Open(path, platform::File::Mode::Write, 0666);
  if (!file) return tx::Fail(file.error());
  // io must outlive zw, since minizip calls back through its functions until zipClose.
  archivex::MinizipFile io(&*file);
  zlib_filefunc64_def funcs = io.Funcs();
  const std::string p(path);
  zipFile zw = zipOpen2_64(p.c_str(), APPEND_STATUS_CREATE, nullptr, &funcs);
  if (!zw) return tx::Fail(writerError(io, "cannot start archive"));

  std::string placeholder(id);
  // Turning '/' into '-' keeps the marker a single top-level entry, e.g. "suite/ios_center" gives
  // "suite-ios_center.placeholder.txt".
  for (char& c : placeholder) {
    if (c == '/') c = '-';
  }
  placeholder += ".placeholder.txt";
  const std::string readme = "Tarvex demo package for " + std::string(name) + " (" +
                             std::string(id) +
                             ").\nReplace URL in manifest with real CDN for production.\n";
  for (const auto& [entry, text] : {std::pair<std::string, std::string>{"README-Tarvex.txt", readme},
                                    {placeholder, "placeholder binary marker\n"}}) {
    if (auto st = writeZipFile(zw, io, entry, text); !st) {
      // The archive and file are closed on failure as well; their own errors are ignored and the
      // entry's error is returned.
      zipClose(zw, nullptr);
      (void)file->Close();
      return st;
    }
  }
  // Closing the archive writes its central directory.
  const int rc = zipClose(zw, nullptr);
  (void)file->Close();
  // The file is already closed here; only the archive's result decides success.
  if (rc != ZIP_OK) return tx::Fail(writerError(io, "cannot finish archive"));
  return {};
}

}  // namespace demozip
