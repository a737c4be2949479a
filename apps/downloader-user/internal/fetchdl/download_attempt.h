// Internal to fetchdl: the client of one DownloadFile call and one request over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fetchdl/fetchdl.h"
#include "netclient/netclient.h"
#include "pkghash/pkghash.h"

namespace fetchdl {

// Built once per DownloadFile call and shared by its attempts, so an idle connection
// can be reused between them.
struct DownloadClient {
  netclient::Easy easy;
  std::string url;
  Options opts;
};
std::unique_ptr<DownloadClient> newDownloadClient(std::string_view url, const Options& opts);

// (status, message, received, total): DownloadFile adds the component id and percent.
using InnerReport = std::function<void(const std::string& status, const std::string& message, int64_t received,
                                       int64_t total)>;

struct AttemptResult {
  int64_t received = 0;
  int64_t total = 0;
  tx::Status status;  // success, the pause error, or what went wrong
};

// One GET resuming from the destination's size, as one request, or two when the server
// answers a resume with bytes from elsewhere than the file's end (the partial file is
// then dropped and the second request starts from zero).
//
// A resume is only appended when the answer is a 206 whose Content-Range starts at the
// file's size and, when the file's validator is known (validatorPath), the server still
// serves that version (the request carries If-Range; a 200 starts over). The validator of
// every answer that starts the file is written beside it before its first byte.
//
// With `expectedSize` > 0 no byte beyond it is ever written: a longer body, or an
// announced length that does not add up to it, deletes the file and fails with
// sizeMismatchText. A write that finds the volume full fails with NoSpace.
//
// `hash` (may be null) follows the file's bytes: when it does not already hold exactly
// the bytes on disk, a resume hashes them first; a restart from zero resets it; a failed
// write resets it. The file is flushed to stable storage and closed on every way out; a
// 416 answer that does not prove the file complete deletes it.
AttemptResult downloadAttempt(DownloadClient& client, std::string_view dest, int64_t expectedSize,
                              const InnerReport& report, const ContinueFn& shouldContinue,
                              pkghash::StreamMD5* hash = nullptr);

// The file beside `dest` that keeps the validator of the answer that started it.
std::string validatorPath(std::string_view dest);
// Deletes `dest` and its validator.
void removePartial(std::string_view dest);
// The error of a body whose length breaks the expected size: `got` bytes (at least `got`
// when `atLeast`) against `expectedSize`.
tx::Error sizeMismatch(int64_t got, bool atLeast, int64_t expectedSize);

}  // namespace fetchdl
