// What the service needs from whatever hosts it: the GTK shell, the dev host, or a
// test's recording fake. Implementations must accept calls from any thread; the
// window and dialog operations run their work on the host's user-interface thread
// and wait for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace service {

struct DialogFilter {
  std::string displayName;  // "清单文件 (*.json)"
  std::string pattern;      // "*.json"
};

struct DialogOptions {
  std::string title;
  std::string defaultDirectory;  // Windows form; empty for the host's default
  std::vector<DialogFilter> filters;
  bool canCreateDirectories = false;
};

class AppRuntime {
 public:
  virtual ~AppRuntime() = default;

  // Sends a named event with one JSON payload to the page. Never blocks on the page.
  virtual void Emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Ends the application on the user-interface thread.
  virtual void Quit() = 0;

  // Window and tray. A host without a window or tray reports so and ignores the calls.
  virtual bool HasWindow() const = 0;
  virtual bool HasTray() const = 0;
  virtual void MinimizeWindow() = 0;
  virtual void ToggleMaximizeWindow() = 0;
  virtual bool IsWindowMaximized() = 0;
  virtual void ShowWindow() = 0;  // show, then focus
  virtual void HideWindow() = 0;

  // Dialogs: the chosen path in Windows form, or "" when the user cancelled.
  virtual tx::Result<std::string> OpenDirectoryDialog(const DialogOptions& opts) = 0;
  virtual tx::Result<std::string> OpenFileDialog(const DialogOptions& opts) = 0;
};

}  // namespace service
