#pragma once
// The application's menu bar as plain data, free of any toolkit type. The shell describes it once;
// the toolkit layer shows it (on Linux a bar in every window) and reports clicks on items with ids.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

class AppHandle;

enum class MenuEntryKind { Item, Check, Separator, System };

/// The platform's standard items: carried out by the shell itself, never reported as clicks.
enum class SystemAction {
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Maximize
};

struct MenuEntry {
  MenuEntryKind kind = MenuEntryKind::Item;
  std::string id;           // items and check items only
  std::string text;         // empty for a system item: the platform's own text
  std::string accelerator;  // "CmdOrCtrl+Shift+N"; empty for none
  bool checked = false;     // initial mark of a check item
  SystemAction system = SystemAction::Quit;
};

struct Submenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

struct MenuBar {
  std::vector<Submenu> menus;
};

/// One check item of the application's menu, whichever windows show it.
class MenuCheck {
 public:
  virtual ~MenuCheck() = default;
  virtual bool checked() const = 0;
  /// Answers the toolkit's error text when the mark could not be set.
  virtual std::optional<std::string> set_checked(bool on) = 0;
};

/// Called on the main thread for every click on an item with an id.
using MenuClick = std::function<void(AppHandle&, const std::string& id)>;

/// Whether the Linux desktop has a meaning for a system item (services and hiding are macOS's).
inline bool system_action_on_linux(SystemAction a) {
  return a != SystemAction::Services && a != SystemAction::Hide && a != SystemAction::HideOthers;
}

/// The entries a Linux bar shows: without the items that have no meaning there, and without the
/// separators that would then stand at an end or next to another separator.
inline std::vector<MenuEntry> linux_entries(const Submenu& menu) {
  std::vector<MenuEntry> out;
  for (const auto& e : menu.entries) {
    if (e.kind == MenuEntryKind::System && !system_action_on_linux(e.system)) continue;
    if (e.kind == MenuEntryKind::Separator && (out.empty() || out.back().kind == MenuEntryKind::Separator)) continue;
    out.push_back(e);
  }
  while (!out.empty() && out.back().kind == MenuEntryKind::Separator) out.pop_back();
  return out;
}

/// The accelerator in GTK's notation ("CmdOrCtrl+Shift+N" -> "<Primary><Shift>n"); empty when
/// there is none or it cannot be written.
inline std::string gtk_accelerator_name(std::string_view accel) {
  std::string out;
  while (!accel.empty()) {
    auto plus = accel.find('+', 1);  // a lone "+" key would come first
    std::string_view part = accel.substr(0, plus);
    accel = plus == std::string_view::npos ? std::string_view() : accel.substr(plus + 1);
    if (accel.empty()) {
      if (part.size() != 1) return {};
      char c = part[0];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return out + c;
      if (c == ',') return out + "comma";
      if (c == '.') return out + "period";
      return {};
    }
    if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control")
      out += "<Primary>";
    else if (part == "Shift")
      out += "<Shift>";
    else if (part == "Alt")
      out += "<Alt>";
    else
      return {};
  }
  return {};
}

}  // namespace webview
