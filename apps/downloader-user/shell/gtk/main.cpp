// tarvex-launcher: the desktop program. Start-up in this order: the web runtime check
// (nothing else exists if it says stop), the service, the application, the window with
// the page loading in it, the tray (made, with the application icon, once the window
// has appeared), the closing hook, the tray menu and click action, attaching the
// runtime to the service, and the main loop.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "internal/webview2/webview2.h"
#include "page_assets/page_assets.h"
#include "platform/platform.h"
#include "service/dispatch.h"
#include "service/downloader_service.h"
#include "shell/gtk/app_icon.h"
#include "shell/gtk/app_origin.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/drag_region.h"
#include "shell/gtk/gtk_runtime.h"
#include "shell/gtk/late_tray.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/native_bridge.h"
#include "shell/gtk/page_probe.h"
#include "shell/gtk/test_log.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/web_view.h"
#include "shell/gtk/windowctl.h"

namespace {

// A fatal start-up line on standard error, dated like the rest of the program's
// console output ("2025/03/09 14:05:09 text": local time, then the text).
void Fatal(const std::string& text) {
  const auto t = platform::ToLocal(std::chrono::system_clock::now());
  fmt::print(stderr, "{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}\n", t.year, t.month, t.day, t.hour, t.minute, t.second,
             text);
}

// Without a display no box can be shown: the question is printed and answered No.
int ConsoleMessageBox(std::string_view caption, std::string_view text, unsigned flags) {
  fmt::print(stderr, "{}: {}\n", caption, text);
  return (flags & 0x0F) == 0x04 ? webview2::kIDNo : webview2::kIDOk;
}

shell::BridgeAnswer Dispatch(service::DownloaderService& svc, const std::string& name, const nlohmann::json& args) {
  service::CallResult r = service::Call(svc, name, args);
  if (r.kind == service::CallResult::Kind::Ok) return {true, std::move(r.result), ""};
  return {false, nullptr, std::move(r.error)};
}

bool FindAsset(std::string_view path, shell::EmbeddedFile* out) {
  const page_assets::Asset* a = page_assets::Find(path);
  if (!a) return false;
  *out = {a->mime, a->data};
  return true;
}

}  // namespace

int main() {
  shell::MarkMainThread();
  g_set_prgname("tarvex-launcher");  // names the window class and the page's storage folder
  const bool haveDisplay = gtk_init_check(nullptr, nullptr);

  // The web runtime check. WebKitGTK is linked in, so the stand-in registry reports
  // its version; TX_FORCE_NO_WEBVIEW2 still simulates a missing runtime.
  const webview2::LinkedRuntimeRegistry registry(fmt::format("{}.{}.{}", webkit_get_major_version(),
                                                             webkit_get_minor_version(), webkit_get_micro_version()));
  if (!webview2::EnsureRuntime(webview2::DefaultHost(
          registry, haveDisplay ? webview2::MessageBoxFn(shell::ShowMessageBox) : ConsoleMessageBox))) {
    return 0;
  }
  if (!haveDisplay) {
    const std::string display = platform::Getenv("DISPLAY").value_or("");
    Fatal("gtk: cannot open display: " + display);
    return 1;
  }
  if (auto st = platform::InitDrives(); !st) Fatal("drives: " + st.error().text());

  // The page's two events, "dl:progress" (a JobState) and "app:close-request"
  // ("close"), travel through the bridge's Emit; nothing needs declaring up front.

  // The service and the shared quit flag. Both live until the process ends.
  service::DownloaderService* svc = service::NewDownloaderService().release();
  auto allowQuit = std::make_shared<std::atomic<bool>>(false);

  // The application: name, the bound service and the page's files at "/".
  g_set_application_name(service::kAppName);
  shell::TestLog* testLog = shell::TestLog::FromEnvironment().release();
  WebKitWebContext* context = shell::AppWebContext(FindAsset);

  // The main window around the page's web view, with the bridge to the service. The
  // page starts loading as soon as the bridge and the probe are in place, so the web
  // process starts while the rest is set up; nothing the page sends is handled
  // before the main loop runs, and by then everything below exists.
  WebKitWebView* view = shell::CreateAppWebView(context, [svc](const std::string& address) {
    (void)svc->OpenURL(address);  // a failed start leaves nothing to do
  });
  auto* bridge = new shell::NativeBridge(
      view, [svc](const std::string& name, const nlohmann::json& args) { return Dispatch(*svc, name, args); }, testLog);
  shell::InstallPageProbe(view, testLog);
  auto* window = new shell::MainWindow(view, service::kAppName);
  shell::InstallDragRegion(view, window->window());
  shell::InstallWindowProbe(window->window(), testLog);
  webkit_web_view_load_uri(view, shell::kStartURI);
  gtk_widget_show_all(GTK_WIDGET(window->window()));

  // Once the window has appeared: the application icon for the main window and the
  // dialogs (decoding and scaling it before would hold the first mapping back), then
  // the tray icon with its picture and tooltip. Then the runtime the service drives.
  auto* tray = new shell::LateTray(GTK_WIDGET(window->window()), [window] {
    GdkPixbuf* icon = shell::PixbufFromPNG(page_assets::AppIconPng());
    if (GList* icons = shell::WindowIcons(icon)) {
      gtk_window_set_default_icon_list(icons);  // the dialogs'
      gtk_window_set_icon_list(window->window(), icons);
      g_list_free_full(icons, g_object_unref);
    }
    return shell::CreateTray(icon, page_assets::AppIconPng(), service::kAppName);
  });
  auto runtime = std::make_shared<shell::GtkRuntime>(bridge, window, tray);

  // The closing hook: a close while quitting is not allowed becomes the page's
  // close question.
  window->SetClosingHook(allowQuit, [runtime] { runtime->Emit("app:close-request", "close"); });

  // The tray menu and the tray's click action.
  auto showWindow = [runtime] { runtime->ShowWindow(); };
  tray->SetMenu({
      {"显示主窗口", showWindow},
      {"退出",
       [allowQuit, runtime] {
         allowQuit->store(true);
         runtime->Quit();
       }},
  });
  tray->SetClickAction(showWindow);

  // From here on every page call finds the runtime attached.
  svc->attachRuntime(runtime, allowQuit);

  // The main loop, until the application quits.
  gtk_main();

  // Page calls and the download queue may still be running on other threads; nothing
  // waits for them, so leave without running static destructors under their feet.
  platform::ExitNow(0);
}
