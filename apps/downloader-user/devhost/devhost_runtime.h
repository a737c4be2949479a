// The dev host's AppRuntime: events go to the event streams, dialogs are answered from
// a queue that tests fill through POST /dev/dialog, window and tray calls do nothing,
// and Quit asks the server to end. Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devhost/event_hub.h"
#include "service/app_runtime.h"

namespace devhost {

class DevhostRuntime : public service::AppRuntime {
 public:
  DevhostRuntime(EventHub& hub, std::function<void()> onQuit) : hub_(hub), onQuit_(std::move(onQuit)) {}

  void Emit(std::string_view event, const nlohmann::json& payload) override;
  void Quit() override;
  bool HasWindow() const override { return false; }
  bool HasTray() const override { return false; }
  void MinimizeWindow() override {}
  void ToggleMaximizeWindow() override {}
  bool IsWindowMaximized() override { return false; }
  void ShowWindow() override {}
  void HideWindow() override {}
  tx::Result<std::string> OpenDirectoryDialog(const service::DialogOptions& opts) override;
  tx::Result<std::string> OpenFileDialog(const service::DialogOptions& opts) override;

  // Queues answers for the next dialogs. A host path is converted to Windows form; an
  // answer with a drive letter or a backslash is taken as it is; "" is a cancel.
  void QueueAnswers(const std::vector<std::string>& answers);

 private:
  tx::Result<std::string> NextAnswer();

  EventHub& hub_;
  std::function<void()> onQuit_;
  std::mutex mu_;
  std::deque<std::string> answers_;  // guarded by mu_
};

}  // namespace devhost
