// The application icon (our 512 x 512 PNG, embedded with the page) as a pixbuf, and
// the small copies of it a window carries.
// Main thread; the caller owns what is returned.
#pragma once

#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

namespace shell {

// Null when the bytes are not a picture.
GdkPixbuf* PixbufFromPNG(std::string_view png);

// Copies of `picture` at the sizes window managers and task bars show (16 to 128
// pixels, largest last), for gtk_window_set_icon_list. Giving a window the 512-pixel
// picture itself sends the X server a megabyte of pixels when the window is first
// mapped, which held the first paint back by tens of milliseconds. Free with
// g_list_free_full(list, g_object_unref). Null for a null picture.
GList* WindowIcons(GdkPixbuf* picture);

}  // namespace shell
