// Hands work to the GTK main (user-interface) thread.
//
// MarkMainThread must be called once, on the thread that runs the GTK main loop,
// before any other function here. PostToMain never runs `fn` inline: it always runs
// later from the main loop, in the order posted. RunOnMainAndWait runs `fn` inline when
// called on the main thread, else posts it and blocks until it has run; it must not be
// called from a worker after the main loop has ended (it would wait forever).
#pragma once

#include <functional>

namespace shell {

void MarkMainThread();
bool OnMainThread();
void PostToMain(std::function<void()> fn);
void RunOnMainAndWait(const std::function<void()>& fn);

}  // namespace shell
