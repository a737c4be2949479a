// tx-startup-floor: the web view's own start-up floor, for bench/startup.sh.
//
// A bare GTK window of the launcher's size holding a WebKitGTK view that loads a
// one-line page from a custom scheme ("txfloor://app/", served from memory, registered
// secure like the launcher's), and nothing else: no service, tray, bridge or page
// bundle. It reports its first paint the way the launcher's page probe does: the line
// "page-painted <ms since the epoch>" (two animation frames after the load event),
// appended to the file named by TX_TEST_EVENT_LOG, and its window's first mapping as
// the launcher's shell does: "window-mapped <ms since the epoch>". Runs until killed.
//
// usage: tx-startup-floor [--software]
//   --software  paint without hardware acceleration, as the launcher's view does; by
//               default the view keeps WebKit's own setting.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr int kWidth = 460;  // the launcher's window size
constexpr int kHeight = 820;
constexpr std::string_view kPage = "<!doctype html><title>floor</title><p>Tarvex</p>\n";

constexpr const char* kProbe = R"JS(
addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() =>
  window.webkit.messageHandlers.txtest.postMessage("page-painted " + Date.now()))));
)JS";

void OnRequest(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage.data(), static_cast<gssize>(kPage.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(kPage.size()), "text/html");
  g_object_unref(stream);
}

void OnProbe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* log = static_cast<FILE*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!log || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::fprintf(log, "%s\n", text);
  std::fflush(log);
  g_free(text);
}

gboolean OnFirstMap(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* log = static_cast<FILE*>(data);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(log, "window-mapped %lld\n", static_cast<long long>(ms.count()));
  std::fflush(log);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnFirstMap), data);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
  g_set_prgname("tx-startup-floor");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "tx-startup-floor: cannot open the display\n");
    return 1;
  }
  const char* logPath = std::getenv("TX_TEST_EVENT_LOG");
  FILE* log = logPath ? std::fopen(logPath, "a") : nullptr;

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "txfloor", OnRequest, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "txfloor");

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(manager, "txtest");
  g_signal_connect(manager, "script-message-received::txtest", G_CALLBACK(OnProbe), log);
  WebKitUserScript* script = webkit_user_script_new(kProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_default_size(window, kWidth, kHeight);
  gtk_widget_set_size_request(GTK_WIDGET(view), kWidth, kHeight);
  gtk_window_set_resizable(window, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (log) g_signal_connect(window, "map-event", G_CALLBACK(OnFirstMap), log);

  webkit_web_view_load_uri(view, "txfloor://app/");
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  return 0;
}
