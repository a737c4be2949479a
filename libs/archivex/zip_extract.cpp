// The zip extractor: minizip over platform::File. Entries are taken in central-directory
// order; a large archive whose entries are independent files is written by several
// threads at once (see zip_extract.h).
#include <minizip/unzip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "archivex/archivex.h"
#include "archivex/entry_path.h"
#include "archivex/minizip_io.h"
#include "archivex/zip_extract.h"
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


// One entry of the central directory, with where to find it again and where it goes.
struct Planned {
  unz64_file_pos pos{};
  ZipEntry entry;
  std::string name;                   // normalised
  std::optional<std::string> target;  // none when the name is refused
  tx::Status refusal;                 // the refusal of the name, if any
  bool dir = false;
};

// Reads the whole central directory: every entry, its normalised name and target.
tx::Result<std::vector<Planned>> planEntries(unzFile zf, const MinizipFile& io, uint64_t count,
                                             const std::string& root) {
  std::vector<Planned> plan;
  if (count == 0) return plan;
  for (int rc = unzGoToFirstFile(zf); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(zf)) {
    if (rc != UNZ_OK) return tx::Fail(zipError(rc, io));
    Planned p;
    if (int r = unzGetFilePos64(zf, &p.pos); r != UNZ_OK) return tx::Fail(zipError(r, io));
    auto e = currentEntry(zf, io);
    if (!e) return tx::Fail(e.error());
    p.entry = std::move(*e);
    const bool nonUTF8 = !zipEntryIsUTF8(p.entry.rawName, p.entry.comment, p.entry.info.flag);
    p.name = decodeZipName(p.entry.rawName, nonUTF8);
    for (char& c : p.name) {
      if (c == '\\') c = '/';
    }
    if (!p.name.empty() && p.name[0] == '/') p.name.erase(0, 1);
    if (escapesByName(p.name)) {
      p.refusal = tx::Fail("illegal path in zip: " + tx::Quote(p.name));
    } else if (p.target = targetInside(root, p.name); !p.target) {
      p.refusal = tx::Fail("illegal path in zip: " + p.name);
    }
    p.dir = p.entry.isDirByMode() || p.name.ends_with("/");
    plan.push_back(std::move(p));
  }
  return plan;
}

// True when the order of writing cannot change the result: every name is accepted,
// no two entries write the same file and no file stands where another entry needs a
// folder. Names are compared without ASCII case, as Windows compares them.
bool independentEntries(const std::vector<Planned>& plan, size_t rootLength) {
  auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  std::unordered_set<std::string> files, folders;
  for (const Planned& p : plan) {
    if (!p.refusal) return false;
    const std::string t = fold(*p.target);
    for (size_t i = t.find('\\', rootLength); i != std::string::npos; i = t.find('\\', i + 1)) {
      if (i > rootLength) folders.insert(t.substr(0, i));
    }
    if (p.dir) {
      folders.insert(t);
    } else if (!files.insert(t).second) {
      return false;
    }
  }
  for (const std::string& f : files) {
    if (folders.contains(f)) return false;
  }
  return true;
}

// The state shared by the writers of one parallel extraction.
class SharedRun {
 public:
  SharedRun(const std::vector<Planned>& plan, std::vector<size_t> files)
      : plan_(plan), files_(std::move(files)) {}

  // The next file entry to write (an index into the plan), or none when all are taken
  // or a writer failed.
  std::optional<size_t> Take() {
    if (stop_.load()) return std::nullopt;
    const size_t i = next_.fetch_add(1);
    if (i >= files_.size()) return std::nullopt;
    return files_[i];
  }
  void Wrote(int64_t n) { done_.fetch_add(n); }
  int64_t Done() const { return done_.load(); }

  // Keeps the failure of the earliest entry, so the answer does not depend on timing
  // more than it must; the other writers stop after their current entry.
  void Fail(size_t index, tx::Error e) {
    stop_.store(true);
    std::lock_guard lock(mu_);
    if (!failure_ || index < failedAt_) {
      failedAt_ = index;
      failure_ = std::move(e);
    }
  }
  std::optional<tx::Error> Failure() {
    std::lock_guard lock(mu_);
    return failure_;
  }

  // Writers report their end; the caller waits for all of them, waking every `tick`.
  void WriterDone() {
    std::lock_guard lock(mu_);
    ++finished_;
    cv_.notify_all();
  }
  bool WaitAll(unsigned writers, std::chrono::nanoseconds tick) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, tick, [&] { return finished_ == writers; });
  }

  const Planned& Entry(size_t index) const { return plan_[index]; }

 private:
  const std::vector<Planned>& plan_;
  const std::vector<size_t> files_;
  std::atomic<size_t> next_{0};
  std::atomic<int64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  unsigned finished_ = 0;         // guarded by mu_
  size_t failedAt_ = 0;           // guarded by mu_
  std::optional<tx::Error> failure_;  // guarded by mu_
};

// One writer: its own handle on the archive, entries taken until none is left.
void writeEntries(SharedRun& run, std::string_view archivePath, const std::string& root) {
  std::optional<platform::File> file;
  std::unique_ptr<MinizipFile> io;
  std::unique_ptr<void, UnzCloser> zf;
  std::vector<char> buf(kCopyBuffer);
  while (auto index = run.Take()) {
    const Planned& p = run.Entry(*index);
    if (!zf) {
      auto f = platform::File::Open(archivePath, platform::File::Mode::Read);
      if (!f) {
        run.Fail(*index, f.error());
        break;
      }
      file = std::move(*f);
      io = std::make_unique<MinizipFile>(&*file);
      zlib_filefunc64_def funcs = io->Funcs();
      const std::string path(archivePath);
      zf.reset(unzOpen2_64(path.c_str(), &funcs));
      if (!zf) {
        run.Fail(*index, zipError(UNZ_BADZIPFILE, *io));
        break;
      }
    }
    unz64_file_pos pos = p.pos;
    if (int rc = unzGoToFilePos64(zf.get(), &pos); rc != UNZ_OK) {
      run.Fail(*index, zipError(rc, *io));
      break;
    }
    int64_t written = 0;
    auto st = extractZipFile(zf.get(), *io, p.entry, root, *p.target, buf, written);
    if (!st) {
      run.Fail(*index, illegalPath(st, "zip", p.name).error());
      break;
    }
    run.Wrote(written);
  }
  run.WriterDone();
}

}  // namespace

ZipParallelism DefaultZipParallelism() {
  // Each writer holds a copy buffer and an inflate state (well under 1 MiB), so the
  // bound keeps memory small even on machines with many cores.
  const unsigned cores = std::thread::hardware_concurrency();
  return {.writers = std::clamp(cores, 1u, 4u), .from = 8u << 20};
}

tx::Status ExtractZipWithProgress(std::string_view archivePath, std::string_view destDir,
                                  const ProgressFunc& progress) {
  return ExtractZip(archivePath, destDir, progress, DefaultZipParallelism());
}

tx::Status ExtractZip(std::string_view archivePath, std::string_view destDir, const ProgressFunc& progress,
                      ZipParallelism parallelism) {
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

  // The whole work: uncompressed sizes of every entry that is not a directory. Names
  // are judged against the destination's clean form, which needs no disk access yet
  // and is the root that makeDestRoot answers below.
  const std::string rootText = winpath::Clean(destDir);
  auto plan = planEntries(zf.get(), io, global.number_entry, rootText);
  if (!plan) return tx::Fail(plan.error());
  uint64_t total = 0;
  for (const Planned& p : *plan) {
    if (!p.entry.isDirByMode()) total += p.entry.info.uncompressed_size;
  }

  // Refused before anything is written, the destination folder included.
  if (auto st = platform::CheckFreeSpace(destDir, total); !st) return st;
  auto root = makeDestRoot(destDir);
  if (!root) return tx::Fail(root.error());

  int64_t done = 0;
  const auto total64 = static_cast<int64_t>(total);
  emitProgress(progress, done, total64, kExtracting);
  auto lastReport = std::chrono::steady_clock::now();

  std::vector<size_t> files;
  for (size_t i = 0; i < plan->size(); ++i) {
    if (!(*plan)[i].dir) files.push_back(i);
  }
  const bool parallel = parallelism.writers > 1 && files.size() > 1 && total >= parallelism.from &&
                        independentEntries(*plan, rootText.size());

  if (parallel) {
    // Folders first, in order; then the files, shared out among the writers while
    // this thread reports progress.
    for (const Planned& p : *plan) {
      if (!p.dir) continue;
      if (auto st = makeDirInside(*root, *p.target); !st) return illegalPath(st, "zip", p.name);
    }
    SharedRun run(*plan, std::move(files));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < parallelism.writers; ++i) {
      threads.emplace_back(writeEntries, std::ref(run), archivePath, std::cref(*root));
    }
    while (!run.WaitAll(parallelism.writers, kReportEvery)) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport > kReportEvery) {
        emitProgress(progress, run.Done(), total64, kExtracting);
        lastReport = now;
      }
    }
    for (auto& t : threads) t.join();
    done = run.Done();
    if (auto failure = run.Failure()) {
      // A disk that filled anyway: what was still to be written.
      return tx::Fail(platform::ExplainNoSpace(*failure, destDir, total - static_cast<uint64_t>(done)));
    }
    emitProgress(progress, done, total64, kExtracting);
    emitProgress(progress, done, total64, kExtracted);
    return {};
  }

  std::vector<char> buf(kCopyBuffer);
  for (const Planned& p : *plan) {
    if (!p.refusal) return p.refusal;
    if (p.dir) {
      if (auto st = makeDirInside(*root, *p.target); !st) return illegalPath(st, "zip", p.name);
      continue;
    }
    unz64_file_pos pos = p.pos;
    if (int rc = unzGoToFilePos64(zf.get(), &pos); rc != UNZ_OK) return tx::Fail(zipError(rc, io));
    int64_t written = 0;
    auto st = extractZipFile(zf.get(), io, p.entry, *root, *p.target, buf, written);
    if (!st) {
      // A disk that filled anyway: what was still to be written when the entry began.
      return tx::Fail(platform::ExplainNoSpace(illegalPath(st, "zip", p.name).error(), destDir, total - done));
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
