/*
 * Records what a service sends to the runtime, all under one mutex. Events go into a list whose
 * growth wakes WaitFor. Window calls go into a call list. Both dialogs take their answers from one
 * shared queue. The read methods return copies, so a test never holds the lock while it inspects
 * them.
 */
#include "service/testing/fake_runtime.h"

#include <chrono>

namespace service::testing {

void FakeRuntime::Emit(std::string_view event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(mu_);
    events_.push_back({std::string(event), payload});
  }
  // Notifying after the lock is released lets WaitFor check its predicate again over the event
  // just added.
  cv_.notify_all();
}

void FakeRuntime::Quit() {
  std::lock_guard lock(mu_);
  calls_.push_back("Quit");
}
void FakeRuntime::MinimizeWindow() {
  std::lock_guard lock(mu_);
  calls_.push_back("MinimizeWindow");
}
void FakeRuntime::ToggleMaximizeWindow() {
  std::lock_guard lock(mu_);
  calls_.push_back("ToggleMaximizeWindow");
  // The flag flips on each call, so IsWindowMaximized is true after an odd number of toggles.
  maximized_ = !maximized_;
}
bool FakeRuntime::IsWindowMaximized() {
  std::lock_guard lock(mu_);
  return maximized_;
}
void FakeRuntime::ShowWindow() {
  std::lock_guard lock(mu_);
  calls_.push_back("ShowWindow");
}
void FakeRuntime::HideWindow() {
  std::lock_guard lock(mu_);
  calls_.push_back("HideWindow");
}

tx::Result<std::string> FakeRuntime::OpenDirectoryDialog(const DialogOptions& opts) {
  std::lock_guard lock(mu_);
  calls_.push_back("OpenDirectoryDialog");
  lastDialog_ = opts;
  // With nothing queued, the dialog succeeds with an empty string, and the service takes that as a
  // cancel.
  if (answers_.empty()) return std::string();
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

// Both dialogs pop the same queue, so answers are used in call order whichever dialog asks.
tx::Result<std::string> FakeRuntime::OpenFileDialog(const DialogOptions& opts) {
  std::lock_guard lock(mu_);
  calls_.push_back("OpenFileDialog");
  lastDialog_ = opts;
  if (answers_.empty()) return std::string();
  std::string a = answers_.front();
  answers_.pop_front();
  return a;
}

std::vector<RecordedEvent> FakeRuntime::Events() {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<nlohmann::json> FakeRuntime::Progress(const std::string& id) {
  std::lock_guard lock(mu_);
  std::vector<nlohmann::json> out;
  for (const auto& e : events_) {
    if (e.name != "dl:progress") continue;
    // value() yields "" when component_id is missing, so a non-empty id skips such events, while
    // an empty id keeps every progress event.
    if (!id.empty() && e.payload.value("component_id", "") != id) continue;
    out.push_back(e.payload);
  }
  return out;
}

bool FakeRuntime::WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& pred, double seconds) {
  std::unique_lock lock(mu_);
  // The predicate runs under mu_, and it is checked before any waiting, so an event already
  // recorded returns true at once. The result is false only if the predicate still fails at the
  // timeout. It must not call other FakeRuntime methods, because the mutex is not recursive.
  return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(events_); });
}

void FakeRuntime::QueueDialogAnswer(std::string answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

DialogOptions FakeRuntime::LastDialog() {
  std::lock_guard lock(mu_);
  return lastDialog_;
}

std::vector<std::string> FakeRuntime::Calls() {
  std::lock_guard lock(mu_);
  return calls_;
}

}  // namespace service::testing
