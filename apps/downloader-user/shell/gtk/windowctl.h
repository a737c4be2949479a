// The main window: a fixed-size frameless GTK window holding the page's web view,
// its closing hook, and the window operations the page asks for.
//
// Everything here runs on the main thread. The window lives until the process ends;
// destroying it (the close going ahead) ends the main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

inline constexpr int kWindowWidth = 460;
inline constexpr int kWindowHeight = 820;

class MainWindow {
 public:
  // Builds the window (not shown yet) around `view`: title, fixed size 460 x 820 as
  // minimum and maximum, no frame, centred, background #F5F7FA in the window and the
  // view. Its icons are given once it has appeared (gtk_window_set_icon_list).
  MainWindow(WebKitWebView* view, const char* title);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // The closing hook: connected ahead of any other handler of the window's close
  // request. While `allowQuit` is false every close is cancelled and `onCancelled` runs
  // (it tells the page); once true the close goes ahead and the main loop ends.
  void SetClosingHook(std::shared_ptr<std::atomic<bool>> allowQuit, std::function<void()> onCancelled);

  void Minimize();
  void ToggleMaximize();
  bool IsMaximized() const;
  void Show();  // show where it was, de-iconify, then give it the focus
  void Hide();  // off the screen and the taskbar

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  std::shared_ptr<std::atomic<bool>> allowQuit_;
  std::function<void()> onCancelled_;
  bool hookSet_ = false;
  bool placed_ = false;  // a position was saved on hiding
  int x_ = 0, y_ = 0;
};

}  // namespace shell
