#pragma once
// The shell's four plugins, built in the bx_plugins library (src/webview/plugins/). `run` adds them
// in this order: window state, updater, process, SQL. When bx_plugins is not built the app starts
// without them (the macro BX_HAVE_PLUGINS is then undefined).
#include <memory>
#include <string>
#include <vector>

#include "webview/plugin.hpp"

namespace webview::plugins {

struct Migration {
  int version = 0;
  std::string description;
  std::string sql;  // one script, may hold several statements
};

/// Keeps every window's geometry in ".window-state.json" in AppHandle::config_dir(): all six kinds
/// of state (size, position, maximized, visible, decorations, fullscreen), no deny list, every
/// window restored at creation, no label mapping. Offers no page command.
std::unique_ptr<Plugin> window_state_plugin();

/// "plugin:updater|check|download|install|download_and_install"; endpoint and public key from
/// AppHandle::config().updater.
std::unique_ptr<Plugin> updater_plugin();

/// "plugin:process|exit|restart", through AppHandle::exit / restart.
std::unique_ptr<Plugin> process_plugin();

/// "plugin:sql|load|select|select_columns|execute|batch|close". `migrations` are applied on load of `db_url`
/// ("sqlite:<file>", the file in AppHandle::config_dir()).
std::unique_ptr<Plugin> sql_plugin(std::string db_url, std::vector<Migration> migrations);

/// The history cache's schema, versions 1 to 4, for "sqlite:brenvikedge-history.db".
std::vector<Migration> history_cache_migrations();

}  // namespace webview::plugins
