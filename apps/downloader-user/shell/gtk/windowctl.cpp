#include "shell/gtk/windowctl.h"

namespace shell {

namespace {

constexpr GdkRGBA kBackground{245 / 255.0, 247 / 255.0, 250 / 255.0, 1.0};  // #F5F7FA

}  // namespace

MainWindow::MainWindow(WebKitWebView* view, const char* title)
    : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))), view_(view) {
  gtk_window_set_title(window_, title);
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, kWindowWidth, kWindowHeight);
  // Minimum and maximum both 460 x 820: edges cannot resize it, and a non-resizable
  // window takes exactly its size request.
  GdkGeometry hints{};
  hints.min_width = hints.max_width = kWindowWidth;
  hints.min_height = hints.max_height = kWindowHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_widget_set_size_request(GTK_WIDGET(view_), kWindowWidth, kWindowHeight);
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);

  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #F5F7FA; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  webkit_web_view_set_background_color(view_, &kBackground);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The application's only window: when it is really closed, the application ends.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

void MainWindow::SetClosingHook(std::shared_ptr<std::atomic<bool>> allowQuit, std::function<void()> onCancelled) {
  allowQuit_ = std::move(allowQuit);
  onCancelled_ = std::move(onCancelled);
  if (hookSet_) return;
  hookSet_ = true;
  // Nothing else connects to delete-event before this runs (it is called right after
  // the window is built), so the hook decides first.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
}

gboolean MainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->allowQuit_ && self->allowQuit_->load()) return FALSE;  // the close goes ahead
  if (self->onCancelled_) self->onCancelled_();
  return TRUE;  // cancelled: the window stays as it is
}

void MainWindow::Minimize() { gtk_window_iconify(window_); }

void MainWindow::ToggleMaximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

bool MainWindow::IsMaximized() const { return gtk_window_is_maximized(window_); }

void MainWindow::Show() {
  if (!gtk_widget_get_visible(GTK_WIDGET(window_)) && placed_) gtk_window_move(window_, x_, y_);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void MainWindow::Hide() {
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_window_get_position(window_, &x_, &y_);
    placed_ = true;
  }
  gtk_widget_hide(GTK_WIDGET(window_));
}

}  // namespace shell
