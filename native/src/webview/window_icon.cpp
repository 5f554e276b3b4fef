/*
 * Decodes each embedded PNG through a GdkPixbufLoader, gathers the images in a GList and hands the
 * list to GTK as the default icons.
 */
#include "webview/window_icon.hpp"

#include <gtk/gtk.h>

namespace webview {

std::vector<int> set_default_window_icons(const std::vector<std::string>& names, const AssetTable& icons) {
  std::vector<int> widths;
  GList* list = nullptr;
  for (const auto& name : names) {
    if (!name.ends_with(".png")) continue;  // the .icns and .ico are for other systems' packages
    const Asset* asset = icons.find(name);
    auto bytes = asset ? decompress(*asset) : std::nullopt;
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    // A failed write closes the loader itself.
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) {
      // The loader owns its pixbuf, so the list needs a reference of its own to outlast the unref
      // below.
      list = g_list_append(list, g_object_ref(pixbuf));
      widths.push_back(gdk_pixbuf_get_width(pixbuf));
    }
    g_object_unref(loader);
  }
  // An empty list is not passed on. GTK takes its own references, so the list and ours are
  // released at once.
  if (list) {
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
  }
  return widths;
}

}  // namespace webview
