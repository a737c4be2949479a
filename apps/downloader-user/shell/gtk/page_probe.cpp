/*
 * Sends test-log lines from inside the page and from the window. InstallPageProbe registers the
 * "txtest" reply handler, connects OnProbe with a heap ProbeState, and injects kProbe into the top
 * frame at document start. The script posts strings, and OnProbe writes them to the log only while
 * the view is at an app URI. InstallWindowProbe logs one timestamp on the window's first map-event
 * and then disconnects itself. Both return at once when the log is null.
 */
#include "shell/gtk/page_probe.h"

#include <chrono>
#include <string>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/test_log.h"

namespace shell {

namespace {

// Two nested animation frames wait until a frame after the event has been painted. Buttons with a
// zero-size box are skipped. Centres are rounded: left 10 and width 81 gives x 51.
constexpr const char* kProbe = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.txtest;
  if (!handler) return;
  const post = (line) => handler.postMessage(line);
  const frames = (fn) => requestAnimationFrame(() => requestAnimationFrame(fn));
  const buttons = () => {
    for (const b of document.querySelectorAll("button")) {
      const r = b.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      post("page-button " + Math.round(r.left + r.width / 2) + " " + Math.round(r.top + r.height / 2) + " " +
           (b.textContent || "").trim());
    }
  };
  window.addEventListener("load", () => frames(() => post("page-painted " + Date.now())));
  window.addEventListener("tx:event", (e) => {
    const d = e.detail || {};
    post("page-event " + d.name + " " + JSON.stringify(d.payload));
    setTimeout(() => frames(buttons), 300);
  });
})();
)JS";

struct ProbeState {
  WebKitWebView* view;
  TestLog* log;
};

gboolean OnProbe(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer data) {
  auto* s = static_cast<ProbeState*>(data);
  const char* uri = webkit_web_view_get_uri(s->view);
  // Messages are dropped when the view is not at an app URI or the value is not a string.
  if (uri && IsAppURI(uri) && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    s->log->Line(text);
    g_free(text);
  }
  return FALSE;
}

gboolean OnFirstMap(GtkWidget* window, GdkEvent*, gpointer data) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  static_cast<TestLog*>(data)->Line("window-mapped " + std::to_string(ms.count()));
  // Disconnecting after the first call keeps a later hide and show from logging again.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnFirstMap), data);
  return FALSE;
}

}  // namespace

void InstallWindowProbe(GtkWindow* window, TestLog* log) {
  if (!log) return;
  g_signal_connect(window, "map-event", G_CALLBACK(OnFirstMap), log);
}

void InstallPageProbe(WebKitWebView* view, TestLog* log) {
  if (!log) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "txtest", nullptr);
  auto* state = new ProbeState{view, log};  // lives as long as the view: the process
  g_signal_connect(manager, "script-message-with-reply-received::txtest", G_CALLBACK(OnProbe), state);
  WebKitUserScript* script =
      webkit_user_script_new(kProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds the script after add_script, so this reference can go.
  webkit_user_script_unref(script);
}

}  // namespace shell
