/*
 * Implements the runtime's window, tray and dialog calls by running each action on the GTK main
 * thread and waiting for it, so callers get results synchronously; Emit goes straight to the
 * bridge when one is set. Without a window, IsWindowMaximized answers false and the dialogs open
 * with no parent.
 */
#include "shell/gtk/gtk_runtime.h"

#include <gtk/gtk.h>

#include "shell/gtk/dialogs.h"
#include "shell/gtk/main_thread.h"

namespace shell {

void GtkRuntime::Emit(std::string_view event, const nlohmann::json& payload) {
  if (bridge_) bridge_->Emit(event, payload);
}

void GtkRuntime::Quit() {
  // Hiding first takes the window off screen at once; gtk_main_quit then ends the main loop once
  // control returns to it.
  RunOnMainAndWait([this] {
    if (window_) window_->Hide();
    gtk_main_quit();
  });
}

void GtkRuntime::MinimizeWindow() {
  if (window_) RunOnMainAndWait([this] { window_->Minimize(); });
}

void GtkRuntime::ToggleMaximizeWindow() {
  if (window_) RunOnMainAndWait([this] { window_->ToggleMaximize(); });
}

bool GtkRuntime::IsWindowMaximized() {
  bool maximized = false;
  if (window_) RunOnMainAndWait([this, &maximized] { maximized = window_->IsMaximized(); });
  return maximized;
}

void GtkRuntime::ShowWindow() {
  if (window_) RunOnMainAndWait([this] { window_->Show(); });
}

void GtkRuntime::HideWindow() {
  RunOnMainAndWait([this] {
    if (window_) window_->Hide();
    // Hiding the window also makes sure the tray icon is shown.
    if (tray_) tray_->EnsureShown();
  });
}

tx::Result<std::string> GtkRuntime::OpenDirectoryDialog(const service::DialogOptions& opts) {
  tx::Result<std::string> out = std::string();
  RunOnMainAndWait([&] { out = ChooseFolder(window_ ? window_->window() : nullptr, opts); });
  return out;
}

tx::Result<std::string> GtkRuntime::OpenFileDialog(const service::DialogOptions& opts) {
  tx::Result<std::string> out = std::string();
  RunOnMainAndWait([&] { out = ChooseFile(window_ ? window_->window() : nullptr, opts); });
  return out;
}

}  // namespace shell
