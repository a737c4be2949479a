// Helpers for the launcher operation tests: a fake xdg-open that records what it was
// asked to open, a catalogue served on loopback, and the current log's text.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/applog/applog.h"
#include "manifest/embedded_sample.h"
#include "manifest/manifest.h"
#include "platform/platform.h"
#include "testing/http_test_server.h"
#include "winpath/winpath.h"

namespace service::testing {

// Puts a fake xdg-open first on PATH for its lifetime; it writes its arguments,
// NUL-separated, to a record file. Build it after the TempDrives fixture.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& hostTempRoot) {
    const std::string root = winpath::FromSlash(hostTempRoot);
    bin_ = winpath::Join({root, "fakebin"});
    record_ = winpath::Join({root, "opened"});
    EXPECT_TRUE(platform::MkdirAll(bin_));
    const std::string rec = *platform::HostPath(record_);
    const std::string opener = winpath::Join({bin_, "xdg-open"});
    EXPECT_TRUE(platform::WriteFile(opener, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + rec + ".tmp'\nmv '" + rec +
                                                ".tmp' '" + rec + "'\n"));
    EXPECT_TRUE(platform::Chmod(opener, 0755));
    saved_ = platform::Getenv("PATH");
    platform::Setenv("PATH", *platform::HostPath(bin_) + ":/usr/bin:/bin");
  }
  ~FakeOpener() {
    if (saved_) platform::Setenv("PATH", *saved_);
  }

  // The arguments of the next run (waiting for it to happen), or nullopt.
  std::optional<std::vector<std::string>> Next(double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (auto data = platform::ReadFile(record_)) {
        (void)platform::Remove(record_);
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t k = 0; k < data->size(); ++k) {
          if ((*data)[k] == '\0') {
            args.push_back(data->substr(start, k - start));
            start = k + 1;
          }
        }
        return args;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  // True when nothing was opened (checked after a short grace period).
  bool NothingOpened() { return !Next(0.3); }

 private:
  std::string bin_, record_;
  std::optional<std::string> saved_;
};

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
