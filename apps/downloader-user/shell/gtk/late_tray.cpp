/*
 * Builds the real tray once, after the window's first map or on an early EnsureShown. Until then
 * SetMenu and SetClickAction keep their arguments, and afterwards they pass straight through. The
 * map handler removes itself and queues an idle callback that runs Make, which hands the kept menu
 * and click action to the new tray.
 */
#include "shell/gtk/late_tray.h"

namespace shell {

LateTray::LateTray(GtkWidget* window, Maker make) : make_(std::move(make)) {
  g_signal_connect(window, "map-event", G_CALLBACK(OnMap), this);
}

gboolean LateTray::OnMap(GtkWidget* window, GdkEvent*, gpointer self) {
  // Removing the handler means a later hide and show does not queue another build.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnMap), self);
  // After what the map itself brings (the first draw) has been handled.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, OnIdle, self, nullptr);
  return FALSE;
}

gboolean LateTray::OnIdle(gpointer self) {
  static_cast<LateTray*>(self)->Make();
  return G_SOURCE_REMOVE;
}

void LateTray::Make() {
  // EnsureShown may already have built the tray before the idle callback runs.
  if (real_) return;
  real_ = make_();
  if (menu_) real_->SetMenu(std::move(*menu_));
  // A moved-from optional stays engaged, so reset frees it and later calls do not re-send a menu.
  menu_.reset();
  if (click_) real_->SetClickAction(std::move(click_));
}

void LateTray::SetMenu(std::vector<TrayItem> items) {
  if (real_) {
    real_->SetMenu(std::move(items));
  } else {
    menu_ = std::move(items);
  }
}

void LateTray::SetClickAction(std::function<void()> action) {
  if (real_) {
    real_->SetClickAction(std::move(action));
  } else {
    click_ = std::move(action);
  }
}

void LateTray::EnsureShown() {
  Make();
  real_->EnsureShown();
}

const char* LateTray::Kind() const { return real_ ? real_->Kind() : ""; }

}  // namespace shell
