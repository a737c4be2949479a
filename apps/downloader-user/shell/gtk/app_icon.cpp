/*
 * Decodes the embedded PNG bytes into a pixbuf through an in-memory loader, then scales that
 * pixbuf into the list of small icons a window carries; the caller owns both results.
 */
#include "shell/gtk/app_icon.h"

namespace shell {

GdkPixbuf* PixbufFromPNG(std::string_view png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it built, so this extra reference keeps it alive after the loader
    // is released below.
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

GList* WindowIcons(GdkPixbuf* picture) {
  if (!picture) return nullptr;
  GList* icons = nullptr;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    if (GdkPixbuf* copy = gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_BILINEAR)) {
      icons = g_list_append(icons, copy);
    }
  }
  return icons;
}

}  // namespace shell
