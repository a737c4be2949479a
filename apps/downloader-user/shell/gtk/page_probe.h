// The GUI tests' view from inside the page, installed only when the test log is on
// (TX_TEST_EVENT_LOG). A small script at document start reports, through the handler
// "txtest", to the test log:
//   "page-painted <epoch ms>"     two animation frames after the page's load event;
//   "page-event <name> <JSON>"    each "tx:event" the page received;
//   "page-button <x> <y> <text>"  after each event, the centre (CSS pixels in the view)
//                                 of every visible button, so a test can click one.
// It only observes; it calls nothing. Main thread, before the view starts loading.
//
// InstallWindowProbe adds, from the shell's side, "window-mapped <epoch ms>" when the
// window is first mapped on the screen (the start-up benchmark's "window visible",
// read from the log so that no polling process competes with the start-up it times).
// Main thread, before the window is shown.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell {

class TestLog;

void InstallPageProbe(WebKitWebView* view, TestLog* log);
void InstallWindowProbe(GtkWindow* window, TestLog* log);

}  // namespace shell
