// A tray icon made once the window has first appeared.
//
// Making the notification-area icon takes tens of milliseconds on the main thread (a
// D-Bus question, an X selection, the menu's widgets); made before the main loop runs,
// it delays the window's first mapping and the page's first frames by as much. This
// tray stands in from the start: it keeps the menu and the click action and makes the
// real tray from the main loop, right after the window's first map; anything that
// needs the icon sooner (EnsureShown) makes it at once.
//
// Main thread only. Lives until the process ends, as the window does.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <gtk/gtk.h>

#include "shell/gtk/tray.h"

namespace shell {

class LateTray : public Tray {
 public:
  using Maker = std::function<std::unique_ptr<Tray>()>;

  // `make` is called once, on the main thread, after `window` is first mapped.
  LateTray(GtkWidget* window, Maker make);
  LateTray(const LateTray&) = delete;
  LateTray& operator=(const LateTray&) = delete;

  void SetMenu(std::vector<TrayItem> items) override;
  void SetClickAction(std::function<void()> action) override;
  void EnsureShown() override;
  // The real tray's kind; "" until it is made.
  const char* Kind() const override;

 private:
  void Make();
  static gboolean OnMap(GtkWidget* window, GdkEvent*, gpointer self);
  static gboolean OnIdle(gpointer self);

  Maker make_;
  std::unique_ptr<Tray> real_;
  std::optional<std::vector<TrayItem>> menu_;
  std::function<void()> click_;
};

}  // namespace shell
