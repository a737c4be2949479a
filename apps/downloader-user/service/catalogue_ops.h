// The catalogue fetch behind LoadManifestFromURL, separate from the service so its
// limits can be tested with short values. Runs on the caller's thread; no state.
#pragma once

#include <string>

#include "base/error.h"
#include "manifest/manifest.h"
#include "netclient/netclient.h"

namespace service {

inline constexpr const char* kManifestUserAgent = "Tarvex-Downloader/0.1";

// GET `url` (already trimmed, not empty) and parse the answer. Errors:
//   the URL parser's error, unwrapped, for text that is no URL;
//   "下载 Manifest 失败：<transport error>" when no answer arrived (time-out included);
//   "下载 Manifest 失败：HTTP <status>" for any status but 200;
//   "读取 Manifest 失败：<error>" when the body could not be read;
//   Parse's errors unchanged (a body cut at the limit fails to parse).
// The catalogue is returned as parsed: legacy ids are not yet rewritten.
tx::Result<manifest::Manifest> fetchManifest(const std::string& url, const netclient::GetLimits& limits = {});

}  // namespace service
