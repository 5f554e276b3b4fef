/*
 * Decides from a window's label whether it may call a plugin command, and splits the call text
 * into its plugin and command.
 */
#include "webview/grants.hpp"

namespace webview {

bool label_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    // A lone "*" leaves an empty prefix, which matches every label.
    return label.substr(0, pattern.size()) == pattern;
  }
  return pattern == label;
}

bool GrantSet::allows(std::string_view window_label, std::string_view plugin, std::string_view command) const {
  for (const auto& g : grants) {
    bool applies = false;
    for (const auto& w : g.windows) applies = applies || label_matches(w, window_label);
    // Grants add up: one that applies but lacks the command does not end the search.
    if (!applies) continue;
    auto it = g.commands.find(plugin);
    if (it != g.commands.end() && it->second.count(std::string(command))) return true;
  }
  return false;
}

bool split_plugin_command(std::string_view cmd, std::string_view& plugin, std::string_view& command) {
  constexpr std::string_view prefix = "plugin:";
  if (cmd.substr(0, prefix.size()) != prefix) return false;
  cmd.remove_prefix(prefix.size());
  auto bar = cmd.find('|');
  // Both halves must be non-empty. The results are views into the text behind `cmd`.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == cmd.size()) return false;
  plugin = cmd.substr(0, bar);
  command = cmd.substr(bar + 1);
  return true;
}

}  // namespace webview
