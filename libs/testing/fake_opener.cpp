/*
 * Puts a fake xdg-open shell script in a "fakebin" folder under the given temp root and places
 * that folder first on PATH; the destructor restores the old PATH. Next polls for the record file
 * the script writes, deletes it and splits its NUL-terminated fields into arguments, so each run
 * is consumed exactly once.
 */
#include "testing/fake_opener.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "winpath/winpath.h"

namespace txtest {

FakeOpener::FakeOpener(const std::string& hostTempRoot) {
  const std::string root = winpath::FromSlash(hostTempRoot);
  bin_ = winpath::Join({root, "fakebin"});
  record_ = winpath::Join({root, "opened"});
  EXPECT_TRUE(platform::MkdirAll(bin_));
  // The script runs on the host, so it needs the host form of the record path.
  const std::string rec = *platform::HostPath(record_);
  const std::string opener = winpath::Join({bin_, "xdg-open"});
  EXPECT_TRUE(platform::WriteFile(
      opener, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + rec + ".tmp'\nmv '" + rec + ".tmp' '" + rec + "'\n"));
  EXPECT_TRUE(platform::Chmod(opener, 0755));
  // When PATH was unset, saved_ stays empty and the destructor leaves PATH as the fixture set it.
  saved_ = platform::Getenv("PATH");
  platform::Setenv("PATH", PathValue());
}

FakeOpener::~FakeOpener() {
  if (saved_) platform::Setenv("PATH", *saved_);
}

std::string FakeOpener::PathValue() const { return *platform::HostPath(bin_) + ":/usr/bin:/bin"; }

std::optional<std::vector<std::string>> FakeOpener::Next(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (auto data = platform::ReadFile(record_)) {
      (void)platform::Remove(record_);
      std::vector<std::string> args;
      size_t start = 0;
      // Only NUL-terminated fields are kept, matching the script's printf of '%s\0' per argument;
      // a run with no arguments gives an empty vector.
      for (size_t k = 0; k < data->size(); ++k) {
        if ((*data)[k] == '\0') {
          args.push_back(data->substr(start, k - start));
          start = k + 1;
        }
      }
      return args;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace txtest
