#pragma once
// The menu bar on GTK: one GtkMenuBar per window, all showing the one application menu. Check
// marks are kept alike in every window's bar. Only the GTK units include this header.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webview/menu.hpp"

namespace webview::gtk {

class Check;

/// What a system item does in the window whose bar holds it.
using SystemRunner = std::function<void(SystemAction)>;

struct WindowMenu {
  GtkWidget* bar = nullptr;
  /// The window's items by id, and its system items by "system:<name>" (for the test hook).
  std::map<std::string, GtkWidget*> items;
};

class MenuHost {
 public:
  void set(AppHandle& app, const MenuBar& bar, MenuClick click);
  bool has_menu() const { return bar_.has_value(); }

  /// Builds a window's bar and adds its accelerators to the window.
  WindowMenu build_for(GtkWindow* window, SystemRunner run_system);

  std::shared_ptr<MenuCheck> check(std::string_view id) const;

  /// Name of a system item in `WindowMenu::items` ("system:copy").
  static std::string system_key(SystemAction a);

 private:
  friend struct ItemLink;
  void clicked(GtkMenuItem* item, const std::string& id, const std::shared_ptr<Check>& check);

  AppHandle* app_ = nullptr;
  std::optional<MenuBar> bar_;
  MenuClick click_;
  std::map<std::string, std::shared_ptr<Check>, std::less<>> checks_;
};

}  // namespace webview::gtk
