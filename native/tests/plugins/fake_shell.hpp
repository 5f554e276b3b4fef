/*
 * Stands in for the shell so a plugin can be driven from a test without a real window system. The
 * app object hands out windows by label, runs main-thread work in place and records exit and
 * restart requests as text. The windows are plain state that a test sets directly and the plugin
 * changes through the setters. `call_plugin` sends one command and blocks until the plugin has
 * answered it.
 */
#pragma once
// Just enough of the shell for driving a plugin: an application handle with a config
// folder, and windows that keep their geometry in device pixels at a chosen scale.
#include <map>
#include <memory>

#include "runtime/runtime.hpp"
#include "webview/app_handle.hpp"
#include "webview/plugin.hpp"

namespace bx::plugins::testing {

// The setters and getters use different units: sizes and positions are read in device pixels but
// set in logical units. The outer and inner size are the same, as there is no frame, and no
// monitor is reported.
class FakeWindow final : public webview::Window {
 public:
  FakeWindow(std::string label, double scale) : label_(std::move(label)), scale_(scale) {}

  webview::Size inner{1600, 1000};  // physical
  webview::Position pos{0, 0};      // physical
  bool maximized = false, fullscreen = false, visible = true, decorated = true;

  const std::string& label() const override { return label_; }
  std::optional<webview::Monitor> current_monitor() const override { return std::nullopt; }
  std::optional<webview::Size> outer_size() const override { return inner; }
  std::optional<webview::Size> inner_size() const override { return inner; }
  std::optional<webview::Position> outer_position() const override { return pos; }
  double scale_factor() const override { return scale_; }
  bool is_maximized() const override { return maximized; }
  bool is_fullscreen() const override { return fullscreen; }
  bool is_visible() const override { return visible; }
  bool is_decorated() const override { return decorated; }
  bool is_focused() const override { return false; }
  std::string title() const override { return label_; }

  // Takes logical units and stores device pixels: at scale 2.0, a call with 1200 x 800 leaves
  // `inner` at 2400 x 1600. A caller that passes on what `inner_size` gave it would double the
  // window.
  bool set_inner_size(webview::Size s) override {
    inner = {s.width * scale_, s.height * scale_};
    return true;
  }
  bool set_position(webview::Position p) override {
    pos = {p.x * scale_, p.y * scale_};
    return true;
  }
  bool center() override { return true; }
  // The comma stores the flag first and then yields true, so the result means success and not the
  // new state.
  bool set_maximized(bool on) override { return maximized = on, true; }
  bool set_fullscreen(bool on) override { return fullscreen = on, true; }
  bool set_decorated(bool on) override { return decorated = on, true; }
  bool set_visible(bool on) override { return visible = on, true; }
  bool set_focus() override { return true; }
  bool close() override { return true; }
  void emit(const std::string&, const std::string&) override {}

 private:
  std::string label_;
  double scale_;
};

class FakeApp final : public webview::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path config_dir) : dir_(std::move(config_dir)), runtime_(1) {}

  webview::AppConfig cfg;
  // Pointers to windows the test owns; each must outlive its entry here.
  std::map<std::string, FakeWindow*> windows;
  std::vector<std::string> calls;  // "exit 3", "restart"

  const webview::AppConfig& config() const override { return cfg; }
  // An unknown label gives null, which is how a plugin sees a window that has already gone.
  webview::Window* window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second;
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, _] : windows) out.push_back(label);
    return out;
  }
  std::string create_window(const webview::WindowConfig&) override { return "not in tests"; }
  void emit_all(const std::string&, const webview::Json&) override {}
  void emit_to(const std::string&, const std::string&, const webview::Json&) override {}
  webview::StateRegistry& states() override { return states_; }
  runtime::Runtime& runtime() override { return runtime_; }
  // Runs `fn` before returning, so its effects are visible on the next line of a test.
  void run_on_main(std::function<void()> fn) override { fn(); }
  std::filesystem::path config_dir() const override { return dir_; }
  std::filesystem::path data_dir() const override { return dir_; }
  // Recorded rather than carried out, so the test process lives on and can check the order of the
  // requests.
  void exit(int code) override { calls.push_back("exit " + std::to_string(code)); }
  void restart() override { calls.push_back("restart"); }

 private:
  std::filesystem::path dir_;
  webview::StateRegistry states_;
  runtime::Runtime runtime_;
};

// A plugin call answered in place; `ok`/`text` as the shell's responder delivers them.
inline webview::Outcome call_plugin(webview::Plugin& plugin, webview::AppHandle& app, std::string_view command,
                                    const webview::Json& args, const std::string& window = "main",
                                    bool* handled = nullptr) {
  std::promise<webview::Outcome> p;
  auto f = p.get_future();
  // The responder holds a reference to the local promise, which stays alive because `f.get()`
  // below waits for the answer, even one given from another thread.
  webview::Responder reply([&p](webview::Outcome o) { p.set_value(std::move(o)); });
  const bool known = plugin.handle(app, webview::PluginCall{command, args, window}, reply);
  if (handled) *handled = known;
  // A command the plugin does not know gets no answer, so waiting on the future here would block
  // for good.
  if (!known) return {false, "not handled"};
  return f.get();
}

}  // namespace bx::plugins::testing
