#pragma once
// The application's menu bar: its fixed items, where a click goes, and the View check marks that
// the page keeps in step with its own state.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview/app_handle.hpp"
#include "webview/menu.hpp"

namespace menu {

inline constexpr std::string_view kMenuEvent = "bx-menu";

/// The four View check items, registered once by `install`.
struct MenuChecks {
  std::shared_ptr<webview::MenuCheck> multi;      // "view-multi"
  std::shared_ptr<webview::MenuCheck> composite;  // "view-composite"
  std::shared_ptr<webview::MenuCheck> rail;       // "toggle-rail"
  std::shared_ptr<webview::MenuCheck> insights;   // "toggle-insights"
};

/// The whole bar: application menu, File, Edit, View, Window, Help.
webview::MenuBar menu_bar();

/// The window a click goes to, from the labels of the focused windows: the first that is "main" or
/// begins "chart-", else "main".
std::string route_target(const std::vector<std::string>& focused);

/// Sends "bx-menu" with `id` to the one window chosen by `route_target`.
void on_menu_event(webview::AppHandle& app, const std::string& id);

/// Sets the bar as the application's menu, registers MenuChecks and the click handler. Called once,
/// by the setup hook; answers the shell's error text on failure.
std::optional<std::string> install(webview::AppHandle& app);

/// Sets the four View marks in order; throws with the shell's text at the first that fails.
void sync_view_menu(MenuChecks& checks, std::string_view view, bool rail_shown, bool insights_open);

}  // namespace menu
