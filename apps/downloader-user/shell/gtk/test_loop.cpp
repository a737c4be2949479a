/*
 * Pumps the default GLib main context without blocking until a predicate holds or a steady-clock
 * deadline passes. RunLoopFor passes a predicate that never holds, so it always runs until its
 * time is up.
 */
#include "shell/gtk/test_loop.h"

#include <thread>

#include <glib.h>

namespace shell {

bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Nothing to dispatch: wait a little rather than spin.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void RunLoopFor(std::chrono::milliseconds time) {
  RunLoopUntil([] { return false; }, time);
}

}  // namespace shell
