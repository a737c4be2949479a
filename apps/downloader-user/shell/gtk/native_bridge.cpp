#include "shell/gtk/native_bridge.h"

#include <exception>
#include <random>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/test_log.h"

namespace shell {

namespace {

// JSON text that survives any string the service hands over (file names need not be
// valid UTF-8).
std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string RandomKey() {
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string k;
  for (int i = 0; i < 32; ++i) k += hex[rd() % 16];
  return k;
}

// Runs first in every top-level document and, on the launcher's own page only, wraps
// the handler's postMessage so that each call carries the key. Frames inside the page
// get no such wrapper, and a frame from another origin cannot reach the page's.
std::string KeyScript(const std::string& key) {
  return R"JS((() => {
  if (location.protocol.toLowerCase() !== ")JS" + std::string(kAppScheme) + R"JS(:" || location.host.toLowerCase() !== "app") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tx;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(handler, "postMessage", {value: (call) => post({key: ")JS" + key + R"JS(", call})});
})();)JS";
}

bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

}  // namespace

// One call in flight: what the page asked and where its answer goes.
struct NativeBridge::Call {
  std::string name;
  nlohmann::json args;
  WebKitScriptMessageReply* reply;  // referenced until answered
  JSCContext* context;              // referenced; the answer's value is built in it
};

NativeBridge::NativeBridge(WebKitWebView* view, BridgeDispatcher dispatch, TestLog* log)
    : view_(view), dispatch_(std::move(dispatch)), log_(log), key_(RandomKey()) {
  // No upper bound on threads: a call blocked in a dialog must not hold up the others.
  workers_ = g_thread_pool_new(RunCall, this, -1, FALSE, nullptr);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tx", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::tx", G_CALLBACK(OnMessage), this);
  WebKitUserScript* script =
      webkit_user_script_new(KeyScript(key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

gboolean NativeBridge::OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) {
  auto* self = static_cast<NativeBridge*>(data);
  const char* pageURI = webkit_web_view_get_uri(self->view_);
  if (!pageURI || !IsAppURI(pageURI)) {
    if (self->log_) self->log_->Line(std::string("refused ") + (pageURI ? pageURI : ""));
    webkit_script_message_reply_return_error_message(reply, "call refused: not the launcher's page");
    return TRUE;
  }

  nlohmann::json envelope;
  if (char* text = jsc_value_to_json(value, 0)) {
    envelope = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  // Only the page's own top-level document holds the key; a frame inside it does not.
  if (!envelope.is_object() || !envelope.contains("key") || !envelope["key"].is_string() ||
      !SameKey(envelope["key"].get<std::string>(), self->key_)) {
    if (self->log_) self->log_->Line("refused a frame of " + std::string(pageURI));
    webkit_script_message_reply_return_error_message(reply, "call refused: not the launcher's page");
    return TRUE;
  }
  nlohmann::json message = envelope.contains("call") ? envelope["call"] : nlohmann::json(nullptr);
  if (!message.is_object() || !message.contains("name") || !message["name"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "malformed call: expected {id, name, args}");
    return TRUE;
  }

  auto* call = new Call{message["name"].get<std::string>(),
                        message.contains("args") ? message["args"] : nlohmann::json(nullptr),
                        webkit_script_message_reply_ref(reply),
                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  g_thread_pool_push(self->workers_, call, nullptr);
  return TRUE;
}

void NativeBridge::RunCall(gpointer data, gpointer selfData) {
  auto* call = static_cast<Call*>(data);
  auto* self = static_cast<NativeBridge*>(selfData);
  if (self->log_) self->log_->Line("call " + call->name);

  BridgeAnswer answer;
  try {
    answer = self->dispatch_(call->name, call->args);
  } catch (const std::exception& e) {
    answer = {false, nullptr, e.what()};
  }
  std::string resultJSON = answer.ok ? Dump(answer.result) : "";

  PostToMain([call, ok = answer.ok, resultJSON = std::move(resultJSON), error = std::move(answer.error)] {
    if (ok) {
      JSCValue* v = jsc_value_new_from_json(call->context, resultJSON.c_str());
      webkit_script_message_reply_return_value(call->reply, v);
      g_object_unref(v);
    } else {
      webkit_script_message_reply_return_error_message(call->reply, error.c_str());
    }
    webkit_script_message_reply_unref(call->reply);
    g_object_unref(call->context);
    delete call;
  });
}

void NativeBridge::Emit(std::string_view name, const nlohmann::json& payload) {
  std::string detail = Dump(nlohmann::json{{"name", name}, {"payload", payload}});
  std::string logLine = "event " + std::string(name) + " " + Dump(payload);
  PostToMain([this, detail = std::move(detail), logLine = std::move(logLine)] {
    if (loaded_) {
      Deliver(detail, logLine);
    } else {
      pending_.emplace_back(detail, logLine);
    }
  });
}

void NativeBridge::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<NativeBridge*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    self->loaded_ = false;
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // Events are for the launcher's page only; anything else keeps them waiting.
  if (!uri || !IsAppURI(uri)) return;
  self->loaded_ = true;
  while (!self->pending_.empty()) {
    auto [detail, logLine] = std::move(self->pending_.front());
    self->pending_.pop_front();
    self->Deliver(detail, logLine);
  }
}

namespace {

struct Delivery {
  TestLog* log;
  std::string logLine;
};

void OnDelivered(GObject* view, GAsyncResult* result, gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  GError* error = nullptr;
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
    g_object_unref(v);
    if (d->log) d->log->Line(d->logLine);
  } else {
    if (d->log) d->log->Line("event-failed " + d->logLine + ": " + (error ? error->message : ""));
    g_clear_error(&error);
  }
  delete d;
}

}  // namespace

void NativeBridge::Deliver(const std::string& detail, const std::string& logLine) {
  // The detail is JSON, which is also a JavaScript expression.
  const std::string script = "window.dispatchEvent(new CustomEvent(\"tx:event\", {detail: " + detail + "}));";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, OnDelivered, new Delivery{log_, logLine});
}

}  // namespace shell
