#include "fetchdl/download_attempt.h"

#include <chrono>
#include <optional>
#include <vector>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/text.h"
#include "platform/platform.h"

namespace fetchdl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBufferSize = 256 * 1024;
constexpr auto kReportEvery = std::chrono::milliseconds(200);
constexpr auto kSyncEvery = std::chrono::seconds(2);
constexpr int64_t kWriteBackEvery = 4 << 20;

const char* kDownloading = "下载中";

// The validator a resume may name in If-Range: a strong entity tag, else the
// modification date; empty when the answer has neither (weak tags do not qualify).
std::string validatorOf(const std::string& etag, const std::string& lastModified) {
  if (!etag.empty() && !etag.starts_with("W/")) return etag;
  return lastModified;
}

// The first byte of "bytes A-B/C"; nullopt for anything else.
std::optional<int64_t> contentRangeStart(std::string_view text) {
  const std::string all = tx::TrimSpace(text);
  std::string_view v = all;
  if (v.size() < 6 || !tx::EqualFold(v.substr(0, 6), "bytes ")) return std::nullopt;
  const std::string rest = tx::TrimSpace(v.substr(6));
  v = rest;
  const size_t dash = v.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  int64_t n = 0;
  for (char c : v.substr(0, dash)) {
    if (c < '0' || c > '9' || n > (INT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Everything one attempt's callbacks share. Lives on downloadAttempt's stack.
struct Attempt {
  CURL* h = nullptr;
  std::string dest;
  int64_t offset = 0;
  int64_t expectedSize = 0;
  const InnerReport* report = nullptr;
  const ContinueFn* shouldContinue = nullptr;
  std::chrono::milliseconds stallTimeout{0};
  pkghash::StreamMD5* hash = nullptr;
  std::string storedValidator;  // of the partial file; empty when none is known

  // The answer.
  bool hasLocation = false;
  long status = 0;  // of the final response, 0 until its headers are complete
  int64_t total = 0;
  std::string etag, lastModified, contentRange;  // of the latest response
  bool lengthKnown = false;  // the answer announced its body's length

  // The answer cannot be appended to the partial file: drop it and start from zero.
  bool restart = false;
  // More bytes than the expected size arrived, or were announced.
  std::optional<tx::Error> sizeError;

  // The file and the bytes not yet written to it.
  std::optional<platform::File> file;
  std::vector<char> buf;
  int64_t written = 0;  // count of bytes in the file for this transfer (from the start count)
  std::optional<tx::Error> fileError;
  int64_t countAtFileError = 0;

  // Why the transfer was cut by us.
  bool paused = false;
  bool stalled = false;

  Clock::time_point lastReport, lastSync, lastByte;
  int64_t writeBackAt = 0;  // `written` at the last StartWriteBack
  curl_off_t lastDlnow = 0;

  int64_t count() const { return written + static_cast<int64_t>(buf.size()); }

  // Writes the buffered bytes; false (with fileError set) on failure.
  bool Drain() {
    if (buf.empty() || !file) return true;
    if (auto ok = file->WriteAll(buf.data(), buf.size()); !ok) {
      if (hash) hash->Reset();  // the file's end is unknown now; the next resume rehashes
      fileError = ok.error();
      countAtFileError = written;
      buf.clear();
      return false;
    }
    if (hash) hash->Update(buf.data(), buf.size());
    written += static_cast<int64_t>(buf.size());
    buf.clear();
    // The disk starts on the bytes while more arrive, so the flush before "done" waits
    // only for the last few MiB instead of the whole package.
    if (written - writeBackAt >= kWriteBackEvery) {
      file->StartWriteBack();
      writeBackAt = written;
    }
    return true;
  }

  // Drains and flushes to stable storage.
  bool Sync() {
    if (!Drain()) return false;
    if (file) {
      if (auto ok = file->Sync(); !ok) {
        fileError = ok.error();
        countAtFileError = written;
        return false;
      }
    }
    lastSync = Clock::now();
    return true;
  }

  bool MayContinue() const { return !*shouldContinue || (*shouldContinue)(); }

  // The final response's headers are complete: decide before any body byte.
  bool OnResponse() {
    if (status == 416 || (status != 200 && status != 206)) return false;  // body unused
    curl_off_t cl = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    lengthKnown = cl >= 0;
    const std::string validator = validatorOf(etag, lastModified);
    int64_t start = 0;
    if (status == 206) {
      // Only the bytes that follow the partial file, of the version it holds, may be
      // appended to it; anything else would splice two files together.
      auto from = contentRangeStart(contentRange);
      if (!from || *from != offset) {
        restart = true;
        return false;
      }
      if (!storedValidator.empty() && !validator.empty() && validator != storedValidator) {
        restart = true;
        return false;
      }
      start = offset;
    }
    if (expectedSize > 0 && cl >= 0 && start + cl != expectedSize) {
      sizeError = sizeMismatch(start + cl, false, expectedSize);
      return false;
    }
    if (status == 200) {
      // A server that ignores the range (or a changed file) sends everything: the file
      // starts over.
      auto f = platform::File::Open(dest, platform::File::Mode::Write, 0644);
      if (!f) {
        fileError = f.error();
        return false;
      }
      file.emplace(std::move(*f));
      // Only after the truncation: the old bytes never sit beside the new validator.
      if (!keepValidator(validator)) return false;
      if (hash) hash->Reset();
    } else {
      // The partial file must still be there: appending to a new empty file would
      // put the remaining bytes at the wrong place.
      if (!platform::FileExists(dest)) {
        fileError = tx::Error(fmt::format("open {}: no such file or directory", dest), tx::ErrorKind::NotExist);
        return false;
      }
      auto f = platform::File::Open(dest, platform::File::Mode::Append, 0644);
      if (!f) {
        fileError = f.error();
        return false;
      }
      file.emplace(std::move(*f));
      // A partial file from a build that kept no validator takes this answer's.
      if (storedValidator.empty() && !validator.empty() && !keepValidator(validator)) return false;
      if (hash && hash->size() != start) {
        if (auto ok = pkghash::HashFilePrefix(dest, start, *hash); !ok) {
          fileError = ok.error();
          return false;
        }
      }
    }
    written = start;
    if (expectedSize > 0) {
      total = expectedSize;
    } else if (cl > 0) {
      total = status == 206 ? cl + start : cl;
    }
    buf.reserve(kBufferSize);
    (*report)("downloading", kDownloading, count(), total);
    lastReport = lastSync = lastByte = Clock::now();
    return true;
  }

  // Writes (or, for an answer without one, removes) the validator beside the file.
  bool keepValidator(const std::string& validator) {
    const std::string path = validatorPath(dest);
    auto ok = validator.empty() ? platform::Remove(path) : platform::WriteFileAtomic(path, validator);
    if (!ok && !(validator.empty() && ok.error().Is(tx::ErrorKind::NotExist))) {
      fileError = ok.error();
      return false;
    }
    return true;
  }
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Attempt*>(user);
  std::string_view line(data, size * n);
  a->lastByte = Clock::now();
  if (line.starts_with("HTTP/")) {  // each response of a redirect chain
    a->hasLocation = false;
    a->etag.clear();
    a->lastModified.clear();
    a->contentRange.clear();
  }
  auto value = [&](std::string_view name) -> std::optional<std::string> {
    if (line.size() <= name.size() || !tx::EqualFold(line.substr(0, name.size()), name)) return std::nullopt;
    return std::string(tx::TrimSpace(line.substr(name.size())));
  };
  if (value("location:")) a->hasLocation = true;
  if (auto v = value("etag:")) a->etag = *v;
  if (auto v = value("last-modified:")) a->lastModified = *v;
  if (auto v = value("content-range:")) a->contentRange = *v;
  if (line != "\r\n" && line != "\n") return size * n;
  long code = 0;
  curl_easy_getinfo(a->h, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || (code >= 300 && code < 400 && a->hasLocation)) return size * n;  // not the final answer
  a->status = code;
  return a->OnResponse() ? size * n : 0;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Attempt*>(user);
  size_t len = size * n;
  if (!a->file) return len;  // not the final answer's body
  // The pause check comes before the bytes are taken: what is in the file stays whole.
  if (!a->MayContinue()) {
    a->paused = true;
    return 0;
  }
  // The expected size is a promise: nothing beyond it is written, and the file goes.
  if (a->expectedSize > 0 && a->count() + static_cast<int64_t>(len) > a->expectedSize) {
    a->sizeError = sizeMismatch(a->count() + static_cast<int64_t>(len), true, a->expectedSize);
    return 0;
  }
  while (len > 0) {
    size_t take = std::min(len, kBufferSize - a->buf.size());
    a->buf.insert(a->buf.end(), data, data + take);
    data += take;
    len -= take;
    if (a->buf.size() == kBufferSize && !a->Drain()) return 0;
  }
  auto now = Clock::now();
  a->lastByte = now;
  if (now - a->lastReport > kReportEvery) {
    (*a->report)("downloading", kDownloading, a->count(), a->total);
    a->lastReport = now;
  }
  if (now - a->lastSync > kSyncEvery && !a->Sync()) return 0;
  return size * n;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* a = static_cast<Attempt*>(user);
  auto now = Clock::now();
  if (dlnow != a->lastDlnow) {
    a->lastDlnow = dlnow;
    a->lastByte = now;
  }
  // A silent server must not keep a pause request waiting.
  if (!a->MayContinue()) {
    a->paused = true;
    return 1;
  }
  if (a->stallTimeout.count() > 0 && now - a->lastByte > a->stallTimeout) {
    a->stalled = true;
    return 1;
  }
  return 0;
}

std::string DurationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

}  // namespace

std::unique_ptr<DownloadClient> newDownloadClient(std::string_view url, const Options& opts) {
  auto c = std::make_unique<DownloadClient>();
  c->url = std::string(url);
  c->opts = opts;
  if (c->easy.get()) {
    netclient::Configure(c->easy, url, std::chrono::milliseconds(0));  // no overall deadline
    curl_easy_setopt(c->easy.get(), CURLOPT_BUFFERSIZE, static_cast<long>(kBufferSize));
  }
  return c;
}

namespace {

struct RequestResult {
  AttemptResult r;
  bool restart = false;  // the answer could not be appended; the partial file is gone
};

RequestResult runRequest(DownloadClient& client, std::string_view dest, int64_t expectedSize,
                         const InnerReport& report, const ContinueFn& shouldContinue, pkghash::StreamMD5* hash) {
  Attempt a;
  a.dest = std::string(dest);
  a.offset = fileSize(dest);
  a.expectedSize = expectedSize;
  a.report = &report;
  a.shouldContinue = &shouldContinue;
  a.stallTimeout = client.opts.stallTimeout;
  a.hash = hash;
  a.lastByte = a.lastReport = a.lastSync = Clock::now();
  if (a.offset > 0) {
    if (auto v = platform::ReadFile(validatorPath(dest))) a.storedValidator = tx::TrimSpace(*v);
  }

  CURL* h = client.easy.get();
  if (!h) return {{a.offset, expectedSize, tx::Fail("curl_easy_init failed")}};
  if (auto ok = netclient::CheckRequestURL(client.url); !ok) return {{a.offset, expectedSize, tx::Fail(ok.error())}};
  a.h = h;

  netclient::HeaderList headers;
  if (!client.opts.referer.empty()) headers.Add("Referer", client.opts.referer);
  headers.Add("User-Agent", kUserAgent);
  if (a.offset > 0) {
    headers.Add("Range", fmt::format("bytes={}-", a.offset));
    // A server whose file changed answers 200 with all of the new one.
    if (!a.storedValidator.empty()) headers.Add("If-Range", a.storedValidator);
  }
  headers.Remove("Accept");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &a);

  CURLcode code = netclient::Perform(client.easy, std::chrono::milliseconds(0));
  // The callbacks point at this frame: detach them before it goes.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);

  if (a.restart) {
    removePartial(dest);
    if (hash) hash->Reset();
    if (a.offset == 0) {
      // Asked for everything and given a part from elsewhere: no resume can fix that.
      return {{0, expectedSize,
               tx::Fail(fmt::format("download http {}: Content-Range \"{}\" does not start at 0", a.status,
                                    a.contentRange))}};
    }
    return {{0, expectedSize, tx::Ok()}, true};
  }
  if (a.sizeError && !a.file) {  // announced by the answer's length: nothing was written
    removePartial(dest);
    if (hash) hash->Reset();
    return {{0, expectedSize, tx::Fail(*a.sizeError)}};
  }
  if (a.status == 0 && !a.file) {
    // No answer arrived.
    if (a.paused) return {{a.offset, expectedSize, tx::Fail(tx::PausedError())}};
    if (a.stalled) {
      return {{a.offset, expectedSize,
               tx::Fail(tx::Error(fmt::format("no response for {}: i/o timeout", DurationText(a.stallTimeout)),
                                  tx::ErrorKind::Transient))}};
    }
    return {{a.offset, expectedSize, tx::Fail(netclient::TransportError(client.easy, code))}};
  }
  if (a.status == 416) {
    if (expectedSize > 0 && a.offset >= expectedSize) return {{a.offset, expectedSize, tx::Ok()}};
    removePartial(dest);
    return {{0, expectedSize, tx::Fail(fmt::format("download http {}", a.status))}};
  }
  if (a.status != 200 && a.status != 206) {
    return {{a.offset, expectedSize, tx::Fail(fmt::format("download http {}", a.status))}};
  }
  if (!a.file) return {{a.offset, expectedSize, tx::Fail(*a.fileError)}};  // could not open the file

  if (a.sizeError) {
    // Longer than the package can be: what came is not the package.
    (void)a.file->Close();
    removePartial(dest);
    if (hash) hash->Reset();
    return {{0, a.total, tx::Fail(*a.sizeError)}};
  }
  // Whatever ended the transfer, what arrived goes to stable storage before we leave.
  bool synced = !a.fileError && a.Sync();
  (void)a.file->Close();
  if (a.fileError) return {{a.countAtFileError, a.total, tx::Fail(*a.fileError)}};
  (void)synced;
  if (a.paused) return {{a.count(), a.total, tx::Fail(tx::PausedError())}};
  if (a.stalled) {
    return {{a.count(), a.total,
             tx::Fail(tx::Error(fmt::format("no data received for {}: i/o timeout", DurationText(a.stallTimeout)),
                                tx::ErrorKind::Transient))}};
  }
  if (code != CURLE_OK) return {{a.count(), a.total, tx::Fail(netclient::TransportError(client.easy, code))}};
  if (expectedSize > 0 && a.count() != expectedSize) {
    // Every announced length was checked against the size, so only a body that ended
    // with its connection can fall short: a cut transfer, resumed by the next attempt.
    return {{a.count(), a.total,
             tx::Fail(tx::Error(fmt::format("download ended at {} of {} bytes: unexpected eof", a.count(), expectedSize),
                                tx::ErrorKind::Transient))}};
  }
  return {{a.count(), a.total, tx::Ok()}};
}

}  // namespace

AttemptResult downloadAttempt(DownloadClient& client, std::string_view dest, int64_t expectedSize,
                              const InnerReport& report, const ContinueFn& shouldContinue, pkghash::StreamMD5* hash) {
  RequestResult first = runRequest(client, dest, expectedSize, report, shouldContinue, hash);
  if (!first.restart) return first.r;
  return runRequest(client, dest, expectedSize, report, shouldContinue, hash).r;
}

std::string validatorPath(std::string_view dest) { return std::string(dest) + ".validator"; }

void removePartial(std::string_view dest) {
  (void)platform::Remove(dest);
  (void)platform::Remove(validatorPath(dest));
}

tx::Error sizeMismatch(int64_t got, bool atLeast, int64_t expectedSize) {
  return tx::Error(fmt::format("下载的文件大小（{}{} 字节）与安装包大小（{} 字节）不符，已删除", atLeast ? "至少 " : "",
                               got, expectedSize));
}

}  // namespace fetchdl
