// The tar extractors: our decompressor feeds libarchive's tar reader.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archivex/archivex.h"
#include "archivex/entry_path.h"
#include "archivex/tar_source.h"
#include "base/text.h"
#include "platform/platform.h"
#ifdef _WIN32
#include "platform/utf16.h"
#endif
#include "winpath/winpath.h"

namespace archivex {

namespace {

constexpr auto kReportEvery = std::chrono::nanoseconds(200'000'000);
constexpr int64_t kReadAheadFrom = 512 * 1024;  // compressed bytes

using SourceFactory = tx::Result<std::unique_ptr<TarSource>> (*)(platform::File*);

// What libarchive's read callback needs: the source and the first error it returned.
struct ReadContext {
  TarSource* source;
  std::optional<tx::Error> err;
  int64_t delivered = 0;  // decompressed bytes handed to the reader
  bool ended = false;     // the source reached its regular end

  // A stream without a single byte is an archive without entries; libarchive calls it
  // an unrecognised format.
  bool emptyStream() const { return !err && ended && delivered == 0; }
};

la_ssize_t readCallback(struct archive* a, void* data, const void** buf) {
  auto* ctx = static_cast<ReadContext*>(data);
  auto next = ctx->source->Next();
  if (!next) {
    ctx->err = next.error();
    archive_set_error(a, EIO, "%s", next.error().text().c_str());
    return ARCHIVE_FATAL;
  }
  *buf = next->data();
  ctx->delivered += static_cast<int64_t>(next->size());
  if (next->empty()) ctx->ended = true;
  return static_cast<la_ssize_t>(next->size());
}

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// The entry's name as stored, in UTF-8. The Windows library keeps names as UTF-16 once
// told the headers are UTF-8 (see extractTar) and gives the narrow form out only in the
// system code page, which lacks most letters outside Latin script; there the UTF-16 form
// is the one to read. Elsewhere the narrow form is the stored bytes.
std::string storedNameOf(struct archive_entry* entry) {
#ifdef _WIN32
  const wchar_t* wide = archive_entry_pathname_w(entry);
  return wide ? platform::FromUtf16(wide) : "";
#else
  const char* stored = archive_entry_pathname(entry);
  return stored ? stored : "";
#endif
}

// The reader's failure: the decompressor's or the file's own error when one caused it.
tx::Error readerError(struct archive* a, const ReadContext& ctx) {
  if (ctx.err) return *ctx.err;
  const char* msg = archive_error_string(a);
  return tx::Error(std::string("tar: ") + (msg ? msg : "damaged archive"));
}

// Writes the current entry's data, holes of sparse entries included.
tx::Status writeEntry(struct archive* a, const ReadContext& ctx, const std::string& root,
                      const std::string& target, uint32_t perm, int64_t size) {
  auto out = createFileInside(root, target, perm);
  if (!out) return tx::Fail(out.error());
  auto copy = [&]() -> tx::Status {
    int64_t pos = 0;
    for (;;) {
      const void* block = nullptr;
      size_t len = 0;
      la_int64_t offset = 0;
      const int r = archive_read_data_block(a, &block, &len, &offset);
      if (r == ARCHIVE_EOF) break;
      if (r < ARCHIVE_WARN) return tx::Fail(readerError(a, ctx));
      if (offset != pos) {
        if (auto p = out->Seek(offset); !p) return tx::Fail(p.error());
        pos = offset;
      }
      if (auto st = out->WriteAll(block, len); !st) return st;
      pos += static_cast<int64_t>(len);
    }
    // A sparse entry may end in a hole.
    if (size > pos) {
      if (auto st = out->Truncate(size); !st) return st;
    }
    return {};
  };
  auto st = copy();
  auto closed = out->Close();
  if (!st) return st;
  return closed;
}

tx::Status extractTar(std::string_view archivePath, std::string_view destDir,
                      const ProgressFunc& progress, SourceFactory newSource) {
  auto size = platform::FileSize(archivePath);
  if (!size) return tx::Fail(size.error());
  auto file = platform::File::Open(archivePath, platform::File::Mode::Read);
  if (!file) return tx::Fail(file.error());
  auto root = makeDestRoot(destDir);
  if (!root) return tx::Fail(root.error());

  emitProgress(progress, 0, *size, kExtracting);
  auto started = newSource(&*file);
  if (!started) return tx::Fail(started.error());
  std::unique_ptr<TarSource> source = std::move(*started);
  // A helper thread pays off only when there is more than a buffer or two to decode.
  if (*size > kReadAheadFrom) source = withReadAhead(std::move(source));

  ReadContext ctx{source.get(), std::nullopt};
  std::unique_ptr<struct archive, ArchiveFree> a(archive_read_new());
  if (!a) return tx::Fail("tar: cannot allocate memory");
  archive_read_support_format_tar(a.get());
#ifdef _WIN32
  // Names in PAX headers are UTF-8 by definition, and the tools that make our packages
  // write the other headers' names in UTF-8 too. Said for all of them, the Windows
  // library decodes every name the same way (a name that is not UTF-8 reads as empty
  // and is refused); left unsaid, it decodes PAX names only and keeps the rest as bytes.
  archive_read_set_format_option(a.get(), "tar", "hdrcharset", "UTF-8");
#endif
  const bool opened = archive_read_open(a.get(), &ctx, nullptr, readCallback, nullptr) == ARCHIVE_OK;
  if (!opened && !ctx.emptyStream()) return tx::Fail(readerError(a.get(), ctx));
  auto lastReport = std::chrono::steady_clock::now();
  uint64_t budget = 0;  // bytes the entries may still use without asking the volume again

  for (;;) {
    struct archive_entry* entry = nullptr;
    const int r = opened ? archive_read_next_header(a.get(), &entry) : ARCHIVE_EOF;
    if (r == ARCHIVE_EOF || (r < ARCHIVE_WARN && ctx.emptyStream())) {
      emitProgress(progress, *size, *size, kExtracted);
      return {};
    }
    if (r < ARCHIVE_WARN) return tx::Fail(readerError(a.get(), ctx));

    const std::string storedName = storedNameOf(entry);
    std::string name = storedName;
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    if (name.starts_with("./")) name.erase(0, 2);
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    // "./" or "/" names the destination itself (the first entry of "tar -C dir -cf x .");
    // it exists already. A stored name that was empty to begin with is still refused.
    if (name.empty() && !storedName.empty()) continue;
    if (escapesByName(name)) return tx::Fail("illegal path in tar: " + tx::Quote(storedName));
    auto target = targetInside(*root, name);
    if (!target) return tx::Fail("illegal path in tar: " + name);

    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFREG && archive_entry_hardlink(entry) == nullptr) {
      uint32_t perm = archive_entry_perm(entry) & 0777;
      if (perm == 0) perm = 0644;
      const int64_t entrySize = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
      const auto need = static_cast<uint64_t>(std::max<int64_t>(entrySize, 0));
      // The free space is asked for once and then counted down, and asked again only when
      // an entry seems not to fit, so many small entries cost no system call each.
      if (need > budget) {
        auto free = platform::FreeSpace(destDir);
        if (!free) return tx::Fail(free.error());
        budget = *free;
        if (need > budget) return tx::Fail(platform::NoSpaceError(destDir, need, budget));
      }
      budget -= need;
      if (auto st = writeEntry(a.get(), ctx, *root, *target, perm, entrySize); !st) {
        return tx::Fail(platform::ExplainNoSpace(illegalPath(st, "tar", storedName).error(), destDir, need));
      }
    } else if (type == AE_IFDIR) {
      if (auto st = makeDirInside(*root, *target); !st) return illegalPath(st, "tar", storedName);
    } else {
      continue;  // links, devices, FIFOs: never written
    }

    const int64_t offset = source->consumed();
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport > kReportEvery || offset >= *size) {
      emitProgress(progress, offset, *size, kExtracting);
      lastReport = now;
    }
  }
}

}  // namespace

tx::Status ExtractTarXZWithProgress(std::string_view archivePath, std::string_view destDir,
                                    const ProgressFunc& progress) {
  return extractTar(archivePath, destDir, progress, newXZSource);
}

tx::Status ExtractTarZSTWithProgress(std::string_view archivePath, std::string_view destDir,
                                     const ProgressFunc& progress) {
  return extractTar(archivePath, destDir, progress, newZstdSource);
}

}  // namespace archivex
