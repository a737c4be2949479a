// Where the catalogue comes from: the maker's web site, a file the user picks, or the
// sample built into the program; and handing the loaded catalogue out.
//
// No lock: a load parses its own catalogue and then replaces `current` and
// `manifestSource` whole; readers keep the catalogue reference they took.
#include "service/catalogue_ops.h"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/text.h"
#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"
#include "winpath/winpath.h"

namespace service {

namespace {

// These are the exact source labels that tests and `GetManifestSource` compare against. The
// fallback label is stored only after the embedded load succeeds inside `LoadDefaultManifest`.
constexpr const char* kSourceEmbedded = "内置样例";
constexpr const char* kSourceFallback = "内置样例（远程加载失败）";

}  // namespace

// The common tail of every loader.
ManifestPtr DownloaderService::publish(manifest::Manifest m, std::string source) {
  // Ids are rewritten here rather than in `fetchManifest`, so every loader publishes normalised
  // ids. In the tests, `idevice_farm` becomes `corvyn_run` in components, `depends_on` and suite
  // lists, while `mac_only` is left as it is.
  manifestdir::NormalizeProductIDs(&m);
  auto ptr = std::make_shared<const manifest::Manifest>(std::move(m));
  // A new immutable catalogue replaces the pointer whole. Readers that already hold the old
  // pointer keep it alive until they drop it.
  current_.store(ptr);
  manifestSource_.store(std::move(source));
  return ptr;
}

tx::Result<ManifestPtr> DownloaderService::catalogue() {
  // The first reader with nothing published pays for `LoadDefaultManifest`, which always asks the
  // site; later readers reuse `current_`. The test sees one request across `ListComponents`,
  // `ListSuites` and `GetManifest`.
  if (ManifestPtr m = current_.load()) return m;
  return LoadDefaultManifest();
}

tx::Result<manifest::Manifest> fetchManifest(const std::string& url, const netclient::GetLimits& limits) {
  if (auto ok = netclient::ParseURL(url); !ok) return tx::Fail(ok.error());
  auto resp = netclient::Get(url, {{"User-Agent", kManifestUserAgent}, {"Accept", "application/json"}}, limits);
  if (!resp) return tx::Fail(tx::Error::Prefix("下载 Manifest 失败：", resp.error()));
  // Any status other than 200 fails after redirects have been followed. The status check comes
  // before the read-error check, so a 404 is reported as "HTTP 404".
  if (resp->status != 200) return tx::Fail(fmt::format("下载 Manifest 失败：HTTP {}", resp->status));
  if (resp->hasReadError) return tx::Fail(tx::Error::Prefix("读取 Manifest 失败：", resp->readError));
  // A body truncated by the size limit still reaches `Parse` and fails there as a parse error.
  return manifest::Parse(resp->body);
}

std::string DownloaderService::DefaultManifestURL() { return settings_.manifestURL; }

std::string DownloaderService::GetManifestSource() { return manifestSource_.load(); }

tx::Result<ManifestPtr> DownloaderService::LoadEmbeddedManifest() {
  // The built-in text is parsed again on every call, so each call publishes a new pointer.
  auto m = manifest::Parse(embedded_);
  if (!m) return tx::Fail(m.error());
  return publish(std::move(*m), kSourceEmbedded);
}

tx::Result<ManifestPtr> DownloaderService::LoadManifestFromFile(const std::string& path) {
  auto data = platform::ReadFile(path);
  // The read error is prefixed, giving for example "read manifest: open D:\nope.json: no such file
  // or directory".
  if (!data) return tx::Fail(tx::Error::Prefix("read manifest: ", data.error()));
  auto m = manifest::Parse(*data);
  if (!m) return tx::Fail(m.error());
  // The source label is the path exactly as passed in, without cleaning.
  return publish(std::move(*m), path);
}

tx::Result<ManifestPtr> DownloaderService::LoadManifestFromURL(const std::string& url) {
  std::string u = tx::TrimSpace(url);
  // A blank or whitespace-only argument means the configured default address.
  if (u.empty()) u = DefaultManifestURL();
  auto m = fetchManifest(u);
  // A failure returns before `publish`, so the current catalogue and its source label stay as they
  // were.
  if (!m) return tx::Fail(m.error());
  // The recorded source is the trimmed address that was requested, not a redirect target.
  return publish(std::move(*m), u);
}

tx::Result<ManifestPtr> DownloaderService::LoadDefaultManifest() {
  const std::string url = DefaultManifestURL();
  auto remote = LoadManifestFromURL(url);
  if (remote) return remote;
  // Exactly one error line is logged per fallback; the test checks the prefix appears once.
  applog::Errorf("remote manifest {}: {}; fallback embedded", url, remote.error().text());
  auto sample = LoadEmbeddedManifest();
  if (!sample) {
    // When both sources fail, the message carries both error texts and wraps the sample's error.
    return tx::Fail(tx::Error::Wrap(
        fmt::format("远程 Manifest 失败（{}），内置样例也失败：{}", remote.error().text(), sample.error().text()),
        sample.error()));
  }
  // This must come after `LoadEmbeddedManifest`, because its `publish` has just stored the plain
  // embedded label.
  manifestSource_.store(kSourceFallback);
  return sample;
}

tx::Result<ManifestPtr> DownloaderService::GetManifest() { return catalogue(); }

tx::Result<std::vector<manifest::Suite>> DownloaderService::ListSuites() {
  auto m = GetManifest();
  if (!m) return tx::Fail(m.error());
  // Returns a copy of the suite list, so the caller does not depend on the catalogue pointer
  // staying alive.
  return (*m)->Suites;
}

tx::Result<std::vector<manifest::Component>> DownloaderService::ListComponents() {
  auto m = GetManifest();
  if (!m) return tx::Fail(m.error());
  // Keeps only the Windows components. With the test catalogue, two of three remain and the
  // `macos-arm64` one is dropped.
  return (*m)->FilterWindows();
}

tx::Result<std::string> DownloaderService::SelectManifestFile() {
  // A service with no runtime attached cannot show a dialog, so this fails with "应用未就绪".
  if (!app_) return tx::Fail("应用未就绪");
  DialogOptions opts;
  opts.title = "选择 Manifest 文件";
  opts.filters = {{"Manifest JSON", "*.json"}};
  auto answer = app_->OpenFileDialog(opts);
  if (!answer) return tx::Fail(answer.error());
  const std::string trimmed = tx::TrimSpace(*answer);
  // A cancel, or an answer that is only whitespace, is a successful empty string, not an error.
  if (trimmed.empty()) return std::string();
  // Cleaning turns `  D:/cat/sub/../m.json ` into `D:\cat\m.json`. Choosing a file only returns
  // the path; nothing is loaded.
  return winpath::Clean(trimmed);
}

void RegisterCatalogueOps(OpTable& t) {
  Bind(t, "DefaultManifestURL", &DownloaderService::DefaultManifestURL);
  Bind(t, "GetManifestSource", &DownloaderService::GetManifestSource);
  Bind(t, "LoadEmbeddedManifest", &DownloaderService::LoadEmbeddedManifest);
  Bind(t, "LoadManifestFromFile", &DownloaderService::LoadManifestFromFile);
  Bind(t, "LoadManifestFromURL", &DownloaderService::LoadManifestFromURL);
  Bind(t, "LoadDefaultManifest", &DownloaderService::LoadDefaultManifest);
  Bind(t, "GetManifest", &DownloaderService::GetManifest);
  Bind(t, "ListSuites", &DownloaderService::ListSuites);
  Bind(t, "ListComponents", &DownloaderService::ListComponents);
  Bind(t, "SelectManifestFile", &DownloaderService::SelectManifestFile);
}

}  // namespace service
