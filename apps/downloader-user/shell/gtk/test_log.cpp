#include "shell/gtk/test_log.h"

namespace shell {

std::unique_ptr<TestLog> TestLog::FromEnvironment() {
  const std::string path = platform::Getenv("TX_TEST_EVENT_LOG").value_or("");
  if (path.empty()) return nullptr;
  // A host path ("/tmp/x/events.log") reads as a rooted Windows-form path, so it maps
  // back to itself.
  auto f = platform::File::Open(path, platform::File::Mode::Append);
  if (!f) return nullptr;
  return std::make_unique<TestLog>(std::move(*f));
}

void TestLog::Line(std::string_view line) {
  std::string s(line);
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  s.push_back('\n');
  std::lock_guard lock(mu_);
  (void)file_.WriteAll(s);
}

}  // namespace shell
