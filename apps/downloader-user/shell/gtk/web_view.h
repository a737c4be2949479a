// The page's web view.
//
// AppWebContext registers the asset scheme on the default web context (once per
// process); CreateAppWebView makes a view in it with the navigation lock installed,
// developer tools off, painting without hardware acceleration, and the system's font
// named to the page (the CSS variable --tx-host-fonts). Main thread. The view is
// floating (a GTK widget); adding it to a window takes it.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/nav_lock.h"

namespace shell {

WebKitWebContext* AppWebContext(AssetLookup assets);
WebKitWebView* CreateAppWebView(WebKitWebContext* context, OpenExternalFn openExternal);

}  // namespace shell
