// The application icon (our 512 x 512 PNG, embedded with the page) as a pixbuf.
// Main thread; the caller owns the returned reference; null when the bytes are not a
// picture.
#pragma once

#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace shell {

GdkPixbuf* PixbufFromPNG(std::string_view png);

}  // namespace shell
