/* Asks an X11 window to close the way a window manager does for Alt+F4 or its close
 * button: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW (ICCCM 4.2.8.1).
 * The tests run under a bare X server with no window manager to do it for them.
 *
 * usage: x_close_request WINDOW-ID   (decimal or 0x hex, as xdotool and xwininfo print) */
#include <stdio.h>
#include <stdlib.h>

#include <X11/Xlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XEvent ev = {0};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, w, False, NoEventMask, &ev)) {
    fprintf(stderr, "XSendEvent failed\n");
    XCloseDisplay(d);
    return 1;
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
