// The GUI tests' view from inside the page, installed only when the test log is on
// (TX_TEST_EVENT_LOG). A small script at document start reports, through the handler
// "txtest", to the test log:
//   "page-painted <epoch ms>"     two animation frames after the page's load event;
//   "page-event <name> <JSON>"    each "tx:event" the page received;
//   "page-button <x> <y> <text>"  after each event, the centre (CSS pixels in the view)
//                                 of every visible button, so a test can click one.
// It only observes; it calls nothing. Main thread, before the view starts loading.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

class TestLog;

void InstallPageProbe(WebKitWebView* view, TestLog* log);

}  // namespace shell
