/*
 * Refuses every navigation in the view except one to an app URI, and refuses every new-window
 * request. A refused address that IsExternalAddress accepts is passed to the opener.
 * InstallNavigationLock moves the opener onto the heap and gives it to the decide-policy
 * connection. That connection deletes it through DeleteOpener when the connection is released.
 */
#include "shell/gtk/nav_lock.h"

#include "shell/gtk/app_origin.h"

namespace shell {

namespace {

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Returning FALSE lets WebKit apply its default to response and any other decision type.
    return FALSE;  // responses: WebKit's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A null URI becomes an empty string. A new-window request never passes the app check below, so
  // it is always ignored.
  const std::string address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && IsAppURI(address)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (IsExternalAddress(address)) (*static_cast<OpenExternalFn*>(data))(address);
  return TRUE;
}

void DeleteOpener(gpointer data, GClosure*) { delete static_cast<OpenExternalFn*>(data); }

}  // namespace

void InstallNavigationLock(WebKitWebView* view, OpenExternalFn openExternal) {
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(OnDecidePolicy), new OpenExternalFn(std::move(openExternal)),
                        DeleteOpener, GConnectFlags(0));
}

}  // namespace shell
