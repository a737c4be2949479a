// A recording AppRuntime for tests: keeps every event, counts window calls and answers
// dialogs from a queue (an empty queue answers as a cancel). Thread-safe.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "service/app_runtime.h"

namespace service::testing {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

class FakeRuntime : public AppRuntime {
 public:
  void Emit(std::string_view event, const nlohmann::json& payload) override;
  void Quit() override;
  bool HasWindow() const override { return hasWindow; }
  bool HasTray() const override { return hasTray; }
  void MinimizeWindow() override;
  void ToggleMaximizeWindow() override;
  bool IsWindowMaximized() override;
  void ShowWindow() override;
  void HideWindow() override;
  tx::Result<std::string> OpenDirectoryDialog(const DialogOptions& opts) override;
  tx::Result<std::string> OpenFileDialog(const DialogOptions& opts) override;

  std::vector<RecordedEvent> Events();
  // Events named `name` whose payload's "component_id" equals `id` (any when empty).
  std::vector<nlohmann::json> Progress(const std::string& id = "");
  // Waits until `pred` holds over the recorded events or `seconds` pass.
  bool WaitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& pred, double seconds = 10);
  void QueueDialogAnswer(std::string answer);
  DialogOptions LastDialog();
  std::vector<std::string> Calls();  // "MinimizeWindow", "Quit", ...

  bool hasWindow = true;
  bool hasTray = true;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> calls_;
  std::deque<std::string> answers_;
  DialogOptions lastDialog_;
  bool maximized_ = false;
};

}  // namespace service::testing
