// The notification-area icon: picture, tooltip, a click action and a menu.
//
// Two tray protocols exist on Linux desktops, and neither serves everywhere:
// - XEmbed system tray (X11 panels: Xfce, MATE, LXDE, Cinnamon; KDE through its
//   proxy). GtkStatusIcon speaks it: it reports left clicks (so a click can show the
//   window at once) and right clicks (the menu). GNOME Shell and Wayland panels do not
//   show it at all.
// - StatusNotifierItem over D-Bus (KDE Plasma, GNOME with the AppIndicator extension,
//   most Wayland panels). libayatana-appindicator speaks it, but the protocol gives it
//   no left-click action: a click opens the menu. It also needs the picture as a file
//   (the panel process loads it), and a middle click can trigger one menu item.
// So the tray uses StatusNotifierItem when a StatusNotifierWatcher is on the session
// bus, with "显示主窗口" as the first menu item and as the middle-click target, and the
// XEmbed icon otherwise, where a left click shows the window directly. Either way
// "显示主窗口" is one click away.
//
// Main thread only. The tray lives until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace shell {

struct TrayItem {
  std::string label;
  std::function<void()> action;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Items in order; the first one is also the middle-click target where clicks are
  // not reported.
  virtual void SetMenu(std::vector<TrayItem> items) = 0;
  virtual void SetClickAction(std::function<void()> action) = 0;
  virtual void EnsureShown() = 0;
  virtual const char* Kind() const = 0;  // "status-notifier" or "xembed"
};

// Picks the protocol as described above. `pngBytes` is the picture's PNG file (for
// StatusNotifierItem it is written under the user's cache folder).
std::unique_ptr<Tray> CreateTray(GdkPixbuf* icon, std::string_view pngBytes, const std::string& tooltip);

}  // namespace shell
