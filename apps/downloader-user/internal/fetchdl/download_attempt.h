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

// One GET resuming from the destination's size. The file is flushed to stable storage
// and closed on every way out; a 416 answer that does not prove the file complete
// deletes it.
AttemptResult downloadAttempt(DownloadClient& client, std::string_view dest, int64_t expectedSize,
                              const InnerReport& report, const ContinueFn& shouldContinue);

}  // namespace fetchdl
