/*
 * Puts two tray back ends behind the Tray interface. CreateTray builds an IndicatorTray only if
 * both of two checks pass. First, a StatusNotifierWatcher must own its name on the session bus,
 * found without starting a bus. Second, the PNG must be cached as a file. Otherwise it builds an
 * XEmbedTray around a GtkStatusIcon. Both back ends build menus with BuildMenu, which ties each
 * item's heap-held action to its activate connection.
 */
#include "shell/gtk/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "platform/platform.h"

namespace shell {

namespace {

constexpr const char* kTrayID = "tarvex-launcher";

void OnItemActivate(GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
void DeleteAction(gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }

// Each action is moved out of items. `first` gets the first item's widget, or stays null for an
// empty list.
GtkWidget* BuildMenu(std::vector<TrayItem>& items, GtkWidget** first) {
  GtkWidget* menu = gtk_menu_new();
  *first = nullptr;
  for (auto& item : items) {
    GtkWidget* mi = gtk_menu_item_new_with_label(item.label.c_str());
    g_signal_connect_data(mi, "activate", G_CALLBACK(OnItemActivate), new std::function<void()>(std::move(item.action)),
                          DeleteAction, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
    if (!*first) *first = mi;
  }
  gtk_widget_show_all(menu);
  return menu;
}

// True when a StatusNotifierItem host is listening. Never starts a bus: without a
// session bus address there is no such host.
bool StatusNotifierHostPresent() {
  const std::string runtimeDir = platform::Getenv("XDG_RUNTIME_DIR").value_or("");
  // A bus counts as reachable only if DBUS_SESSION_BUS_ADDRESS is non-empty or XDG_RUNTIME_DIR
  // holds a "bus" file. With neither, no connection is attempted.
  const bool haveBus = !platform::Getenv("DBUS_SESSION_BUS_ADDRESS").value_or("").empty() ||
                       (!runtimeDir.empty() && platform::FileExists(runtimeDir + "/bus"));
  if (!haveBus) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // Asks the bus daemon whether the watcher name has an owner, waiting at most 500 ms. An error or
  // timeout leaves answer null and present FALSE.
  GVariant* answer = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
      nullptr, nullptr);
  gboolean present = FALSE;
  if (answer) {
    g_variant_get(answer, "(b)", &present);
    g_variant_unref(answer);
  }
  g_object_unref(bus);
  return present;
}

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3. The warnings are silenced only until
// G_GNUC_END_IGNORE_DEPRECATIONS.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// XEmbed: GtkStatusIcon reports left clicks ("activate") and right clicks ("popup-menu").
class XEmbedTray : public Tray {
 public:
  XEmbedTray(GdkPixbuf* icon, const std::string& tooltip) : icon_(gtk_status_icon_new_from_pixbuf(icon)) {
    // With no pixbuf, the icon comes from the theme by name instead.
    if (!icon) gtk_status_icon_set_from_icon_name(icon_, "application-x-executable");
    gtk_status_icon_set_tooltip_text(icon_, tooltip.c_str());
    gtk_status_icon_set_title(icon_, tooltip.c_str());
    // Both handlers receive this, so the tray must outlive icon_.
    g_signal_connect(icon_, "activate", G_CALLBACK(OnActivate), this);
    g_signal_connect(icon_, "popup-menu", G_CALLBACK(OnPopup), this);
    gtk_status_icon_set_visible(icon_, TRUE);
  }
  void SetMenu(std::vector<TrayItem> items) override {
    GtkWidget* first = nullptr;
    // Left clicks go to click_, so the first-item widget is not needed here.
    menu_ = BuildMenu(items, &first);
  }
  void SetClickAction(std::function<void()> action) override { click_ = std::move(action); }
  void EnsureShown() override { gtk_status_icon_set_visible(icon_, TRUE); }
  const char* Kind() const override { return "xembed"; }

 private:
  static void OnActivate(GtkStatusIcon*, gpointer data) {
    auto* self = static_cast<XEmbedTray*>(data);
    if (self->click_) self->click_();
  }
  static void OnPopup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
    auto* self = static_cast<XEmbedTray*>(data);
    // A right click before SetMenu opens nothing.
    if (!self->menu_) return;
    // Passing the event's button and time lets the menu's grab match the click.
    gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
  }

  GtkStatusIcon* icon_;
  GtkWidget* menu_ = nullptr;
  std::function<void()> click_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

// StatusNotifierItem: a click opens the menu; the middle click runs the first item.
class IndicatorTray : public Tray {
 public:
  // The icon is looked up by name in iconDir. CreateTray passes kTrayID, matching the kTrayID.png
  // that WriteIconFile writes there.
  IndicatorTray(const std::string& iconDir, const std::string& iconName, const std::string& tooltip)
      : indicator_(app_indicator_new_with_path(kTrayID, iconName.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                               iconDir.c_str())) {
    app_indicator_set_title(indicator_, tooltip.c_str());  // what hosts show as its tooltip
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }
  void SetMenu(std::vector<TrayItem> items) override {
    GtkWidget* first = nullptr;
    GtkWidget* menu = BuildMenu(items, &first);
    app_indicator_set_menu(indicator_, GTK_MENU(menu));
    // With an empty list, no middle-click target is set.
    if (first) app_indicator_set_secondary_activate_target(indicator_, first);
  }
  // The protocol reports no left click; the menu that opens instead starts with the
  // same action.
  void SetClickAction(std::function<void()>) override {}
  void EnsureShown() override { app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE); }
  const char* Kind() const override { return "status-notifier"; }

 private:
  AppIndicator* indicator_;
};

// Writes the picture where the panel can read it; "" on failure.
std::string WriteIconFile(std::string_view png) {
  std::string cache = platform::Getenv("XDG_CACHE_HOME").value_or("");
  // Without XDG_CACHE_HOME, the cache is the home folder's .cache, or /tmp/.cache when the home
  // folder has no host path.
  if (cache.empty()) cache = platform::HostPath(platform::HomeDir()).value_or("/tmp") + "/.cache";
  // The folder is kept in Windows form for the platform file calls, joined with a backslash, and
  // converted back to a host path for the indicator.
  const std::string dir = platform::WinPath(cache + "/tarvex/tray");
  const std::string file = dir + "\\" + kTrayID + ".png";
  if (!platform::MkdirAll(dir)) return "";
  // The file is written only when its current content differs from png. A failed read counts as
  // different, because png is never empty here.
  if (platform::ReadFile(file).value_or("") != png && !platform::WriteFile(file, png)) return "";
  return platform::HostPath(dir).value_or("");
}

}  // namespace

std::unique_ptr<Tray> CreateTray(GdkPixbuf* icon, std::string_view pngBytes, const std::string& tooltip) {
  // Empty PNG bytes skip the bus check and go straight to XEmbed. A failed icon write falls
  // through to XEmbed too.
  if (!pngBytes.empty() && StatusNotifierHostPresent()) {
    if (std::string dir = WriteIconFile(pngBytes); !dir.empty()) {
      return std::make_unique<IndicatorTray>(dir, kTrayID, tooltip);
    }
  }
  return std::make_unique<XEmbedTray>(icon, tooltip);
}

}  // namespace shell
