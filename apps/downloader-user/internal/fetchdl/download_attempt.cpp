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

const char* kDownloading = "下载中";

// Everything one attempt's callbacks share. Lives on downloadAttempt's stack.
struct Attempt {
  CURL* h = nullptr;
  std::string dest;
  int64_t offset = 0;
  int64_t expectedSize = 0;
  const InnerReport* report = nullptr;
  const ContinueFn* shouldContinue = nullptr;
  std::chrono::milliseconds stallTimeout{0};

  // The answer.
  bool hasLocation = false;
  long status = 0;  // of the final response, 0 until its headers are complete
  int64_t total = 0;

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
  curl_off_t lastDlnow = 0;

  int64_t count() const { return written + static_cast<int64_t>(buf.size()); }

  // Writes the buffered bytes; false (with fileError set) on failure.
  bool Drain() {
    if (buf.empty() || !file) return true;
    if (auto ok = file->WriteAll(buf.data(), buf.size()); !ok) {
      fileError = ok.error();
      countAtFileError = written;
      buf.clear();
      return false;
    }
    written += static_cast<int64_t>(buf.size());
    buf.clear();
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
    int64_t start = 0;
    if (status == 200) {
      // A server that ignores the range sends everything: the file starts over.
      auto f = platform::File::Open(dest, platform::File::Mode::Write, 0644);
      if (!f) {
        fileError = f.error();
        return false;
      }
      file.emplace(std::move(*f));
    } else {
      start = offset;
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
    }
    written = start;
    if (expectedSize > 0) {
      total = expectedSize;
    } else if (cl > 0) {
      total = status == 206 ? cl + start : cl;
    }
    buf.reserve(kBufferSize);
    (*report)("downloading", kDownloading, count(), total);
    lastReport = lastSync = Clock::now();
    return true;
  }
};

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* a = static_cast<Attempt*>(user);
  std::string_view line(data, size * n);
  a->lastByte = Clock::now();
  if (tx::HasPrefix(line, "HTTP/")) a->hasLocation = false;  // each response of a redirect chain
  if (line.size() > 9 && tx::EqualFold(line.substr(0, 9), "location:")) a->hasLocation = true;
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

AttemptResult downloadAttempt(DownloadClient& client, std::string_view dest, int64_t expectedSize,
                              const InnerReport& report, const ContinueFn& shouldContinue) {
  Attempt a;
  a.dest = std::string(dest);
  a.offset = fileSize(dest);
  a.expectedSize = expectedSize;
  a.report = &report;
  a.shouldContinue = &shouldContinue;
  a.stallTimeout = client.opts.stallTimeout;
  a.lastByte = a.lastReport = a.lastSync = Clock::now();

  CURL* h = client.easy.get();
  if (!h) return {a.offset, expectedSize, tx::Fail("curl_easy_init failed")};
  if (auto ok = netclient::CheckRequestURL(client.url); !ok) return {a.offset, expectedSize, tx::Fail(ok.error())};
  a.h = h;

  netclient::HeaderList headers;
  if (!client.opts.referer.empty()) headers.Add("Referer", client.opts.referer);
  headers.Add("User-Agent", kUserAgent);
  if (a.offset > 0) headers.Add("Range", fmt::format("bytes={}-", a.offset));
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

  if (a.status == 0 && !a.file) {
    // No answer arrived.
    if (a.paused) return {a.offset, expectedSize, tx::Fail(tx::PausedError())};
    if (a.stalled) {
      return {a.offset, expectedSize,
              tx::Fail(tx::Error(fmt::format("no response for {}: i/o timeout", DurationText(a.stallTimeout)),
                                 tx::ErrorKind::Transient))};
    }
    return {a.offset, expectedSize, tx::Fail(netclient::TransportError(client.easy, code))};
  }
  if (a.status == 416) {
    if (expectedSize > 0 && a.offset >= expectedSize) return {a.offset, expectedSize, tx::Ok()};
    (void)platform::Remove(dest);
    return {0, expectedSize, tx::Fail(fmt::format("download http {}", a.status))};
  }
  if (a.status != 200 && a.status != 206) {
    return {a.offset, expectedSize, tx::Fail(fmt::format("download http {}", a.status))};
  }
  if (!a.file) return {a.offset, expectedSize, tx::Fail(*a.fileError)};  // could not open the file

  // Whatever ended the transfer, what arrived goes to stable storage before we leave.
  bool synced = !a.fileError && a.Sync();
  (void)a.file->Close();
  if (a.fileError) return {a.countAtFileError, a.total, tx::Fail(*a.fileError)};
  (void)synced;
  if (a.paused) return {a.count(), a.total, tx::Fail(tx::PausedError())};
  if (a.stalled) {
    return {a.count(), a.total,
            tx::Fail(tx::Error(fmt::format("no data received for {}: i/o timeout", DurationText(a.stallTimeout)),
                               tx::ErrorKind::Transient))};
  }
  if (code != CURLE_OK) return {a.count(), a.total, tx::Fail(netclient::TransportError(client.easy, code))};
  return {a.count(), a.total, tx::Ok()};
}

}  // namespace fetchdl
