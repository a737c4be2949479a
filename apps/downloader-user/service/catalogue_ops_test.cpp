/*
 * Exercises the catalogue loaders against a local HTTP test server and the fixture's in-memory
 * drives. Covered are the fallback to the built-in sample and its single log line, id
 * normalisation with the recorded source, and every failing load leaving the catalogue and source
 * unchanged. Also covered are `fetchManifest`'s time limit, file loads, loading once on first
 * read, the file dialog, and the operations as bound for dispatch.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "internal/applog/applog.h"
#include "platform/platform.h"
#include "service/catalogue_ops.h"
#include "service/dispatch.h"
#include "service/testing/service_fixture.h"
#include "testing/http_test_server.h"

namespace service {
namespace {

using namespace std::chrono_literals;
using txtest::HttpReply;
using txtest::HttpRequest;

// Three components, one of them macOS-only, and a suite that mixes both. This data checks both the
// id rewrite done by `publish` and the Windows filter.
const char* kRemote = R"({"manifest_version": 1, "docs_base": "https://remote.example/",
  "components": [
    {"id": "idevice_farm", "platforms": ["windows-x64"], "url": "https://x/a.zip"},
    {"id": "mac_only", "platforms": ["macos-arm64"]},
    {"id": "plugin", "platforms": ["windows-x64"], "depends_on": ["idevice_farm"]}],
  "suites": [{"id": "s", "component_ids": ["idevice_farm", "mac_only"]}]})";

class CatalogueTest : public testing::ServiceTest {
 protected:
  // Rebuilds the service with its default catalogue address on `url`.
  void UseManifestURL(const std::string& url) {
    // Settings are fixed when the service is constructed, so changing the address means building a
    // new service. That discards any catalogue already loaded and requires reattaching the runtime
    // and quit flag.
    Settings s = testing::TestSettings();
    s.manifestURL = url;
    svc = std::make_unique<DownloaderService>(s);
    svc->attachRuntime(runtime, quit);
  }
  std::string LogText() {
    // Reads the last entry of the log folder listing, or returns "" when there is none.
    auto logs = platform::ReadDir(svc->GetLogDir());
    if (!logs || logs->empty()) return "";
    return drives.Read(svc->GetLogDir() + "\\" + logs->back().name);
  }
};

TEST_F(CatalogueTest, UnreachableSiteFallsBackToTheSampleAndLogsIt) {
  // The install root is set first. Its value does not appear in the assertions that follow.
  ASSERT_TRUE(svc->SetInstallRoot("D:\\Tarvex"));
  // Before any load, the source already reads as the embedded label.
  EXPECT_EQ(svc->GetManifestSource(), "内置样例");
  auto m = svc->LoadDefaultManifest();
  ASSERT_TRUE(m) << m.error().text();
  // The built-in sample holds 21 components.
  EXPECT_EQ((*m)->Components.size(), 21u);
  // The pointer returned by the load is the same one that was published.
  EXPECT_EQ(testing::ServiceAccess::catalogue(*svc), *m);
  EXPECT_EQ(svc->GetManifestSource(), "内置样例（远程加载失败）");

  const std::string log = LogText();
  // The default test address is expected to fail to connect. The text after this prefix is the
  // transport error, which varies, so only the prefix is matched.
  const std::string prefix = "[ERROR] remote manifest http://127.0.0.1:9/manifest.json: 下载 Manifest 失败：";
  size_t at = log.find(prefix);
  ASSERT_NE(at, std::string::npos) << log;
  // A second occurrence after `at` would mean the failure was logged more than once.
  EXPECT_EQ(log.find(prefix, at + 1), std::string::npos) << "one line";
  EXPECT_NE(log.find("; fallback embedded\n", at), std::string::npos) << log;
}

TEST_F(CatalogueTest, RemoteCatalogueIsNormalisedAndItsRequestedURLRecorded) {
  txtest::HttpTestServer srv([](const HttpRequest& req, int) {
    // `/old.json` answers with a 301 to `/manifest.json`, so the load succeeds through the
    // redirect.
    if (req.target == "/old.json") return txtest::Redirect(301, "/manifest.json");
    return txtest::StatusReply(200, kRemote);
  });
  UseManifestURL(srv.URL("/manifest.json"));

  // A blank argument means the default address, which is also what gets recorded as the source.
  auto m = svc->LoadManifestFromURL("   ");  // blank: the default address
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(svc->GetManifestSource(), srv.URL("/manifest.json"));
  EXPECT_EQ((*m)->Components[0].ID, "corvyn_run");
  // Normalisation also rewrites dependency references, not just component ids.
  EXPECT_EQ((*m)->Components[2].DependsOn, std::vector<std::string>{"corvyn_run"});
  EXPECT_EQ((*m)->Suites[0].ComponentIDs, (std::vector<std::string>{"corvyn_run", "mac_only"}));
  auto req = srv.requests().at(0);
  EXPECT_EQ(req.Header("User-Agent"), "Tarvex-Downloader/0.1");
  EXPECT_EQ(req.Header("Accept"), "application/json");

  const std::string old = " " + srv.URL("/old.json") + " ";
  ASSERT_TRUE(svc->LoadManifestFromURL(old));
  // The source is the address asked for, with spaces trimmed, not the redirect target.
  EXPECT_EQ(svc->GetManifestSource(), srv.URL("/old.json")) << "the requested address, trimmed";
}

TEST_F(CatalogueTest, FailedRemoteLoadsKeepTheCurrentCatalogue) {
  // `9u << 20` is 9,437,184 `x` characters inside the string value. The expected outcome below is
  // a parse error rather than a transport error.
  std::string nineMiB = R"({"manifest_version": 1, "updated_at": ")" + std::string(9u << 20, 'x') + "\"}";
  txtest::HttpTestServer srv([&](const HttpRequest& req, int) {
    if (req.target == "/404") return txtest::StatusReply(404, "{}");
    if (req.target == "/500") return txtest::StatusReply(500, "{}");
    if (req.target == "/big") return txtest::StatusReply(200, nineMiB);
    if (req.target == "/bad") return txtest::StatusReply(200, "{\"manifest_version\": 1,");
    if (req.target == "/v0") return txtest::StatusReply(200, "{\"manifest_version\": 0}");
    return txtest::StatusReply(200, kRemote);
  });
  ASSERT_TRUE(svc->LoadEmbeddedManifest());
  // The pointer captured here is compared after every case to prove that no failure replaced it.
  const ManifestPtr before = testing::ServiceAccess::catalogue(*svc);

  struct {
    std::string url;
    // A trailing "…" switches to a prefix match, and the text must then be longer than the prefix.
    std::string want;  // exact, or a prefix when it ends with "…"
  } cases[] = {
      {srv.URL("/404"), "下载 Manifest 失败：HTTP 404"},
      {srv.URL("/500"), "下载 Manifest 失败：HTTP 500"},
      {srv.URL("/big"), "parse manifest: …"},
      {srv.URL("/bad"), "parse manifest: …"},
      {srv.URL("/v0"), "unsupported manifest_version: 0"},
      {"http://127.0.0.1:9/manifest.json", "下载 Manifest 失败：…"},
      {"ftp://127.0.0.1/manifest.json", "下载 Manifest 失败：unsupported protocol scheme \"ftp\""},
      {"http://[::1", "parse \"http://[::1\": …"},
  };
  for (const auto& c : cases) {
    auto m = svc->LoadManifestFromURL(c.url);
    ASSERT_FALSE(m) << c.url;
    const std::string& text = m.error().text();
    const std::string ell = "…";
    if (c.want.ends_with(ell)) {
      std::string prefix = c.want.substr(0, c.want.size() - ell.size());
      EXPECT_TRUE(text.starts_with(prefix)) << c.url << ": " << text;
      EXPECT_GT(text.size(), prefix.size()) << c.url;
    } else {
      EXPECT_EQ(text, c.want) << c.url;
    }
    EXPECT_EQ(testing::ServiceAccess::catalogue(*svc), before) << c.url;
    // The embedded label survives every failure, which confirms that `publish` was never reached.
    EXPECT_EQ(svc->GetManifestSource(), "内置样例") << c.url;
  }
}

TEST_F(CatalogueTest, HangingServerHitsTheTimeLimit) {
  txtest::HttpTestServer silent([](const HttpRequest&, int) {
    HttpReply r;
    r.silent = true;
    r.cut = HttpReply::Cut::Stall;
    return r;
  });
  // `fetchManifest` is called directly so that the short `total` limit can be passed; the service
  // always uses the default limits.
  auto m = fetchManifest(silent.URL("/manifest.json"), {.total = 300ms});
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().text().starts_with("下载 Manifest 失败：")) << m.error().text();

  txtest::HttpTestServer midBody([](const HttpRequest&, int) {
    HttpReply r = txtest::StatusReply(200, kRemote);
    // The status line and the first 20 bytes arrive before the stall. The time-out therefore lands
    // while the body is being read and reports the read prefix, not the download prefix.
    r.cutAfter = 20;
    r.cut = HttpReply::Cut::Stall;
    return r;
  });
  auto m2 = fetchManifest(midBody.URL("/manifest.json"), {.total = 300ms});
  ASSERT_FALSE(m2);
  EXPECT_TRUE(m2.error().text().starts_with("读取 Manifest 失败：")) << m2.error().text();
}

TEST_F(CatalogueTest, FileLoads) {
  drives.Write("D:\\cat\\m.json", kRemote);
  auto m = svc->LoadManifestFromFile("D:\\cat\\m.json");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(svc->GetManifestSource(), "D:\\cat\\m.json");
  EXPECT_EQ((*m)->Components[0].ID, "corvyn_run");

  auto missing = svc->LoadManifestFromFile("D:\\nope.json");
  ASSERT_FALSE(missing);
  // The file error gets the "read manifest: " prefix and the platform's open error.
  EXPECT_EQ(missing.error().text(), "read manifest: open D:\\nope.json: no such file or directory");
  drives.Write("D:\\cat\\bad.json", "[1,");
  auto bad = svc->LoadManifestFromFile("D:\\cat\\bad.json");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text().starts_with("parse manifest: "));
  // Neither a missing file nor a bad parse touches the source recorded by the earlier good load.
  EXPECT_EQ(svc->GetManifestSource(), "D:\\cat\\m.json");
  EXPECT_EQ(testing::ServiceAccess::catalogue(*svc), *m);
}

TEST_F(CatalogueTest, ReadersLoadOnceThenReuseTheCurrentCatalogue) {
  txtest::HttpTestServer srv([](const HttpRequest&, int) { return txtest::StatusReply(200, kRemote); });
  UseManifestURL(srv.URL("/manifest.json"));
  // The first reader finds nothing published and triggers the default load.
  auto comps = svc->ListComponents();
  ASSERT_TRUE(comps) << comps.error().text();
  ASSERT_EQ(comps->size(), 2u) << "only windows-x64 components";
  EXPECT_EQ((*comps)[0].ID, "corvyn_run");
  EXPECT_EQ((*comps)[1].ID, "plugin");
  auto suites = svc->ListSuites();
  ASSERT_TRUE(suites);
  EXPECT_EQ(suites->size(), 1u);
  ASSERT_TRUE(svc->GetManifest());
  EXPECT_EQ(srv.requestCount(), 1);
  ASSERT_TRUE(svc->LoadDefaultManifest());
  // An explicit default load fetches again even though a catalogue is already current.
  EXPECT_EQ(srv.requestCount(), 2) << "the default load always asks the site";
}

TEST_F(CatalogueTest, SelectManifestFile) {
  // An empty answer means the user cancelled, which is a success with "".
  runtime->QueueDialogAnswer("");
  auto cancelled = svc->SelectManifestFile();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, "");
  EXPECT_EQ(runtime->LastDialog().title, "选择 Manifest 文件");
  ASSERT_EQ(runtime->LastDialog().filters.size(), 1u);
  EXPECT_EQ(runtime->LastDialog().filters[0].displayName, "Manifest JSON");
  EXPECT_EQ(runtime->LastDialog().filters[0].pattern, "*.json");
  // No default folder is requested, leaving the choice to the host.
  EXPECT_EQ(runtime->LastDialog().defaultDirectory, "");

  runtime->QueueDialogAnswer("  D:/cat/sub/../m.json ");
  auto picked = svc->SelectManifestFile();
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, "D:\\cat\\m.json");
  // Selecting a file only returns its path; no catalogue is published.
  EXPECT_EQ(testing::ServiceAccess::catalogue(*svc), nullptr) << "picking does not load";

  // No runtime is attached, so the dialog cannot be opened.
  DownloaderService bare(testing::TestSettings());
  auto noApp = bare.SelectManifestFile();
  ASSERT_FALSE(noApp);
  EXPECT_EQ(noApp.error().text(), "应用未就绪");
}

TEST_F(CatalogueTest, BoundOperations) {
  // `Call` goes through the bound `OpTable` and returns JSON results.
  auto r = Call(*svc, "LoadEmbeddedManifest", nlohmann::json::array());
  ASSERT_EQ(r.kind, CallResult::Kind::Ok) << r.error;
  EXPECT_EQ(r.result["components"].size(), 21u);
  EXPECT_EQ(Call(*svc, "GetManifestSource", nlohmann::json::array()).result, "内置样例");
  EXPECT_EQ(Call(*svc, "DefaultManifestURL", nlohmann::json::array()).result, "http://127.0.0.1:9/manifest.json");
  auto suites = Call(*svc, "ListSuites", nlohmann::json::array());
  ASSERT_EQ(suites.kind, CallResult::Kind::Ok);
  // The built-in sample holds 15 suites.
  EXPECT_EQ(suites.result.size(), 15u);
  auto bad = Call(*svc, "LoadManifestFromFile", nlohmann::json::array({1}));
  // A number where a path string is expected is rejected as a bad request before the method runs.
  EXPECT_EQ(bad.kind, CallResult::Kind::BadRequest);
  auto missing = Call(*svc, "LoadManifestFromFile", nlohmann::json::array({"D:\\none.json"}));
  // A method failure comes back as `OpError` carrying the method's error text.
  EXPECT_EQ(missing.kind, CallResult::Kind::OpError);
  EXPECT_EQ(missing.error, "read manifest: open D:\\none.json: no such file or directory");
}

}  // namespace
}  // namespace service
