/*
 * Keeps the web view's latest left-button press and turns it into a window move when the page
 * posts "txdrag". The press and release handlers on the view fill and clear one shared DragState,
 * and the script message handler consumes it. The stored press is cleared after every message, so
 * one press starts at most one move.
 */
#include "shell/gtk/drag_region.h"

#include "shell/gtk/app_origin.h"

namespace shell {

namespace {

struct DragState {
  WebKitWebView* view;
  GtkWindow* window;
  GdkEvent* press = nullptr;  // a copy of the held left-button press, or null
};

void ClearPress(DragState* s) {
  if (s->press) gdk_event_free(s->press);
  s->press = nullptr;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  // Only single presses are kept. The double- and triple-press events GDK also sends leave the
  // earlier copy in place.
  if (ev->button == GDK_BUTTON_PRIMARY && ev->type == GDK_BUTTON_PRESS) {
    ClearPress(s);
    s->press = gdk_event_copy(reinterpret_cast<GdkEvent*>(ev));
  }
  return FALSE;  // the page still gets the press
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* ev, gpointer data) {
  if (ev->button == GDK_BUTTON_PRIMARY) ClearPress(static_cast<DragState*>(data));
  return FALSE;
}

gboolean OnDragMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  const char* uri = webkit_web_view_get_uri(s->view);
  // Pages from other origins are refused, so only the launcher's own page can move the window.
  if (s->press && uri && IsAppURI(uri)) {
    const GdkEventButton* b = &s->press->button;
    gtk_window_begin_move_drag(s->window, static_cast<gint>(b->button), static_cast<gint>(b->x_root),
                               static_cast<gint>(b->y_root), b->time);
  }
  ClearPress(s);
  return FALSE;  // the page's promise settles with undefined
}

}  // namespace

void InstallDragRegion(WebKitWebView* view, GtkWindow* window) {
  auto* s = new DragState{view, window};  // lives as long as the view: the process
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnButtonPress), s);
  g_signal_connect(view, "button-release-event", G_CALLBACK(OnButtonRelease), s);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "txdrag", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::txdrag", G_CALLBACK(OnDragMessage), s);
}

}  // namespace shell
