// Running the GTK main loop from a GUI test, on the main thread: until a condition
// holds or for a while. Whatever the loop dispatches runs inside these calls.
#pragma once

#include <chrono>
#include <functional>

namespace shell {

// Runs the loop until `done` is true (true) or `limit` has passed (false).
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the loop for `time`, e.g. to see that something does not happen.
void RunLoopFor(std::chrono::milliseconds time);

}  // namespace shell
