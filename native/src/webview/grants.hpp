#pragma once
// Which plugin commands a window may call, decided by the window's label alone. Every plugin call
// is checked here before it reaches the plugin; the app's own (non-plugin) commands are not.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace webview {

struct Grant {
  /// Labels this grant applies to: an exact label, or a prefix ending in '*' ("chart-*").
  std::vector<std::string> windows;
  /// plugin name -> command names granted ("sql" -> {"load", "select", ...}).
  std::map<std::string, std::set<std::string>, std::less<>> commands;
};

struct GrantSet {
  std::vector<Grant> grants;

  bool allows(std::string_view window_label, std::string_view plugin, std::string_view command) const;
};

/// True when `label` matches a window pattern ("main" exactly, "chart-*" by prefix).
bool label_matches(std::string_view pattern, std::string_view label);

/// Splits "plugin:sql|load" into ("sql", "load"); false when `cmd` is no plugin command.
bool split_plugin_command(std::string_view cmd, std::string_view& plugin, std::string_view& command);

}  // namespace webview
