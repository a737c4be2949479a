// The service's host in the desktop shell: events go through the native bridge;
// window, tray and dialog work runs on the main thread, and the calling thread waits
// for it (the page's calls arrive on worker threads).
//
// Thread-safe: every method may be called from any thread while the main loop runs.
// The window, tray and bridge must outlive the runtime (all live until the process ends).
#pragma once

#include "service/app_runtime.h"
#include "shell/gtk/native_bridge.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/windowctl.h"

namespace shell {

class GtkRuntime : public service::AppRuntime {
 public:
  // `window` and `tray` may be null (then the calls that need them do nothing).
  GtkRuntime(NativeBridge* bridge, MainWindow* window, Tray* tray)
      : bridge_(bridge), window_(window), tray_(tray) {}

  void Emit(std::string_view event, const nlohmann::json& payload) override;
  // Ends the main loop; the caller must have set the quit flag first so the window may close.
  void Quit() override;
  bool HasWindow() const override { return window_ != nullptr; }
  bool HasTray() const override { return tray_ != nullptr; }
  void MinimizeWindow() override;
  void ToggleMaximizeWindow() override;
  bool IsWindowMaximized() override;
  void ShowWindow() override;
  // Hides the window, then makes sure the tray icon is shown so it can come back.
  void HideWindow() override;
  tx::Result<std::string> OpenDirectoryDialog(const service::DialogOptions& opts) override;
  tx::Result<std::string> OpenFileDialog(const service::DialogOptions& opts) override;

 private:
  NativeBridge* bridge_;
  MainWindow* window_;
  Tray* tray_;
};

}  // namespace shell
