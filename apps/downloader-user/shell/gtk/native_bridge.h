// The native bridge between the page and the service.
//
// Calls: the page posts {id, name, args} to the script message handler "tx", whose
// promise settles with the call's answer. Each call runs on a worker thread (page calls
// are concurrent and may block: dialogs, quitting), and its answer goes back on the
// main thread: the JSON result, or a rejection with the error text. Every message is
// answered; a message whose page is not the launcher's own (see app_origin.h), or that
// comes from a frame inside the page rather than the page itself, is refused without
// reaching the dispatcher. (The page's own document gets a key for this at its start,
// through a user script; the page's code sees the handler as usual.)
//
// Events: Emit may be called from any thread; each event is delivered to the page as
//   window.dispatchEvent(new CustomEvent("tx:event", {detail: {name, payload}}))
// in the order emitted. Events emitted while the page is not loaded (start-up, a
// reload) wait in a queue and follow once it has loaded, so none is lost.
//
// Create on the main thread, after the view exists and before it starts loading.
// The bridge must outlive every call in flight; the launcher keeps it for the life of
// the process.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace shell {

class TestLog;

struct BridgeAnswer {
  bool ok = true;
  nlohmann::json result;  // when ok
  std::string error;      // when not ok: the text the page shows
};
// Runs one bound operation; called on a worker thread, possibly several at once.
using BridgeDispatcher = std::function<BridgeAnswer(const std::string& name, const nlohmann::json& args)>;

class NativeBridge {
 public:
  NativeBridge(WebKitWebView* view, BridgeDispatcher dispatch, TestLog* log);
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  void Emit(std::string_view name, const nlohmann::json& payload);

 private:
  struct Call;
  static gboolean OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void RunCall(gpointer call, gpointer self);
  void Deliver(const std::string& detail, const std::string& logLine);

  WebKitWebView* view_;
  BridgeDispatcher dispatch_;
  TestLog* log_;
  const std::string key_;  // carried by the page's own calls
  GThreadPool* workers_;
  // Main thread only:
  bool loaded_ = false;
  std::deque<std::pair<std::string, std::string>> pending_;  // event detail JSON, log line
};

}  // namespace shell
