/*
 * Implements the dev host's AppRuntime: events are serialised and published to the hub, and
 * dialogs take scripted answers from a mutex-guarded queue in order.
 */
#include "devhost/devhost_runtime.h"

#include "platform/platform.h"
#include "winpath/winpath.h"

namespace devhost {

void DevhostRuntime::Emit(std::string_view event, const nlohmann::json& payload) {
  // Compact dump; the replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
  hub_.Publish(std::string(event), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DevhostRuntime::Quit() {
  if (onQuit_) onQuit_();
}

tx::Result<std::string> DevhostRuntime::OpenDirectoryDialog(const service::DialogOptions&) { return NextAnswer(); }
tx::Result<std::string> DevhostRuntime::OpenFileDialog(const service::DialogOptions&) { return NextAnswer(); }

void DevhostRuntime::QueueAnswers(const std::vector<std::string>& answers) {
  std::lock_guard lock(mu_);
  for (const auto& a : answers) {
    // A two-character volume name such as "D:", or any backslash, marks a Windows path; other
    // non-empty answers are host paths.
    const bool windowsForm = winpath::VolumeNameLen(a) == 2 || a.find('\\') != std::string::npos;
    answers_.push_back(a.empty() || windowsForm ? a : platform::WinPath(a));
  }
}

tx::Result<std::string> DevhostRuntime::NextAnswer() {
  std::lock_guard lock(mu_);
  if (answers_.empty()) return std::string();  // nobody answers: cancelled
  std::string a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

}  // namespace devhost
