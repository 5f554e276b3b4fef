#pragma once
// Building and running the desktop application: the builder collects plugins, shared state, the
// command handler and the setup hook; build() turns it and the generated context into an App.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "webview/app_handle.hpp"
#include "webview/assets.hpp"
#include "webview/config.hpp"
#include "webview/plugin.hpp"
#include "webview/router.hpp"
#include "webview/state.hpp"

namespace webview {

struct Context {
  AppConfig config;
  const AssetTable* assets = nullptr;
  const AssetTable* icons = nullptr;  // the configuration's icons by name; none: the toolkit's own
  std::string bridge_script;          // with "__BX_LABEL__" where the window's label goes
};

enum class RunEventKind { Ready, WindowDestroyed, ExitRequested, Exit };
struct RunEvent {
  RunEventKind kind;
  std::string label;  // the window, for WindowDestroyed
};

/// Answers an error text when setup failed (the shell then ends the process).
using SetupHook = std::function<std::optional<std::string>(AppHandle&)>;
using RunCallback = std::function<void(AppHandle&, const RunEvent&)>;

/// Lets a test drive the page: `script` is evaluated in window "main" once its page is ready, and
/// the page may then call "__test|report", "__test|emit", "__test|snapshot". Off unless set.
struct TestHook {
  std::string script;
  std::string report_path;
  /// Every page starts with the licence agreement accepted, as a returning user's does; off for
  /// the tests of the agreement itself.
  bool agreed = true;
};

class App {
 public:
  virtual ~App() = default;
  /// Runs the event loop until the application exits; answers the exit code.
  virtual int run(RunCallback callback) = 0;
  virtual AppHandle& handle() = 0;
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Plugin> p) {
    plugins_.push_back(std::move(p));
    return *this;
  }
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    states_.manage(std::move(value));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler h) {
    handler_ = std::move(h);
    return *this;
  }
  Builder& setup(SetupHook h) {
    setup_ = std::move(h);
    return *this;
  }
  Builder& test_hook(TestHook h) {
    test_hook_ = std::move(h);
    return *this;
  }
  const StateRegistry& states() const { return states_; }

  /// Throws std::runtime_error when the desktop cannot be brought up.
  std::unique_ptr<App> build(Context context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateRegistry states_;
  InvokeHandler handler_;
  SetupHook setup_;
  std::optional<TestHook> test_hook_;
};

}  // namespace webview
