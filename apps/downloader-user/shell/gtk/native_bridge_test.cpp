// The native bridge, the asset scheme and the navigation lock in a real web view.
// Needs a display (the test runs it under testing/with_xvfb.sh); every wait is bounded.
#include "shell/gtk/native_bridge.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/app_origin.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/test_loop.h"
#include "shell/gtk/web_view.h"
#include "testing/http_test_server.h"

namespace shell {
namespace {

using ::testing::ElementsAre;

const std::map<std::string, std::pair<std::string, std::string>>& Files() {
  static const std::map<std::string, std::pair<std::string, std::string>> files = {
      {"/index.html",
       {"",
        "<!doctype html><html><head><meta charset=\"utf-8\">"
        "<script>window.events = []; window.addEventListener(\"tx:event\", "
        "(e) => window.events.push(e.detail));</script>"
        "<script type=\"module\" src=\"/app.js\"></script></head><body>page</body></html>"}},
      {"/app.js", {"", "window.appLoaded = true;"}},
      {"/data.json", {"application/json", "{\"a\":1}"}},
  };
  return files;
}

bool Lookup(std::string_view path, EmbeddedFile* out) {
  auto it = Files().find(path == "/" ? std::string("/index.html") : std::string(path));
  if (it == Files().end()) return false;
  *out = {it->second.first, it->second.second};
  return true;
}

WebKitWebContext* Context() {
  static WebKitWebContext* context = AppWebContext(Lookup);
  return context;
}

// Runs an async function body in the page; returns its result as JSON, or "error: ...".
std::string Js(WebKitWebView* view, const std::string& body) {
  struct State {
    bool done = false;
    std::string out;
  } st;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* v, GAsyncResult* r, gpointer data) {
        auto* s = static_cast<State*>(data);
        GError* err = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), r, &err);
        if (value) {
          char* json = jsc_value_is_undefined(value) ? g_strdup("undefined") : jsc_value_to_json(value, 0);
          s->out = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        } else {
          s->out = std::string("error: ") + (err ? err->message : "?");
          g_clear_error(&err);
        }
        s->done = true;
      },
      &st);
  EXPECT_TRUE(RunLoopUntil([&] { return st.done; })) << "script did not finish: " << body;
  return st.out;
}

// Records calls; "Echo" answers its arguments, "Fail" an error, "Block" waits for "Release".
struct FakeService {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  bool released = false;
  std::atomic<bool> onMainThread{false};

  BridgeAnswer Dispatch(const std::string& name, const nlohmann::json& args) {
    if (OnMainThread()) onMainThread = true;
    {
      std::lock_guard lock(mu);
      calls.push_back(name);
    }
    if (name == "Echo") return {true, args, ""};
    if (name == "Nothing") return {true, nullptr, ""};
    if (name == "Fail") return {false, nullptr, "下载 Manifest 失败：boom"};
    if (name == "Throw") throw std::runtime_error("library threw");
    if (name == "Block") {
      std::unique_lock lock(mu);
      bool ok = cv.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
      return {true, ok ? "unblocked" : "timed out", ""};
    }
    if (name == "Release") {
      std::lock_guard lock(mu);
      released = true;
      cv.notify_all();
      return {true, "released", ""};
    }
    return {false, nullptr, "unknown operation: " + name};
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu);
    return calls;
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = CreateAppWebView(Context(), [this](const std::string& a) { opened_.push_back(a); });
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    // Let answers still on their way settle before the view goes.
    RunLoopFor(std::chrono::milliseconds(200));
    gtk_widget_destroy(window_);
  }
  NativeBridge* MakeBridge(WebKitWebView* view) {
    bridges_.push_back(std::make_unique<NativeBridge>(
        view, [this](const std::string& n, const nlohmann::json& a) { return svc_.Dispatch(n, a); }, nullptr));
    return bridges_.back().get();
  }
  // Loads `uri`, or `html` with `uri` as its base address, and waits for the load to end.
  void Load(WebKitWebView* view, const std::string& uri, const char* html = nullptr) {
    bool finished = false;
    gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                                   if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                                 }),
                                 &finished);
    if (html) {
      webkit_web_view_load_html(view, html, uri.c_str());
    } else {
      webkit_web_view_load_uri(view, uri.c_str());
    }
    ASSERT_TRUE(RunLoopUntil([&] { return finished; })) << uri;
    g_signal_handler_disconnect(view, id);
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  FakeService svc_;
  std::vector<std::string> opened_;
  // Kept for the whole run: a bridge must outlive its view's calls in flight.
  static inline std::vector<std::unique_ptr<NativeBridge>> bridges_;
};

constexpr const char* kCall =
    "try { return await window.webkit.messageHandlers.tx.postMessage(msg); }"
    "catch (e) { return 'rejected: ' + (typeof e === 'string' ? e : e.message); }";

std::string Call(WebKitWebView* view, const std::string& message) {
  return Js(view, "const msg = " + message + ";" + kCall);
}

TEST_F(BridgeTest, CallsSettleWithTheAnswerOrTheErrorText) {
  MakeBridge(view_);
  Load(view_, kStartURI);

  EXPECT_EQ(Call(view_, R"({id: 1, name: "Echo", args: [1, "二", {a: null}]})"), R"([1,"二",{"a":null}])");
  EXPECT_EQ(Call(view_, R"({id: 2, name: "Nothing", args: []})"), "null");
  EXPECT_EQ(Call(view_, R"({id: 3, name: "Fail", args: []})"), R"("rejected: 下载 Manifest 失败：boom")");
  EXPECT_EQ(Call(view_, R"({id: 4, name: "Nope", args: []})"), R"("rejected: unknown operation: Nope")");
  EXPECT_EQ(Call(view_, R"({id: 5, name: "Throw", args: []})"), R"("rejected: library threw")");
  // Not a call at all: answered, never dispatched.
  EXPECT_EQ(Call(view_, R"("hello")"), R"("rejected: malformed call: expected {id, name, args}")");
  EXPECT_EQ(Call(view_, R"({id: 6, args: []})"), R"("rejected: malformed call: expected {id, name, args}")");

  EXPECT_THAT(svc_.Calls(), ElementsAre("Echo", "Nothing", "Fail", "Nope", "Throw"));
  EXPECT_FALSE(svc_.onMainThread) << "calls must run on worker threads";
}

TEST_F(BridgeTest, CallsRunConcurrently) {
  MakeBridge(view_);
  Load(view_, kStartURI);
  // "Block" holds its worker until "Release" arrives: only a second worker gets there.
  EXPECT_EQ(Js(view_,
               "const h = window.webkit.messageHandlers.tx;"
               "const a = h.postMessage({id: 1, name: 'Block', args: []});"
               "const b = await h.postMessage({id: 2, name: 'Release', args: []});"
               "return [await a, b];"),
            R"(["unblocked","released"])");
}

TEST_F(BridgeTest, EventsWaitForThePageAndKeepTheirOrder) {
  NativeBridge* bridge = MakeBridge(view_);
  std::thread([bridge] {
    bridge->Emit("dl:progress", {{"component_id", "a"}, {"percent", 12.5}});
    bridge->Emit("app:close-request", "close");
  }).join();
  RunLoopFor(std::chrono::milliseconds(200));  // delivered to nobody yet: the page is not there
  Load(view_, kStartURI);
  ASSERT_TRUE(RunLoopUntil([&] { return Js(view_, "return window.events.length;") == "2"; }));
  // Compared as JSON values: an object's key order does not survive the trip from the
  // web process back to the test.
  EXPECT_EQ(nlohmann::json::parse(Js(view_, "return window.events;")),
            nlohmann::json::parse(R"([{"name":"dl:progress","payload":{"component_id":"a","percent":12.5}},)"
                                  R"({"name":"app:close-request","payload":"close"}])"));

  std::thread([bridge] { bridge->Emit("dl:progress", {{"name", "line\u2028sep \"q\" </script>"}}); }).join();
  ASSERT_TRUE(RunLoopUntil([&] { return Js(view_, "return window.events.length;") == "3"; }));
  EXPECT_EQ(Js(view_, "return window.events[2].payload.name;"), "\"line\u2028sep \\\"q\\\" </script>\"");

  // A reload empties the page; later events are held until it is back.
  Load(view_, kStartURI);
  bridge->Emit("app:close-request", "close");
  ASSERT_TRUE(RunLoopUntil([&] { return Js(view_, "return window.events.length;") == "1"; }));
}

TEST_F(BridgeTest, AssetSchemeServesOnlyEmbeddedFiles) {
  MakeBridge(view_);
  Load(view_, kStartURI);
  EXPECT_EQ(Js(view_, "return window.appLoaded === true;"), "true");  // module script from the scheme
  EXPECT_EQ(Js(view_,
               "const r = await fetch('/app.js?v=1');"
               "return [r.status, r.headers.get('content-type'), await r.text()];"),
            R"([200,"text/javascript; charset=utf-8","window.appLoaded = true;"])");
  EXPECT_EQ(Js(view_, "const r = await fetch('/data.json'); return [r.status, r.headers.get('content-type')];"),
            R"([200,"application/json"])");
  EXPECT_EQ(Js(view_, "const r = await fetch('/missing.js'); return r.status;"), "404");
  EXPECT_EQ(Js(view_, "const r = await fetch('/../../etc/passwd'); return r.status;"), "404");
  // The page's own storage works on this origin (it remembers the install root there).
  EXPECT_EQ(Js(view_, "localStorage.setItem('k', 'v'); return [localStorage.getItem('k'), location.origin];"),
            R"(["v","tarvex://app"])");
}

TEST_F(BridgeTest, ThePageIsDrawnInTheSystemsFontNotTheWindowsStack) {
  Load(view_, kStartURI,
       "<style>body { font-family: var(--tx-host-fonts, 'Segoe UI', sans-serif); }</style><body>产品</body>");
  EXPECT_EQ(Js(view_, "return getComputedStyle(document.body).fontFamily;"), R"("sans-serif")");
}

TEST_F(BridgeTest, NavigationAwayIsRefusedAndWebAddressesOpenOutside) {
  MakeBridge(view_);
  Load(view_, kStartURI);
  Js(view_, "location.href = 'https://www.tarvex.example/docs'; return 0;");
  ASSERT_TRUE(RunLoopUntil([&] { return !opened_.empty(); }));
  EXPECT_THAT(opened_, ElementsAre("https://www.tarvex.example/docs"));

  Js(view_, "location.href = 'data:text/html,<script>window.webkit.messageHandlers.tx.postMessage(1)</script>';"
            "return 0;");
  Js(view_, "location.href = 'file:///etc/passwd'; return 0;");
  RunLoopFor(std::chrono::milliseconds(500));
  EXPECT_THAT(opened_, ElementsAre("https://www.tarvex.example/docs"));  // other schemes: only refused
  EXPECT_STREQ(webkit_web_view_get_uri(view_), kStartURI);
  EXPECT_EQ(Js(view_, "return document.body.textContent;"), "\"page\"");
  EXPECT_TRUE(svc_.Calls().empty());
}

// Defence in depth: even a foreign page that got into a view with the bridge (here, a
// view without the navigation lock) reaches nothing.
TEST_F(BridgeTest, ForeignPagesReachNothing) {
  WebKitWebView* bare = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(Context()));
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(bare));
  gtk_widget_show_all(w);
  NativeBridge* bridge = MakeBridge(bare);

  const std::string probe =
      "<script>window.got = [];"
      "window.addEventListener('tx:event', (e) => window.got.push(e.detail.name));"
      "window.answer = window.webkit.messageHandlers.tx.postMessage({id: 1, name: 'Echo', args: ['x']})"
      ".then(() => 'resolved', (e) => 'rejected');</script>";
  Load(bare, "data:text/html," + probe);
  EXPECT_EQ(Js(bare, "return await window.answer;"), "\"rejected\"");
  bridge->Emit("app:close-request", "close");
  RunLoopFor(std::chrono::milliseconds(500));
  EXPECT_EQ(Js(bare, "return window.got.length;"), "0");

  Load(bare, "https://evil.example/", probe.c_str());
  EXPECT_EQ(Js(bare, "return location.href;"), "\"https://evil.example/\"");
  EXPECT_EQ(Js(bare, "return await window.answer;"), "\"rejected\"");

  EXPECT_TRUE(svc_.Calls().empty()) << "a foreign page's call reached the service";
  gtk_widget_destroy(w);
}

// The launcher's page in the main frame does not open the bridge to frames inside it:
// a frame from a web server, a data: frame and a sandboxed frame are all refused, while
// the page itself keeps calling.
TEST_F(BridgeTest, FramesInsideTheAppPageReachNothing) {
  // Each frame tries a call and tells the page how it went.
  const std::string frameScript =
      "<script>const report = (r) => parent.postMessage(r, '*');"
      "const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tx;"
      "if (!h) { report('no handler'); } else {"
      "  h.postMessage({id: 1, name: 'Echo', args: ['from a frame']})"
      "   .then(() => report('resolved'), () => report('rejected')); }</script>";
  txtest::HttpTestServer web([&](const txtest::HttpRequest&, int) {
    txtest::HttpReply r = txtest::StatusReply(200, frameScript);
    r.headers = {{"Content-Type", "text/html"}};
    return r;
  });
  // A view without the navigation lock, so that frames from elsewhere load at all.
  WebKitWebView* bare = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(Context()));
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(bare));
  gtk_widget_show_all(w);
  MakeBridge(bare);
  Load(bare, kStartURI);

  nlohmann::json frames = nlohmann::json::array({
      {{"src", web.URL("/frame.html")}},
      {{"src", "data:text/html," + frameScript}},
      {{"srcdoc", frameScript}, {"sandbox", "allow-scripts"}},
  });
  Js(bare, "window.frameAnswers = [];"
           "window.addEventListener('message', (e) => window.frameAnswers.push(e.data));"
           "for (const attrs of " + frames.dump() + ") {"
           "  const f = document.createElement('iframe');"
           "  for (const [k, v] of Object.entries(attrs)) f.setAttribute(k, v);"
           "  document.body.append(f);"
           "}"
           "return 0;");
  ASSERT_TRUE(RunLoopUntil([&] { return Js(bare, "return window.frameAnswers.length;") == "3"; }))
      << Js(bare, "return window.frameAnswers;");
  EXPECT_EQ(Js(bare, "return window.frameAnswers;"), R"(["rejected","rejected","rejected"])");
  EXPECT_TRUE(svc_.Calls().empty()) << "a frame's call reached the service";

  EXPECT_EQ(Call(bare, R"({id: 2, name: "Echo", args: ["page"]})"), R"(["page"])");
  EXPECT_THAT(svc_.Calls(), ElementsAre("Echo"));
  gtk_widget_destroy(w);
}

}  // namespace
}  // namespace shell
