#include "shell/gtk/main_thread.h"

#include <future>
#include <thread>

#include <glib.h>

namespace shell {

namespace {

std::thread::id g_mainThread;

gboolean RunPosted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeletePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void MarkMainThread() { g_mainThread = std::this_thread::get_id(); }

bool OnMainThread() { return std::this_thread::get_id() == g_mainThread; }

void PostToMain(std::function<void()> fn) {
  // The idle source owns the closure and frees it even if the loop never runs it.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPosted, new std::function<void()>(std::move(fn)), DeletePosted);
}

void RunOnMainAndWait(const std::function<void()>& fn) {
  if (OnMainThread()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  PostToMain([&fn, &done] {
    fn();
    done.set_value();
  });
  finished.wait();
}

}  // namespace shell
