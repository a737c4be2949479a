#include "fetchdl/fetchdl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pkghash/pkghash.h"
#include "platform/platform.h"
#include "testing/http_test_server.h"
#include "testing/temp_drives.h"

namespace {

using namespace std::chrono_literals;
using txtest::HttpReply;
using txtest::HttpRequest;

constexpr const char* kDest = "D:\\Tarvex\\Downloader\\cache\\pkg.zip";
constexpr const char* kResuming1 = "连接中断，断点续传 1/10…";

struct Report {
  std::string status;
  int64_t received;
  int64_t total;
  std::string message;
  double percent;
};

// Records every report; checks the component id is handed back unchanged.
struct Recorder {
  std::mutex mu;
  std::vector<Report> reports;
  fetchdl::ProgressFn fn() {
    return [this](const std::string& id, const std::string& status, int64_t received, int64_t total,
                  const std::string& message, double percent) {
      EXPECT_EQ(id, "ios_center");
      std::lock_guard lk(mu);
      reports.push_back({status, received, total, message, percent});
    };
  }
  int count(const std::string& status, const std::string& message = "") {
    int n = 0;
    for (const auto& r : reports) n += r.status == status && (message.empty() || r.message == message);
    return n;
  }
  const Report* find(const std::string& message) {
    for (const auto& r : reports) {
      if (r.message == message) return &r;
    }
    return nullptr;
  }
};

std::string Body(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

class FetchTest : public ::testing::Test {
 protected:
  fetchdl::Options opts{.referer = "https://download.tarvex.example/", .stallTimeout = 400ms, .retryWaitUnit = 5ms};
  txtest::TempDrives drives;
  std::string body = Body(700 * 1000);
  Recorder rec;

  void removeDest() {
    (void)platform::Remove(kDest);
    (void)platform::Remove(std::string(kDest) + ".validator");
  }
  std::string MD5Of(const std::string& data) {
    drives.Write("C:\\md5-input", data);
    return *pkghash::FileMD5WithProgress("C:\\md5-input");
  }
  tx::Status Download(const std::string& url, int64_t size, const std::string& md5,
                      const fetchdl::ContinueFn& cont = {}) {
    return fetchdl::DownloadFile(url, kDest, size, md5, rec.fn(), cont, "ios_center", opts);
  }
};

TEST_F(FetchTest, FreshDownloadSendsTheHeadersAndReportsDone) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  auto ok = Download(srv.URL("/pkg.zip"), 0, MD5Of(body));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(drives.Read(kDest), body);
  ASSERT_EQ(srv.requestCount(), 1);
  auto req = srv.requests()[0];
  EXPECT_EQ(req.Header("Referer"), "https://download.tarvex.example/");
  EXPECT_EQ(req.Header("User-Agent"), "Tarvex-Downloader/0.1");
  EXPECT_FALSE(req.Header("Range").has_value());

  ASSERT_GE(rec.reports.size(), 3u);
  EXPECT_EQ(rec.reports.front().status, "downloading");
  EXPECT_EQ(rec.reports.front().message, "下载中");
  EXPECT_EQ(rec.reports.front().total, static_cast<int64_t>(body.size())) << "total from Content-Length";
  const auto& done = rec.reports.back();
  EXPECT_EQ(done.status, "done");
  EXPECT_EQ(done.message, "下载完成");
  EXPECT_EQ(done.received, static_cast<int64_t>(body.size()));
  EXPECT_EQ(done.percent, 100);
  EXPECT_GE(rec.count("verifying", "校验中"), 1);
}

TEST_F(FetchTest, CachedFileWithRightMD5MakesNoRequest) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  drives.Write(kDest, body);
  std::string md5 = MD5Of(body);
  for (auto& c : md5) c = static_cast<char>(toupper(c));  // any letter case
  auto ok = Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), md5);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(srv.requestCount(), 0);
  const int64_t t = static_cast<int64_t>(body.size());
  ASSERT_GE(rec.reports.size(), 2u);
  EXPECT_EQ(rec.reports.front().status, "verifying");
  EXPECT_EQ(rec.reports.front().received, 0);
  EXPECT_EQ(rec.reports.front().total, t);
  EXPECT_EQ(rec.reports.back().status, "done");
  EXPECT_EQ(rec.reports.back().message, "已缓存，跳过下载");
  EXPECT_EQ(rec.reports.back().received, t);
  EXPECT_EQ(rec.reports.back().percent, 100);
}

TEST_F(FetchTest, CachedFileWithWrongMD5StartsFromZero) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  std::string other = body;
  other[10] ^= 1;
  drives.Write(kDest, other);
  auto ok = Download(srv.URL("/pkg.zip"), 0, MD5Of(body));
  ASSERT_TRUE(ok) << ok.error().text();
  ASSERT_EQ(srv.requestCount(), 1);
  EXPECT_FALSE(srv.requests()[0].Header("Range").has_value());
  EXPECT_EQ(drives.Read(kDest), body);
}

TEST_F(FetchTest, FileLargerThanExpectedIsDeletedBeforeTheRequest) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  drives.Write(kDest, body + "extra");
  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), ""));
  EXPECT_FALSE(srv.requests().at(0).Header("Range").has_value());
  EXPECT_EQ(drives.Read(kDest), body);
}

TEST_F(FetchTest, PartialFileResumesWithRangeOrStartsOverWhenRangeIsIgnored) {
  for (bool honour : {true, false}) {
    SCOPED_TRACE(honour ? "server honours Range" : "server ignores Range");
    Recorder fresh;
    std::swap(rec.reports, fresh.reports);
    txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body, honour); });
    // With an ignored range the old bytes must not survive: make them wrong.
    std::string partial = body.substr(0, 123457);
    if (!honour) partial[0] ^= 0x55;
    drives.Write(kDest, partial);
    auto ok = Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), MD5Of(body));
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(drives.Read(kDest), body);
    ASSERT_EQ(srv.requestCount(), 1);
    EXPECT_EQ(srv.requests()[0].Header("Range"), "bytes=123457-");
    EXPECT_FALSE(srv.requests()[0].Header("If-Range").has_value()) << "a partial file without a validator";
    const auto& first = rec.reports.front();
    EXPECT_EQ(first.status, "downloading");
    EXPECT_EQ(first.received, honour ? 123457 : 0);
    EXPECT_EQ(first.total, static_cast<int64_t>(body.size()));
  }
}

TEST_F(FetchTest, TotalComesFromContentLengthWhenNoSizeIsExpected) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  drives.Write(kDest, body.substr(0, 1000));
  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), 0, ""));
  EXPECT_EQ(rec.reports.front().received, 1000);
  EXPECT_EQ(rec.reports.front().total, static_cast<int64_t>(body.size())) << "206: Content-Length plus the start";
}

TEST_F(FetchTest, WithAnMD5ButNoSizeAPartialFileIsCheckedAndStartedOver) {
  // Without a size nothing tells a partial file from a complete wrong one: it is hashed,
  // does not match, and goes.
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  drives.Write(kDest, body.substr(0, 1000));
  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), 0, MD5Of(body)));
  EXPECT_FALSE(srv.requests().at(0).Header("Range").has_value());
  EXPECT_EQ(rec.reports.front().status, "verifying");
  EXPECT_EQ(rec.reports.front().total, 1000);
  EXPECT_EQ(drives.Read(kDest), body);
}

TEST_F(FetchTest, Answer416) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  const int64_t size = static_cast<int64_t>(body.size());

  // A file as long as the expected size, no MD5: Range is still sent; 416 means complete.
  drives.Write(kDest, body);
  auto ok = Download(srv.URL("/pkg.zip"), size, "");
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(srv.requests().at(0).Header("Range"), "bytes=" + std::to_string(size) + "-");
  EXPECT_EQ(rec.reports.back().status, "done");
  EXPECT_EQ(rec.reports.back().message, "下载完成");
  EXPECT_EQ(rec.reports.back().received, size);
  EXPECT_EQ(drives.Read(kDest), body);

  // No expected size: nothing proves the file complete; it goes, and no retry follows.
  rec.reports.clear();
  auto bad = Download(srv.URL("/pkg.zip"), 0, "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "download http 416");
  EXPECT_EQ(srv.requestCount(), 2);
  EXPECT_FALSE(drives.Host(kDest).empty());
  EXPECT_EQ(fetchdl::fileSize(kDest), 0);
  EXPECT_EQ(rec.reports.back().status, "error");
  EXPECT_EQ(rec.reports.back().message, "download http 416");
}

TEST_F(FetchTest, ServerErrorFailsAtOnceAndKeepsThePartialFile) {
  txtest::HttpTestServer srv([&](const HttpRequest&, int) { return txtest::StatusReply(503, "busy"); });
  drives.Write(kDest, body.substr(0, 5000));
  auto r = Download(srv.URL("/pkg.zip"), 0, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "download http 503");
  EXPECT_EQ(srv.requestCount(), 1);
  EXPECT_EQ(fetchdl::fileSize(kDest), 5000);
  EXPECT_EQ(rec.count("error", "download http 503"), 1);
  EXPECT_EQ(rec.reports.back().total, 5000) << "no expected size: the file's size";
}

// Only the failure's kind makes it worth another attempt: a file error whose text
// happens to hold a network word ("videofiles" holds "eof") fails at once with its own
// text, not after ten attempts with the network text.
TEST_F(FetchTest, AFileErrorIsFinalWhateverWordsItsTextHolds) {
  auto shared = std::make_shared<const std::string>(body);
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeVersion(req, shared, "\"v1\""); });
  const std::string dest = "D:\\videofiles\\pkg.zip";
  ASSERT_TRUE(platform::MkdirAll(dest + ".validator"));  // the validator cannot be written
  auto r = fetchdl::DownloadFile(srv.URL("/pkg.zip"), dest, 0, "", rec.fn(), {}, "ios_center", opts);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text(), fetchdl::kFriendlyNetText);
  EXPECT_NE(r.error().text().find("pkg.zip.validator"), std::string::npos) << r.error().text();
  EXPECT_EQ(srv.requestCount(), 1);
  EXPECT_EQ(rec.find(kResuming1), nullptr);
  EXPECT_EQ(rec.reports.back().status, "error");
  EXPECT_EQ(rec.reports.back().message, r.error().text());
}

TEST_F(FetchTest, InterruptedTransfersResumeFromTheBytesOnDisk) {
  struct Case {
    const char* name;
    HttpReply::Cut cut;
    bool silent;
  } cases[] = {
      {"connection closed early", HttpReply::Cut::Close, false},
      {"connection reset", HttpReply::Cut::Reset, false},
      {"server stops sending", HttpReply::Cut::Stall, false},
      {"server never answers", HttpReply::Cut::Stall, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.reports.clear();
    (void)platform::Remove(kDest);
    const int64_t cutAt = c.silent ? 0 : 300000;
    txtest::HttpTestServer srv([&](const HttpRequest& req, int n) {
      HttpReply r = txtest::ServeBody(req, body);
      if (n == 0) {
        r.silent = c.silent;
        r.cutAfter = cutAt;
        r.cut = c.cut;
      }
      return r;
    });
    auto ok = Download(srv.URL("/pkg.zip"), 0, MD5Of(body));
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(drives.Read(kDest), body);
    ASSERT_EQ(srv.requestCount(), 2);
    const Report* resuming = rec.find(kResuming1);
    ASSERT_NE(resuming, nullptr);
    EXPECT_EQ(resuming->status, "downloading");
    // A reset makes the client's system drop what it had not read yet, so fewer bytes
    // than were sent may have reached the file; the resume starts from what did.
    if (c.cut == HttpReply::Cut::Reset) {
      EXPECT_LE(resuming->received, cutAt);
    } else {
      EXPECT_EQ(resuming->received, cutAt) << "the bytes on disk";
    }
    if (resuming->received > 0) {
      EXPECT_EQ(srv.requests()[1].Header("Range"), "bytes=" + std::to_string(resuming->received) + "-");
    } else {
      EXPECT_FALSE(srv.requests()[1].Header("Range").has_value());
    }
    EXPECT_EQ(rec.count("error"), 0);
  }
}

TEST_F(FetchTest, TenTransientFailuresEndWithTheFriendlyText) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    HttpReply r = txtest::ServeBody(req, body);
    r.cutAfter = 1000;
    r.cut = HttpReply::Cut::Close;
    return r;
  });
  auto r = Download(srv.URL("/pkg.zip"), 0, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "网络连接中断（已保存进度），请点「继续/重试」断点续传");
  EXPECT_EQ(srv.requestCount(), 10);
  std::vector<std::string> resuming;
  for (const auto& rep : rec.reports) {
    if (rep.message.find("断点续传") != std::string::npos && rep.status == "downloading") resuming.push_back(rep.message);
  }
  ASSERT_EQ(resuming.size(), 9u);
  EXPECT_EQ(resuming[0], kResuming1);
  EXPECT_EQ(resuming[8], "连接中断，断点续传 9/10…");
  EXPECT_EQ(rec.reports.back().status, "error");
  EXPECT_EQ(rec.reports.back().message, r.error().text());
  EXPECT_EQ(fetchdl::fileSize(kDest), 10000) << "each attempt kept its 1000 bytes";
}

TEST_F(FetchTest, RedirectIsFollowedWithTheSameHeaders) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    if (req.target == "/old") return txtest::Redirect(302, "/new/pkg.zip");
    return txtest::ServeBody(req, body);
  });
  drives.Write(kDest, body.substr(0, 100));
  ASSERT_TRUE(Download(srv.URL("/old"), 0, ""));
  EXPECT_EQ(drives.Read(kDest), body);
  auto reqs = srv.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].target, "/new/pkg.zip");
  EXPECT_EQ(reqs[1].Header("Range"), "bytes=100-");
  EXPECT_EQ(reqs[1].Header("Referer"), "https://download.tarvex.example/");
}

TEST_F(FetchTest, MD5MismatchDeletesTheFileWithoutAnErrorReport) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  const std::string want = "00112233445566778899aabbccddeeff";
  auto r = Download(srv.URL("/pkg.zip"), 0, want);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "md5 mismatch: got " + MD5Of(body) + " want " + want);
  EXPECT_FALSE(platform::Exists(kDest));
  EXPECT_EQ(rec.count("error"), 0);
  EXPECT_EQ(rec.reports.back().status, "verifying");
  EXPECT_EQ(srv.requestCount(), 1) << "no further attempt";
}

TEST_F(FetchTest, PauseKeepsTheBytesAndTheNextCallResumes) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    HttpReply r = txtest::ServeBody(req, body);
    r.chunkSize = 50000;
    r.chunkDelay = 20ms;
    return r;
  });
  std::atomic<int> checks{0};
  // Say stop once some body has arrived.
  auto cont = [&] {
    ++checks;
    std::lock_guard lk(rec.mu);
    for (const auto& r : rec.reports) {
      if (r.status == "downloading" && r.received > 0) return false;
    }
    return checks < 1000000;
  };
  auto r = Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), "", cont);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "paused");
  EXPECT_TRUE(r.error().Is(tx::ErrorKind::Paused));
  const Report& paused = rec.reports.back();
  EXPECT_EQ(paused.status, "paused");
  EXPECT_EQ(paused.message, "已暂停");
  const int64_t onDisk = fetchdl::fileSize(kDest);
  EXPECT_GT(onDisk, 0);
  EXPECT_LT(onDisk, static_cast<int64_t>(body.size()));
  EXPECT_EQ(paused.received, onDisk);
  EXPECT_EQ(body.substr(0, onDisk), drives.Read(kDest));

  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), MD5Of(body)));
  EXPECT_EQ(srv.requests().back().Header("Range"), "bytes=" + std::to_string(onDisk) + "-");
  EXPECT_EQ(drives.Read(kDest), body);
}

TEST_F(FetchTest, PauseIsNoticedWhileTheServerIsSilent) {
  // Half a body, then silence: the pause must not wait for the stall time-out.
  opts.stallTimeout = 60s;
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    HttpReply r = txtest::ServeBody(req, body);
    r.cutAfter = 350000;
    r.cut = HttpReply::Cut::Stall;
    return r;
  });
  auto start = std::chrono::steady_clock::now();
  auto r = Download(srv.URL("/pkg.zip"), 0, "", [&] { return std::chrono::steady_clock::now() - start < 300ms; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "paused");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(rec.reports.back().status, "paused");
  EXPECT_EQ(rec.reports.back().received, 350000) << "what arrived was written and flushed";
  EXPECT_EQ(drives.Read(kDest), body.substr(0, 350000));
}

TEST_F(FetchTest, PauseBeforeTheFirstAttemptMakesNoRequest) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  drives.Write(kDest, "abc");
  auto r = Download(srv.URL("/pkg.zip"), 999, "", [] { return false; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "paused");
  EXPECT_EQ(srv.requestCount(), 0);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].status, "paused");
  EXPECT_EQ(rec.reports[0].received, 3);
  EXPECT_EQ(rec.reports[0].total, 999);
}

TEST_F(FetchTest, WithoutAnyTotalEveryPercentIsZeroUntilDone) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    HttpReply r = txtest::ServeBody(req, body);
    r.contentLength = -2;  // the body ends with the connection
    r.chunkSize = 100000;
    r.chunkDelay = 60ms;
    return r;
  });
  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), 0, ""));
  EXPECT_EQ(drives.Read(kDest), body);
  ASSERT_GE(rec.reports.size(), 3u);
  for (size_t i = 0; i + 1 < rec.reports.size(); ++i) {
    EXPECT_EQ(rec.reports[i].total, i + 2 < rec.reports.size() ? 0 : rec.reports[i].total);
    if (rec.reports[i].status == "downloading") {
      EXPECT_EQ(rec.reports[i].percent, 0);
    }
  }
  EXPECT_EQ(rec.reports.back().percent, 100);
  EXPECT_GE(rec.count("downloading"), 2) << "progress reported while data flows";
}

TEST_F(FetchTest, DestinationFolderIsCreatedAndFailureToCreateIsReturnedAsIs) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  ASSERT_TRUE(fetchdl::DownloadFile(srv.URL("/p"), "D:\\a\\b\\c\\p.zip", 0, "", {}, {}, "x", opts));
  EXPECT_EQ(drives.Read("D:\\a\\b\\c\\p.zip"), body);

  drives.Write("D:\\file", "x");
  auto r = fetchdl::DownloadFile(srv.URL("/p"), "D:\\file\\p.zip", 0, "", rec.fn(), {}, "ios_center", opts);
  ASSERT_FALSE(r);
  EXPECT_TRUE(rec.reports.empty());
  EXPECT_EQ(srv.requestCount(), 1);
}

// ---- the size is a promise, a resume never splices two files -------------------------

constexpr const char* kSizeMismatch213 = "与安装包大小（213 字节）不符，已删除";

TEST_F(FetchTest, BodyLongerThanTheSizeStopsAtTheSizeAndFails) {
  auto mib = std::make_shared<const std::string>(Body(1 << 20));
  struct Case {
    const char* name;
    int64_t contentLength;  // as HttpReply has it
    bool endless;
    const char* partial;  // on disk before the call
  } cases[] = {
      {"1 MiB with its Content-Length", -1, false, ""},
      {"1 MiB ending with the connection", -2, false, ""},
      {"a body without end", -2, true, ""},
      {"a resume answered with too much", -2, false, "0123456789"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.reports.clear();
    removeDest();
    if (*c.partial) drives.Write(kDest, c.partial);
    txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
      HttpReply r = txtest::ServeBody(req, mib);
      r.contentLength = c.contentLength;
      r.endless = c.endless;
      return r;
    });
    // Without the size check an endless body would fill the drive: stop it at 64 MiB.
    int64_t most = 0;
    auto cont = [&] {
      std::lock_guard lk(rec.mu);
      for (const auto& r : rec.reports) most = std::max(most, r.received);
      return most < (64 << 20);
    };
    auto r = Download(srv.URL("/pkg.zip"), 213, "", cont);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find(kSizeMismatch213), std::string::npos) << r.error().text();
    EXPECT_EQ(srv.requestCount(), 1) << "not worth another attempt";
    EXPECT_FALSE(platform::Exists(kDest)) << "the file is discarded";
    EXPECT_EQ(rec.count("done"), 0);
    ASSERT_FALSE(rec.reports.empty());
    EXPECT_EQ(rec.reports.back().status, "error");
    EXPECT_EQ(rec.reports.back().message, r.error().text());
    for (const auto& rep : rec.reports) EXPECT_LE(rep.received, 213);
  }
}

TEST_F(FetchTest, ACompleteTransferOfAnotherLengthIsNotDone) {
  // The answer announces and sends all of a shorter file.
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body.substr(0, 200)); });
  auto r = Download(srv.URL("/pkg.zip"), 213, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "下载的文件大小（200 字节）与安装包大小（213 字节）不符，已删除");
  EXPECT_EQ(rec.count("done"), 0);
  EXPECT_FALSE(platform::Exists(kDest));
}

TEST_F(FetchTest, A206FromAnotherOffsetStartsOverFromZero) {
  const int64_t size = static_cast<int64_t>(body.size());
  auto shared = std::make_shared<const std::string>(body);
  struct Case {
    const char* name;
    size_t from;  // first byte the 206 answer sends
    bool withContentRange;
  } cases[] = {
      {"206 from byte 0", 0, true},
      {"206 from past the partial file", 200, true},
      {"206 without Content-Range", 100, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeDest();
    drives.Write(kDest, body.substr(0, 100));
    txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
      if (!req.Header("Range")) return txtest::ServeBody(req, shared);
      HttpReply r;
      r.status = 206;
      r.shared = shared;
      r.offset = c.from;
      if (c.withContentRange) {
        r.headers.push_back({"Content-Range", "bytes " + std::to_string(c.from) + "-" + std::to_string(size - 1) +
                                                  "/" + std::to_string(size)});
      }
      return r;
    });
    auto ok = Download(srv.URL("/pkg.zip"), 0, "");  // no size, no MD5: nothing else would notice
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(drives.Read(kDest), body);
    auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Header("Range"), "bytes=100-");
    EXPECT_FALSE(reqs[1].Header("Range").has_value());
  }
}

TEST_F(FetchTest, APartialFileOfAnEarlierVersionIsNotResumed) {
  // Version 1 is cut in the middle; by the resume the server has version 2.
  auto v1 = std::make_shared<const std::string>(body);
  std::string v2text = Body(body.size() + 1000);
  std::reverse(v2text.begin(), v2text.end());
  auto v2 = std::make_shared<const std::string>(v2text);
  struct Case {
    const char* name;
    std::function<HttpReply(const HttpRequest&, bool newer)> serve;
  } cases[] = {
      {"ETag and If-Range",
       [&](const HttpRequest& req, bool newer) {
         return txtest::ServeVersion(req, newer ? v2 : v1, newer ? "\"v2\"" : "\"v1\"");
       }},
      {"Last-Modified and If-Range",
       [&](const HttpRequest& req, bool newer) {
         const std::string date = newer ? "Tue, 15 Dec 2026 10:00:00 GMT" : "Mon, 14 Dec 2026 10:00:00 GMT";
         auto ifRange = req.Header("If-Range");
         HttpReply r = txtest::ServeBody(req, newer ? v2 : v1, !ifRange || *ifRange == date);
         r.headers.push_back({"Last-Modified", date});
         return r;
       }},
      {"a server that ignores If-Range",
       [&](const HttpRequest& req, bool newer) {
         HttpReply r = txtest::ServeBody(req, newer ? v2 : v1);
         r.headers.push_back({"ETag", newer ? "\"v2\"" : "\"v1\""});
         return r;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeDest();
    // Across a restart of the program: the first call's answer is cut, and it is paused
    // before its next attempt (the file holds all 300,000 bytes only once that answer ended).
    txtest::HttpTestServer old([&](const HttpRequest& req, int) {
      HttpReply r = c.serve(req, false);
      r.cutAfter = 300000;
      r.cut = HttpReply::Cut::Close;
      return r;
    });
    auto paused = Download(old.URL("/pkg.zip"), 0, "", [&] { return fetchdl::fileSize(kDest) < 300000; });
    ASSERT_FALSE(paused);
    EXPECT_EQ(old.requestCount(), 1);
    ASSERT_EQ(fetchdl::fileSize(kDest), 300000);

    // Within one call too: the new version's first full answer is cut.
    std::atomic<bool> cutDone{false};
    txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
      HttpReply r = c.serve(req, true);
      if (r.status == 200 && !cutDone.exchange(true)) {
        r.cutAfter = 100000;
        r.cut = HttpReply::Cut::Close;
      }
      return r;
    });
    auto ok = Download(srv.URL("/pkg.zip"), 0, "");
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(drives.Read(kDest), v2text) << "never the old version's head with the new one's tail";
    auto reqs = srv.requests();
    ASSERT_GE(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].Header("Range"), "bytes=300000-");
    EXPECT_TRUE(reqs[0].Header("If-Range").has_value()) << "the validator is sent";
    EXPECT_EQ(reqs.back().Header("Range"), "bytes=100000-") << "the new version's own partial file is resumed";
  }
}

// ---- free space ----------------------------------------------------------------------

TEST_F(FetchTest, NoRoomIsRefusedBeforeAnyRequestAndAFullDriveSaysTheSame) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  struct FreeSpaceSeam {
    explicit FreeSpaceSeam(uint64_t bytes) { platform::SetFreeSpaceForTests(bytes); }
    ~FreeSpaceSeam() { platform::SetFreeSpaceForTests(std::nullopt); }
  } seam(300000);
  const int64_t size = static_cast<int64_t>(body.size());
  const std::string cacheDir = "D:\\Tarvex\\Downloader\\cache";

  // 700,000 bytes missing, 300,000 free: refused with nothing written.
  auto refused = Download(srv.URL("/pkg.zip"), size, "");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(tx::ErrorKind::NoSpace));
  EXPECT_EQ(refused.error().text(), platform::NoSpaceError(cacheDir, 700000, 300000).text());
  EXPECT_EQ(refused.error().text(), "磁盘空间不足：D: 需要 683.6 KB，可用 292.9 KB");
  EXPECT_EQ(srv.requestCount(), 0);
  EXPECT_FALSE(platform::Exists(kDest)) << "nothing is written";
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].status, "error");
  EXPECT_EQ(rec.reports[0].message, refused.error().text());

  // With 500,000 on disk the 200,000 missing fit.
  drives.Write(kDest, body.substr(0, 500000));
  ASSERT_TRUE(Download(srv.URL("/pkg.zip"), size, ""));
  EXPECT_EQ(drives.Read(kDest), body);

#ifndef _WIN32  // /dev/full stands in for a full volume
  // A drive that fills up anyway (every write to /dev/full fails as on a full volume).
  rec.reports.clear();
  removeDest();
  ASSERT_EQ(symlink("/dev/full", drives.Host(kDest).c_str()), 0);
  txtest::HttpTestServer small([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body.substr(0, 200000)); });
  auto full = Download(small.URL("/pkg.zip"), 200000, "");
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().Is(tx::ErrorKind::NoSpace));
  EXPECT_EQ(full.error().text(), platform::NoSpaceError(cacheDir, 200000, 300000).text());
  EXPECT_EQ(small.requestCount(), 1) << "a full drive is not retried";
  EXPECT_EQ(rec.reports.back().status, "error");
  EXPECT_EQ(rec.reports.back().message, full.error().text());
#endif
}

// ---- the MD5 of the transfer ---------------------------------------------------------

TEST_F(FetchTest, AFreshTransferIsHashedAsItArrivesWithoutReadingTheFileAgain) {
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  // Once verification starts the file is spoiled on disk: a second read would see it.
  bool spoiled = false;
  auto fn = rec.fn();
  auto spoil = [&](const std::string& id, const std::string& status, int64_t received, int64_t total,
                   const std::string& message, double percent) {
    if (status == "verifying" && !spoiled) {
      spoiled = true;
      drives.Write(kDest, std::string(body.size(), 'x'));
    }
    fn(id, status, received, total, message, percent);
  };
  auto ok = fetchdl::DownloadFile(srv.URL("/pkg.zip"), kDest, 0, MD5Of(body), spoil, {}, "ios_center", opts);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_TRUE(spoiled);
  EXPECT_EQ(rec.reports.back().message, "下载完成");
  EXPECT_EQ(rec.count("verifying", "校验中"), 2) << "0 of R, then R of R";
}

TEST_F(FetchTest, AResumeHashesThePartOnDiskFirst) {
  // The bytes on disk are not the package's: the resumed transfer must not pass.
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) { return txtest::ServeBody(req, body); });
  std::string partial = body.substr(0, 5000);
  partial[17] ^= 1;
  drives.Write(kDest, partial);
  auto r = Download(srv.URL("/pkg.zip"), static_cast<int64_t>(body.size()), MD5Of(body));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().substr(0, 18), "md5 mismatch: got ");
  EXPECT_EQ(srv.requests().at(0).Header("Range"), "bytes=5000-");
  EXPECT_FALSE(platform::Exists(kDest));
}

}  // namespace
