// Keeps the web view on the launcher's own page.
//
// Every navigation (top frame or sub-frame) to anything but the app origin is refused,
// and so is every request for a new window. A refused http or https address is handed
// to `openExternal` (the default browser); other schemes are only refused. Install once
// per view, on the main thread; `openExternal` runs on the main thread.
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace shell {

using OpenExternalFn = std::function<void(const std::string& address)>;

void InstallNavigationLock(WebKitWebView* view, OpenExternalFn openExternal);

}  // namespace shell
