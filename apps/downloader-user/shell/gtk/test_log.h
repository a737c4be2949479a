// A line log for the launcher's GUI tests, off unless TX_TEST_EVENT_LOG names a file.
//
// When on, the shell appends one line per bridge call it dispatches ("call <name>"),
// per call it refuses ("refused <uri>"), per event it has delivered to the page
// ("event <name> <payload JSON>"), and the page probe's reports ("page-...", see
// page_probe.h). Thread-safe; write failures are ignored (the test then fails on its
// own for the missing line).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace shell {

class TestLog {
 public:
  // The log named by TX_TEST_EVENT_LOG, or nullptr when it is not set.
  static std::unique_ptr<TestLog> FromEnvironment();
  explicit TestLog(platform::File f) : file_(std::move(f)) {}

  void Line(std::string_view line);

 private:
  std::mutex mu_;
  platform::File file_;  // guarded by mu_
};

}  // namespace shell
