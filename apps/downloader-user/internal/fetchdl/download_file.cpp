#include <thread>

#include <fmt/format.h>

#include "base/text.h"
#include "fetchdl/download_attempt.h"
#include "fetchdl/fetchdl.h"
#include "pkghash/pkghash.h"
#include "platform/platform.h"
#include "winpath/winpath.h"

namespace fetchdl {

namespace {

const char* kVerifying = "校验中";

// The cache check: true when the file on disk is already the expected package.
// Deletes a file that cannot be it. Errors: hashing failures.
tx::Result<bool> alreadyComplete(std::string_view dest, int64_t expectedSize, std::string_view expectedMD5,
                                 const InnerReport& report) {
  auto st = platform::Stat(dest);
  if (!st) return false;
  const int64_t s = fileSize(dest);
  if (!expectedMD5.empty() && s > 0 && (expectedSize <= 0 || expectedSize == s)) {
    const int64_t t = expectedSize > 0 ? expectedSize : s;
    report("verifying", kVerifying, 0, t);
    auto digest =
        pkghash::FileMD5WithProgress(dest, [&](int64_t done, int64_t) { report("verifying", kVerifying, done, t); });
    if (!digest) return tx::Fail(digest.error());
    if (tx::EqualFold(*digest, expectedMD5)) {
      report("done", "已缓存，跳过下载", t, t);
      return true;
    }
    removePartial(dest);  // some other file: start from zero
  } else if (expectedSize > 0 && s > expectedSize) {
    removePartial(dest);  // longer than the package can be
  }
  return false;
}

// After a successful transfer that left `received` bytes: verify and report done. The
// digest comes from `hash` when it followed every byte of the file as it was written;
// otherwise (a file found complete by a 416 answer) the file is read.
tx::Status complete(std::string_view dest, int64_t received, std::string_view expectedMD5,
                    const pkghash::StreamMD5& hash, const InnerReport& report) {
  report("verifying", kVerifying, 0, received);
  if (!expectedMD5.empty()) {
    std::string digest;
    const int64_t onDisk = fileSize(dest);
    if (hash.size() == onDisk && onDisk == received) {
      digest = hash.Hex();
      report("verifying", kVerifying, received, received);
    } else {
      auto read = pkghash::FileMD5WithProgress(dest, [&](int64_t done, int64_t size) {
        report("verifying", kVerifying, done, received > 0 ? received : size);
      });
      if (!read) return tx::Fail(read.error());
      digest = *read;
    }
    if (!tx::EqualFold(digest, expectedMD5)) {
      removePartial(dest);
      return tx::Fail(fmt::format("md5 mismatch: got {} want {}", digest, expectedMD5));
    }
  }
  report("done", "下载完成", received, received);
  return tx::Ok();
}

}  // namespace

tx::Status DownloadFile(std::string_view url, std::string_view dest, int64_t expectedSize,
                        std::string_view expectedMD5, const ProgressFn& progress, const ContinueFn& shouldContinue,
                        std::string_view componentID, const Options& opts) {
  const std::string id(componentID);
  InnerReport report = [&](const std::string& status, const std::string& message, int64_t received, int64_t total) {
    if (!progress) return;
    double pct = status == "done" ? 100.0 : Percent(received, total);
    progress(id, status, received, total, message, pct);
  };
  auto mayContinue = [&] { return !shouldContinue || shouldContinue(); };

  if (auto ok = platform::MkdirAll(winpath::Dir(dest)); !ok) return ok;
  auto cached = alreadyComplete(dest, expectedSize, expectedMD5, report);
  if (!cached) return tx::Fail(cached.error());
  if (*cached) return tx::Ok();

  // Refuse before anything is written when the volume cannot take what is missing.
  // (A failing free-space query does not stop the download: the writes will tell.)
  if (const int64_t missing = expectedSize - fileSize(dest); expectedSize > 0 && missing > 0) {
    auto room = platform::CheckFreeSpace(winpath::Dir(dest), static_cast<uint64_t>(missing));
    if (!room && room.error().Is(tx::ErrorKind::NoSpace)) {
      report("error", room.error().text(), fileSize(dest), expectedSize);
      return tx::Fail(room.error());
    }
  }

  // Only hashed on the way in when a digest is asked for.
  pkghash::StreamMD5 hash;
  pkghash::StreamMD5* follow = expectedMD5.empty() ? nullptr : &hash;
  auto client = newDownloadClient(url, opts);
  tx::Error last;
  for (int n = 1; n <= kMaxAttempts; ++n) {
    if (!mayContinue()) {
      report("paused", "已暂停", fileSize(dest), expectedSize);
      return tx::Fail(tx::PausedError());
    }
    AttemptResult r = downloadAttempt(*client, dest, expectedSize, report, shouldContinue, follow);
    if (r.status) return complete(dest, r.received, expectedMD5, hash, report);
    tx::Error err = r.status.error();
    if (err.Is(tx::ErrorKind::NoSpace)) {
      // The volume filled up anyway: the same words as the check before the transfer,
      // for the bytes still missing (at least the write that failed when no total is known).
      const int64_t onDisk = fileSize(dest);
      const int64_t total = pickTotal(expectedSize, r.total, 0);
      const int64_t missing = total > onDisk ? total - onDisk : int64_t{256 * 1024};
      err = platform::ExplainNoSpace(err, winpath::Dir(dest), static_cast<uint64_t>(missing));
    }
    if (err.Is(tx::ErrorKind::Paused)) {
      report("paused", "已暂停", fileSize(dest), r.total);
      return tx::Fail(err);
    }
    last = err;
    if (!isTransientNetErr(err) || n == kMaxAttempts) break;
    const int64_t onDisk = fileSize(dest);
    report("downloading", fmt::format("连接中断，断点续传 {}/{}…", n, kMaxAttempts), onDisk,
           pickTotal(expectedSize, r.total, onDisk));
    // A pause request does not cut the wait short; the next attempt's check sees it.
    std::this_thread::sleep_for(opts.retryWaitUnit * n);
  }
  const std::string friendly = friendlyNetErr(last);
  const int64_t onDisk = fileSize(dest);
  report("error", friendly, onDisk, pickTotal(expectedSize, 0, onDisk));
  return tx::Fail(tx::Error::Wrap(friendly, last));
}

}  // namespace fetchdl
