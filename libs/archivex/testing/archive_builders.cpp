/*
 * Builds archives for tests on disk or in memory: zip files through minizip writing via
 * MinizipFile's callbacks, ustar streams assembled header by header, and XZ and Zstandard copies,
 * plus helpers that list folder trees and find 4-byte signatures. A PAX item's data is built from
 * PaxRecord strings and then passed to MakeTar. Both ListTree overloads share the recursive
 * listInto.
 */
#include "archive_builders.h"

#include <lzma.h>
#include <minizip/zip.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "archivex/minizip_io.h"
#include "platform/platform.h"

namespace archivex::testing {

// minizip gets no path of its own: MinizipFile's callbacks write into the file already opened
// here, which is closed only after zipClose has written the archive's directory.
tx::Status WriteZip(std::string_view path, const std::vector<ZipItem>& items) {
  auto file = platform::File::Open(path, platform::File::Mode::Write);
  if (!file) return tx::Fail(file.error());
  MinizipFile io(&*file);
  zlib_filefunc64_def funcs = io.Funcs();
  zipFile zf = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &funcs);
  if (!zf) return tx::Fail("zipOpen failed");
  for (const ZipItem& it : items) {
    zip_fileinfo fi{};
    fi.external_fa = it.externalAttrs;
    const int method = it.deflate ? Z_DEFLATED : 0;
    const int level = it.deflate ? Z_DEFAULT_COMPRESSION : 0;
    // Version made by holds the creator system in the high byte and 20 in the low byte, so creator
    // 3 gives 0x0314. Negative window bits select raw deflate, since zip entries carry no zlib
    // header. An empty comment is passed as null.
    int rc = zipOpenNewFileInZip4_64(zf, it.name.c_str(), &fi, nullptr, 0, nullptr, 0,
                                     it.comment.empty() ? nullptr : it.comment.c_str(), method,
                                     level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                     nullptr, 0, (it.creator << 8) | 20, it.flag, 0);
    // With empty data the write is skipped, but the entry is still opened and closed, so it exists
    // with size zero.
    if (rc == ZIP_OK && !it.data.empty()) {
      rc = zipWriteInFileInZip(zf, it.data.data(), static_cast<unsigned>(it.data.size()));
    }
    if (rc == ZIP_OK) rc = zipCloseFileInZip(zf);
    // The archive handle is closed before the failure is returned.
    if (rc != ZIP_OK) {
      zipClose(zf, nullptr);
      return tx::Fail("zip entry " + it.name + " failed");
    }
  }
  if (zipClose(zf, nullptr) != ZIP_OK) return tx::Fail("zipClose failed");
  return file->Close();
}

tx::Status WriteZipOfFiles(std::string_view path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<ZipItem> items;
  for (const auto& [name, data] : files) items.push_back({.name = name, .data = data});
  return WriteZip(path, items);
}

namespace {

// Writes width-1 zero-padded octal digits plus snprintf's terminating NUL, which fills the field
// exactly: mode 0644 in 8 bytes gives "0000644" and a NUL.
void putOctal(char* field, size_t width, uint64_t v) {
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(v));
}

}  // namespace

std::string MakeTar(const std::vector<TarItem>& items, bool endBlocks) {
  std::string out;
  for (const TarItem& it : items) {
    char h[512] = {};
    // Names and link names are cut at 100 bytes; a name of exactly 100 bytes fills the field with
    // no NUL.
    std::memcpy(h, it.name.data(), std::min<size_t>(it.name.size(), 100));
    putOctal(h + 100, 8, it.mode);
    putOctal(h + 108, 8, 0);
    putOctal(h + 116, 8, 0);
    putOctal(h + 124, 12, it.data.size());
    putOctal(h + 136, 12, 1700000000);
    h[156] = it.type;
    std::memcpy(h + 157, it.linkname.data(), std::min<size_t>(it.linkname.size(), 100));
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    // The checksum is summed with its own field counted as eight spaces, so the field is blanked
    // before the loop.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    // Writes six octal digits with snprintf's NUL at offset 154, then the space at 155.
    std::snprintf(h + 148, 8, "%06o", sum);
    h[155] = ' ';
    out.append(h, 512);
    if (!it.data.empty()) {
      out += it.data;
      // Pads the content to whole 512-byte blocks: 700 bytes get 324 zeros, and 1024 bytes get
      // none because the outer modulo turns 512 into 0.
      out.append((512 - it.data.size() % 512) % 512, '\0');
    }
  }
  if (endBlocks) out.append(1024, '\0');
  return out;
}

// The length counts its own digits, so it is searched upward: key "path" and value "a" give body 8
// and len 9 at once ("9 path=a\n"), while a body of 98 rejects 99 and 100 and settles on 101.
std::string PaxRecord(std::string_view key, std::string_view value) {
  const size_t body = key.size() + value.size() + 3;  // " ", "=", "\n"
  size_t len = body + 1;
  while (std::to_string(len).size() + body != len) ++len;
  return std::to_string(len) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

std::string CompressXZ(std::string_view data, uint32_t preset) {
  // The output is sized to the library's worst-case bound, so one call encodes everything; pos
  // then holds the bytes written.
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t pos = 0;
  lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                          reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

std::string CompressZstd(std::string_view data, int windowLog) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
  if (windowLog > 0) ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);  // as the zstd tool writes them
  std::string out;
  std::string buf(ZSTD_CStreamOutSize(), '\0');
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // Feeding the data before ending the frame keeps its size unknown, so the frame
  // declares the window as set instead of one shrunk to the data.
  while (in.pos < in.size) {
    ZSTD_outBuffer ob{buf.data(), buf.size(), 0};
    if (ZSTD_isError(ZSTD_compressStream2(cctx, &ob, &in, ZSTD_e_continue))) break;
    out.append(buf.data(), ob.pos);
  }
  // ZSTD_e_end returns the bytes still to flush, so the loop repeats until that is 0 or an error.
  for (;;) {
    ZSTD_outBuffer ob{buf.data(), buf.size(), 0};
    const size_t left = ZSTD_compressStream2(cctx, &ob, &in, ZSTD_e_end);
    out.append(buf.data(), ob.pos);
    if (ZSTD_isError(left) || left == 0) break;
  }
  ZSTD_freeCCtx(cctx);
  return out;
}

namespace {

// Walks depth first and lists each folder, with its trailing "\", before its contents. Recursive
// calls take the default empty skipTop, so skipping applies only at the top level. An unreadable
// folder adds nothing.
void listInto(const std::string& root, const std::string& rel, std::vector<std::string>& out,
              const std::vector<std::string>& skipTop = {}) {
  auto entries = platform::ReadDir(rel.empty() ? root : root + "\\" + rel);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (rel.empty() && std::find(skipTop.begin(), skipTop.end(), e.name) != skipTop.end()) continue;
    const std::string path = rel.empty() ? e.name : rel + "\\" + e.name;
    // A link to a folder is listed as a plain entry and not entered.
    if (e.isDir && !e.isSymlink) {
      out.push_back(path + "\\");
      listInto(root, path, out);
    } else {
      out.push_back(path);
    }
  }
}

}  // namespace

std::vector<std::string> ListTree(std::string_view root) {
  std::vector<std::string> out;
  listInto(std::string(root), "", out);
  return out;
}

std::vector<std::string> ListTree(std::string_view root, const std::vector<std::string>& skipTop) {
  std::vector<std::string> out;
  listInto(std::string(root), "", out, skipTop);
  return out;
}

std::vector<std::string> Names(std::string_view dir) {
  std::vector<std::string> out;
  if (auto entries = platform::ReadDir(dir)) {
    for (const auto& e : *entries) out.push_back(e.name);
  }
  return out;
}

// Tests every offset, overlapping ones included. Writing i + 4 <= size avoids unsigned underflow,
// so input under 4 bytes gives no matches. memcpy reads the bytes in native order.
std::vector<size_t> FindSignature(std::string_view data, uint32_t signature) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 4 <= data.size(); ++i) {
    uint32_t v = 0;
    std::memcpy(&v, data.data() + i, 4);
    if (v == signature) at.push_back(i);
  }
  return at;
}

}  // namespace archivex::testing
