/*
 * Applies a saved state to a GTK window, follows the window through its signals and writes its
 * state back to the store. track_window attaches a Tracker to the window as object data, and the
 * signal handlers and save_window_state all work on that one Tracker. Configure events refresh its
 * normal geometry. A save takes a fresh capture, then swaps in the normal geometry if the window
 * is maximised or fullscreen.
 */
#include "window_state_gtk.hpp"

#include <memory>

namespace bx::plugins {
namespace {

struct Tracker {
  WindowStateStore* store;
  std::string label;
  // The size and place of the window when neither maximised nor fullscreen, so that
  // un-maximising after a restart returns to it.
  WindowState normal;
};

bool zoomed(GtkWindow* window) {
  // A window that is not yet realised has no GdkWindow; its state then reads as zero, so it counts
  // as not zoomed.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const auto s = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  return (s & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
}

void remember_normal(Tracker* t, GtkWindow* window) {
  // Without this return, the screen-filling size would overwrite the geometry to go back to.
  if (zoomed(window)) return;
  gtk_window_get_size(window, &t->normal.width, &t->normal.height);
  gtk_window_get_position(window, &t->normal.x, &t->normal.y);
  t->normal.has_position = true;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  remember_normal(static_cast<Tracker*>(data), GTK_WINDOW(widget));
  // FALSE lets the event go on to GTK's own handling.
  return FALSE;
}

void save_tracked(Tracker* t, GtkWindow* window) {
  remember_normal(t, window);
  WindowState s = capture_window_state(window);
  // A window of 800x600 maximised to 1920x1080 is captured as 1920x1080 but stored as 800x600 with
  // maximized set.
  if (s.maximized || s.fullscreen) {
    s.width = t->normal.width;
    s.height = t->normal.height;
    s.x = t->normal.x;
    s.y = t->normal.y;
    s.has_position = t->normal.has_position;
  }
  t->store->put(t->label, s);
  t->store->save();
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  save_tracked(static_cast<Tracker*>(data), GTK_WINDOW(widget));
  // FALSE lets the close proceed; TRUE would keep the window open.
  return FALSE;
}

constexpr const char* kTrackerKey = "bx-window-state";

}  // namespace

void restore_window_state(GtkWindow* window, const WindowState& s, unsigned flags) {
  using namespace state_flags;
  if ((flags & decorations) != 0) gtk_window_set_decorated(window, s.decorated);
  if ((flags & size) != 0 && s.width > 0 && s.height > 0) {
    // The default size serves a window not yet shown, the resize one that already is.
    gtk_window_set_default_size(window, s.width, s.height);
    gtk_window_resize(window, s.width, s.height);
  }
  if ((flags & position) != 0 && s.has_position) gtk_window_move(window, s.x, s.y);
  if ((flags & maximized) != 0) {
    if (s.maximized)
      gtk_window_maximize(window);
    else
      gtk_window_unmaximize(window);
  }
  if ((flags & fullscreen) != 0 && s.fullscreen) gtk_window_fullscreen(window);
  if ((flags & visible) != 0 && !s.visible) gtk_widget_hide(GTK_WIDGET(window));
}

WindowState capture_window_state(GtkWindow* window) {
  WindowState s;
  gtk_window_get_size(window, &s.width, &s.height);
  gtk_window_get_position(window, &s.x, &s.y);
  s.has_position = true;
  s.maximized = gtk_window_is_maximized(window);
  s.decorated = gtk_window_get_decorated(window);
  s.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  s.fullscreen = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return s;
}

void track_window(WindowStateStore& store, const std::string& label, GtkWindow* window) {
  if (!store.tracked(label)) return;
  auto owned = std::make_unique<Tracker>(Tracker{&store, label, {}});
  Tracker* t = owned.get();
  if (auto saved = store.restorable(label)) {
    // Seeded before the restore, because a window that comes back maximised may see no normal
    // configure event before it is saved again.
    t->normal = *saved;
    restore_window_state(window, *saved, store.flags());
  }
  // From here the window owns the Tracker and the deleter frees it with the window's data; t stays
  // usable for the two signals below.
  g_object_set_data_full(G_OBJECT(window), kTrackerKey, owned.release(),
                         [](gpointer p) { std::default_delete<Tracker>()(static_cast<Tracker*>(p)); });
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), t);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), t);
}

void save_window_state(GtkWindow* window) {
  if (auto* t = static_cast<Tracker*>(g_object_get_data(G_OBJECT(window), kTrackerKey))) save_tracked(t, window);
}

}  // namespace bx::plugins
