/*
 * Describes the menu bar as data, installs it, and connects it to the page in both directions. A
 * click travels out as an event carrying the item's id, sent to one window chosen from those in
 * focus. The page's view state travels back through sync_view_menu, which sets the check items
 * that install looked up and registered. The ids are therefore a contract shared by the bar, the
 * lookups and the page.
 */
#include "shell/menu.hpp"

#include <stdexcept>

namespace menu {
namespace {

using webview::MenuEntry;
using webview::MenuEntryKind;
using webview::Submenu;
using webview::SystemAction;

// MenuEntry is filled by position, so these four helpers are the place to adapt if its fields
// change order.
MenuEntry item(std::string id, std::string text, std::string accelerator = {}) {
  return {MenuEntryKind::Item, std::move(id), std::move(text), std::move(accelerator), false, {}};
}
MenuEntry check(std::string id, std::string text, bool on) {
  return {MenuEntryKind::Check, std::move(id), std::move(text), {}, on, {}};
}
MenuEntry separator() {
  return {MenuEntryKind::Separator, {}, {}, {}, false, {}};
}
// System entries carry an action instead of an id, and the text stays empty unless the caller
// gives one.
MenuEntry system(SystemAction action, std::string text = {}) {
  return {MenuEntryKind::System, {}, std::move(text), {}, false, action};
}

}  // namespace

webview::MenuBar menu_bar() {
  Submenu file{
      "File",
      {item("import-csv", "Import CSV\u2026", "CmdOrCtrl+I"), item("export-png", "Export Chart as PNG", "CmdOrCtrl+E"),
       separator(), item("export-workspace", "Export Workspace\u2026"),
       item("import-workspace", "Import Workspace\u2026"), separator(), system(SystemAction::CloseWindow)}};
  Submenu edit{"Edit",
               {system(SystemAction::Cut), system(SystemAction::Copy), system(SystemAction::Paste),
                system(SystemAction::SelectAll)}};
  // The check values are only the starting state, which holds until the first sync_view_menu.
  // Renaming one of the four check ids here without changing install makes the lookup, and with it
  // setup, fail.
  Submenu view{"View",
               {check("view-multi", "Multi-day", true), check("view-composite", "Composite", false), separator(),
                item("fit-recent", "Fit Recent Days"), item("fit-all", "Fit All Days"), separator(),
                check("toggle-rail", "Controls", true), check("toggle-insights", "Daro'd Ozev", false)}};
  Submenu window{"Window",
                 {item("new-chart-window", "New Chart Window", "CmdOrCtrl+Shift+N"),
                  item("new-chart-tab", "New Chart Tab", "CmdOrCtrl+T"), item("new-grid-window", "New Grid Window"),
                  item("new-grid-tab", "New Grid Tab"), separator(), system(SystemAction::Minimize),
                  system(SystemAction::Maximize)}};
  Submenu help{"Help",
               {item("shortcuts", "Keyboard Shortcuts"), item("whatsnew", "What's New"),
                item("terms", "Terms & Risk Disclosure"), separator(), item("feedback", "Send Feedback\u2026"),
                item("help-support", "DevuverUziz Support"), item("help-website", "DevuverUziz Website")}};
  Submenu app{"DevuverUziz",
              {item("about", "About DevuverUziz"), item("check-updates", "Check for Updates\u2026"), separator(),
               item("settings", "Settings\u2026", "CmdOrCtrl+,"), separator(), system(SystemAction::Services),
               separator(), system(SystemAction::Hide, "Hide DevuverUziz"), system(SystemAction::HideOthers),
               separator(), system(SystemAction::Quit, "Quit DevuverUziz")}};
  // This list sets the order of the bar: the application menu is built last but comes first.
  return {{std::move(app), std::move(file), std::move(edit), std::move(view), std::move(window), std::move(help)}};
}

std::string route_target(const std::vector<std::string>& focused) {
  // Searching backwards from position 0 tests for a prefix only. {"other", "chart-2", "main"}
  // gives "chart-2", and an empty list gives "main".
  for (const auto& label : focused)
    if (label == "main" || label.rfind("chart-", 0) == 0) return label;
  return "main";
}

void on_menu_event(webview::AppHandle& app, const std::string& id) {
  std::vector<std::string> focused;
  for (const auto& label : app.window_labels()) {
    // The lookup by label can answer null, so the window is tested before it is asked for focus.
    auto* w = app.window(label);
    if (w && w->is_focused()) focused.push_back(label);
  }
  // No window of that label: the click is lost, as a click on a closing window would be.
  app.emit_to(route_target(focused), std::string(kMenuEvent), webview::Json(id));
}

std::optional<std::string> install(webview::AppHandle& app) {
  // The menu must be set before its check items can be looked up by id.
  if (auto err = app.set_menu(menu_bar(), on_menu_event)) return err;
  auto checks = std::make_shared<MenuChecks>();
  checks->multi = app.menu_check("view-multi");
  checks->composite = app.menu_check("view-composite");
  checks->rail = app.menu_check("toggle-rail");
  checks->insights = app.menu_check("toggle-insights");
  // The state is registered only when all four items were found, so later syncs do not meet a null
  // from here.
  if (!checks->multi || !checks->composite || !checks->rail || !checks->insights)
    return std::string("the View menu has no check items");
  app.states().manage(std::move(checks));
  return std::nullopt;
}

void sync_view_menu(MenuChecks& checks, std::string_view view, bool rail_shown, bool insights_open) {
  // The two view marks exclude each other: "multi" gives on, off; "composite" gives off, on; other
  // text clears both.
  const std::pair<webview::MenuCheck*, bool> marks[] = {
      {checks.multi.get(), view == "multi"},
      {checks.composite.get(), view == "composite"},
      {checks.rail.get(), rail_shown},
      {checks.insights.get(), insights_open},
  };
  // Marks set before a failure keep their new value, since nothing is rolled back.
  for (const auto& [item, on] : marks) {
    if (!item) throw std::runtime_error("menu item not found");
    if (auto err = item->set_checked(on)) throw std::runtime_error(*err);
  }
}

}  // namespace menu
