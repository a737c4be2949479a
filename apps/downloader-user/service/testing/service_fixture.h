// Test fixture: a DownloaderService on a temporary drives folder with a recording
// runtime attached. The catalogue URL points at a closed loopback port, so a load of
// the default catalogue fails at once and falls back to the sample.
#pragma once

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "internal/applog/applog.h"
#include "service/downloader_service.h"
#include "service/testing/fake_runtime.h"
#include "service/testing/service_access.h"
#include "testing/temp_drives.h"

namespace service::testing {

inline Settings TestSettings() {
  Settings s;
  s.manifestURL = "http://127.0.0.1:9/manifest.json";
  s.docsBase = "https://docs.test.example/";
  s.referer = "https://download.test.example/";
  return s;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    applog::ResetForTest();
    svc = std::make_unique<DownloaderService>(TestSettings());
    svc->attachRuntime(runtime, quit);
  }
  void TearDown() override {
    svc.reset();
    applog::ResetForTest();
  }

  txtest::TempDrives drives;
  std::shared_ptr<FakeRuntime> runtime = std::make_shared<FakeRuntime>();
  std::shared_ptr<std::atomic<bool>> quit = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<DownloaderService> svc;
};

}  // namespace service::testing
