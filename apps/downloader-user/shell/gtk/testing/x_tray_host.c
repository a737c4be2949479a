/* A minimal XEmbed system tray for tests: it owns _NET_SYSTEM_TRAY_S<screen>, docks
 * each icon that asks (SYSTEM_TRAY_REQUEST_DOCK) into its own 24 x 24 slot of a small
 * window at the top left of the screen, and prints "docked <icon window id>" for each,
 * so a test can click the icon. Runs until killed.
 *
 * usage: x_tray_host */
#include <stdio.h>
#include <string.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

enum { kSlot = 24, kRequestDock = 0, kEmbeddedNotify = 0 };

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open display\n");
    return 1;
  }
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(d, name, False);
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(d, "MANAGER", False);
  const Atom xembed = XInternAtom(d, "_XEMBED", False);
  const Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  const Window tray = XCreateSimpleWindow(d, root, 0, 0, 8 * kSlot, kSlot, 0, 0, WhitePixel(d, screen));
  long horizontal = 0;
  XChangeProperty(d, tray, orientation, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&horizontal, 1);
  XSelectInput(d, tray, StructureNotifyMask);
  XMapWindow(d, tray);
  XSetSelectionOwner(d, selection, tray, CurrentTime);
  if (XGetSelectionOwner(d, selection) != tray) {
    fprintf(stderr, "another tray owns %s\n", name);
    return 1;
  }

  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = root;
  ev.xclient.message_type = manager;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = (long)selection;
  ev.xclient.data.l[2] = (long)tray;
  XSendEvent(d, root, False, StructureNotifyMask, &ev);
  XFlush(d);
  printf("ready\n");
  fflush(stdout);

  int docked = 0;
  for (;;) {
    XNextEvent(d, &ev);
    if (ev.type != ClientMessage || ev.xclient.message_type != opcode || ev.xclient.data.l[1] != kRequestDock) continue;
    const Window icon = (Window)ev.xclient.data.l[2];
    XReparentWindow(d, icon, tray, docked * kSlot, 0);
    XResizeWindow(d, icon, kSlot, kSlot);
    XMapRaised(d, icon);

    XEvent note;
    memset(&note, 0, sizeof note);
    note.xclient.type = ClientMessage;
    note.xclient.window = icon;
    note.xclient.message_type = xembed;
    note.xclient.format = 32;
    note.xclient.data.l[0] = CurrentTime;
    note.xclient.data.l[1] = kEmbeddedNotify;
    note.xclient.data.l[3] = (long)tray;
    note.xclient.data.l[4] = 0; /* protocol version */
    XSendEvent(d, icon, False, NoEventMask, &note);
    XSync(d, False);
    printf("docked 0x%lx %d %d\n", (unsigned long)icon, docked * kSlot + kSlot / 2, kSlot / 2);
    fflush(stdout);
    docked++;
  }
}
