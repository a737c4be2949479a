// fetchdl: brings one package file from an HTTP(S) address to a local path.
//
// The destination is its own partial file: its size on disk is where the next attempt
// resumes, across pauses, failures and program restarts. A call checks an already
// complete file against the expected MD5 without any request, resumes with
// "Range: bytes=N-", retries transient network failures (10 attempts, waits of
// N x 800 ms), verifies the MD5 and describes every step through `progress`.
//
// Results: success (file complete, and verified when an MD5 was given); the pause error
// (tx::PausedError(), text "paused") when `shouldContinue` said stop; otherwise an error
// whose text is meant for the user ("download http 503", the friendly network text,
// "md5 mismatch: got ... want ..." after which the file is deleted, or a file error).
//
// Threads: runs entirely on the caller's thread; `progress` and `shouldContinue` are
// called synchronously on it. Two calls for the same destination at once are not
// supported. Usable without the service (the bench tool calls it directly).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace fetchdl {

inline constexpr const char* kUserAgent = "Tarvex-Downloader/0.1";
inline constexpr int kMaxAttempts = 10;
inline constexpr const char* kFriendlyNetText = "网络连接中断（已保存进度），请点「继续/重试」断点续传";

// One report: (component id, status word, received, total, message, percent).
// Status words: "downloading", "verifying", "done", "paused", "error".
using ProgressFn = std::function<void(const std::string& componentID, const std::string& status, int64_t received,
                                      int64_t total, const std::string& message, double percent)>;
// True while the transfer may go on; polled before each attempt and each read.
using ContinueFn = std::function<bool()>;

struct Options {
  // "Referer" sent with every request: the download site's root address (the service
  // passes settings.referer). Empty: no Referer header.
  std::string referer;
  // A transfer that receives no byte for this long fails as a transient time-out and
  // is resumed by the next attempt (a server that stops sending without closing would
  // otherwise hold the download forever).
  std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
  // The wait after failed attempt N is N x retryWaitUnit.
  std::chrono::milliseconds retryWaitUnit{800};
};

// `expectedSize` <= 0: none known. `expectedMD5` empty: no check (hex, any letter case).
// `progress` and `shouldContinue` may be empty. The destination's folder is created
// (0755) when missing; `dest` is a Windows-form path (see platform/platform.h).
tx::Status DownloadFile(std::string_view url, std::string_view dest, int64_t expectedSize,
                        std::string_view expectedMD5, const ProgressFn& progress, const ContinueFn& shouldContinue,
                        std::string_view componentID, const Options& opts = {});

// ---- parts exposed for the queue and for tests ----

// Percent of received over total: 0 when total <= 0, else capped at 100, not rounded.
double Percent(int64_t received, int64_t total);
// The total shown with a resuming or error report: the expected size when positive,
// else the attempt's total when positive, else the file's size.
int64_t pickTotal(int64_t expectedSize, int64_t attemptTotal, int64_t fileSize);
// Size of the file at a path; 0 when it is missing or cannot be examined.
int64_t fileSize(std::string_view path);
// Worth another attempt: the error, or one it wraps, has kind Transient (a dropped,
// reset, timed-out or unreachable connection, as the transport or an attempt judged it
// where the failure happened). The text is never consulted; answers with an HTTP error
// status ("download http 503") are never transient.
bool isTransientNetErr(const tx::Error& err);
// The text the user sees for a failure: kFriendlyNetText for a transient error, else
// the error's own text.
std::string friendlyNetErr(const tx::Error& err);

}  // namespace fetchdl
