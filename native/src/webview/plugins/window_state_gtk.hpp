#pragma once
// The GTK side of window-state persistence: applying a saved state to a window before
// it is shown, reading a window's state, and following a window until it closes.
#include <gtk/gtk.h>

#include <string>

#include "window_state.hpp"

namespace bx::plugins {

void restore_window_state(GtkWindow* window, const WindowState& state, unsigned flags);
WindowState capture_window_state(GtkWindow* window);

// Restores `label`'s saved state (unless the settings say not to), then keeps its
// normal geometry as the window changes and saves the store when the window closes.
// The store must outlive the window.
void track_window(WindowStateStore& store, const std::string& label, GtkWindow* window);

// Saves a tracked window now, for windows still open when the application exits.
void save_window_state(GtkWindow* window);

}  // namespace bx::plugins
