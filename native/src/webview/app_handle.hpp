#pragma once
// The application handle: what commands, plugins and hooks may reach of the running shell.
// Implemented by the desktop shell and by test fakes. Call it on the main thread unless a method
// says otherwise.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "webview/config.hpp"
#include "webview/json.hpp"
#include "webview/menu.hpp"
#include "webview/state.hpp"
#include "webview/window.hpp"

namespace runtime {
class Runtime;
}

namespace webview {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const AppConfig& config() const = 0;

  /// The window with that label, or null. The pointer is valid until control returns to the loop.
  virtual Window* window(std::string_view label) = 0;
  virtual std::vector<std::string> window_labels() const = 0;

  /// Opens a window from the app's own origin. Fails (answers the message) for a taken label or an
  /// address outside the app origin; answers an empty string on success.
  virtual std::string create_window(const WindowConfig& config) = 0;

  /// Delivers an event to every window / to one window. Safe from any thread.
  virtual void emit_all(const std::string& event, const Json& payload) = 0;
  virtual void emit_to(const std::string& label, const std::string& event, const Json& payload) = 0;

  /// Shared state registered by type at start-up (see StateRegistry).
  virtual StateRegistry& states() = 0;

  /// The task runtime (worker pool) and the way back to the main thread.
  virtual runtime::Runtime& runtime() = 0;
  /// Runs `fn` on the main thread soon. Safe from any thread.
  virtual void run_on_main(std::function<void()> fn) = 0;

  /// Per-user folders of this application ("<XDG_CONFIG_HOME>/<identifier>" and the data folder).
  virtual std::filesystem::path config_dir() const = 0;
  virtual std::filesystem::path data_dir() const = 0;

  /// Ends the event loop with `code`; `restart` then starts the executable again.
  virtual void exit(int code) = 0;
  virtual void restart() = 0;

  /// Sets the application's menu bar, shown by every window present and future, and the handler
  /// of clicks on its items with ids. Answers the toolkit's error text when it cannot.
  virtual std::optional<std::string> set_menu(const MenuBar& bar, MenuClick on_click) {
    (void)bar;
    (void)on_click;
    return std::string("this shell has no menu bar");
  }
  /// The check item of the menu bar with that id, or null.
  virtual std::shared_ptr<MenuCheck> menu_check(std::string_view id) {
    (void)id;
    return nullptr;
  }

  template <class T>
  T& state() {
    return states().get<T>();
  }
};

}  // namespace webview
