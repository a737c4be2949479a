// Moves the frameless window when the user presses in one of the page's drag regions.
//
// The page marks regions with the CSS property --tx-drag; on a left-button press in
// one it posts to the script message handler "txdrag". The press itself is seen here
// first, so the shell keeps the web view's last left-button press and starts the
// window move from that real event (the window manager needs its time and position).
// A press that was already released is not used: a quick click never moves the window.
// Install once per view, on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

void InstallDragRegion(WebKitWebView* view, GtkWindow* window);

}  // namespace shell
