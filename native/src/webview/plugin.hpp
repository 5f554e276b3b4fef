#pragma once
// How a shell plugin plugs in.
//
// A plugin owns the commands "plugin:<name>|<command>". The page calls them like any command:
//   invoke('plugin:sql|load', { db: 'sqlite:x.db' })
// Before a plugin sees a call the shell has already
//   1. accepted it only from a page of the app's own origin, and
//   2. checked the grant set (AppConfig::grants) for the calling window's label: a refused call is
//      rejected with "<plugin>.<command> not allowed on window <label>" and never reaches the plugin.
// so a plugin needs no checks of its own on who calls.
//
// `handle` runs on the main thread. Answer through `reply` at once (synchronous) or later from any
// thread (asynchronous: post the work to app.runtime(), answer when done). Return false for a
// command the plugin does not know; the shell then rejects with "Command <cmd> not found".
//
// Lifecycle hooks run on the main thread, in plugin registration order.
#include <string>
#include <string_view>

#include "webview/app_handle.hpp"
#include "webview/json.hpp"
#include "webview/responder.hpp"

namespace webview {

struct PluginCall {
  std::string_view command;  // the part after '|', e.g. "load"
  const Json& args;          // always a JSON object (an absent argument object arrives as {})
  std::string_view window;   // label of the calling window, e.g. "main", "chart-2"
};

enum class WindowEventKind {
  Created,  // the window exists, is not shown yet: restore geometry here
  Moved,
  Resized,
  CloseRequested,  // before it closes: save geometry here
  Destroyed,
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  /// "sql", "window-state", "process", "updater": the <name> of "plugin:<name>|...".
  virtual std::string_view name() const = 0;

  /// Once, after the application is built and before the first window opens.
  virtual void setup(AppHandle& app) { (void)app; }

  virtual bool handle(AppHandle& app, const PluginCall& call, const Responder& reply) = 0;

  virtual void on_window_event(AppHandle& app, Window& window, WindowEventKind kind) {
    (void)app, (void)window, (void)kind;
  }

  /// The event loop is ending (after the app's own exit handling). Flush and close here.
  virtual void on_exit(AppHandle& app) { (void)app; }
};

}  // namespace webview
