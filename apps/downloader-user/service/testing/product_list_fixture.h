// Helpers for the product list operation tests: the fake xdg-open, a catalogue served on
// loopback with a fixture that uses it, and the current log's text.
#pragma once

#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/applog/applog.h"
#include "manifest/embedded_sample.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "service/testing/service_fixture.h"
#include "testing/fake_opener.h"
#include "testing/http_test_server.h"
#include "winpath/winpath.h"

namespace service::testing {

using txtest::FakeOpener;

inline manifest::Manifest SampleCatalogue() {
  auto m = manifest::Parse(manifest::EmbeddedSample());
  EXPECT_TRUE(m);
  return m ? *m : manifest::Manifest{};
}

// Serves a catalogue at /manifest.json; the text can be replaced between calls.
class CatalogueServer {
 public:
  explicit CatalogueServer(const manifest::Manifest& m) { Set(m); }
  void Set(const manifest::Manifest& m) {
    std::lock_guard lock(mu_);
    body_ = nlohmann::json(m).dump();
  }
  std::string URL() const { return srv_.URL("/manifest.json"); }

 private:
  std::mutex mu_;
  std::string body_;
  txtest::HttpTestServer srv_{[this](const txtest::HttpRequest& req, int) {
    std::lock_guard lock(mu_);
    return txtest::ServeBody(req, body_);
  }};
};

// A service test whose service can be rebuilt to take its catalogue from a loopback
// server.
class ServedCatalogueTest : public ServiceTest {
 protected:
  // Rebuilds the service so that its default catalogue is `m`, served by `server`.
  void Serve(const manifest::Manifest& m) {
    server = std::make_unique<CatalogueServer>(m);
    auto s = TestSettings();
    s.manifestURL = server->URL();
    svc = std::make_unique<DownloaderService>(s);
    svc->attachRuntime(runtime, quit);
  }

  std::unique_ptr<CatalogueServer> server;
};

// The text of the current log file ("" when none is open).
inline std::string LogText() {
  const std::string dir = applog::Dir();
  if (dir.empty()) return {};
  auto entries = platform::ReadDir(dir);
  if (!entries || entries->empty()) return {};
  auto text = platform::ReadFile(winpath::Join({dir, entries->back().name}));
  return text ? *text : std::string();
}

}  // namespace service::testing
