/*
 * Lets command code run without windows or an event loop. Window creations and emitted events are
 * recorded in public vectors for the test to read, while states and asynchronous work use a real
 * registry and runtime. Answer goes with it: it turns the responder's callback into a future that
 * the test can wait on for a limited time.
 */
#pragma once
// A toolkit-free application handle for tests: the real generated configuration, a real task
// runtime, windows supplied by the test, and main-thread posts run at once.
#include <chrono>
#include <future>
#include <map>

#include "runtime/runtime.hpp"
#include "shell/context.hpp"
#include "webview/app_handle.hpp"
#include "webview/responder.hpp"

namespace testing_support {

class FakeApp : public webview::AppHandle {
 public:
  FakeApp() : context_(shell::generated_context()) {}
  const webview::AppConfig& config() const override { return context_.config; }
  webview::Window* window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second;
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> out;
    for (const auto& [l, w] : windows) out.push_back(l);
    return out;
  }
  std::string create_window(const webview::WindowConfig& c) override {
    created.push_back(c);
    return {};
  }
  void emit_all(const std::string& e, const webview::Json& p) override { emitted.emplace_back(e, p); }
  // The window label is dropped, so a test can't tell a targeted event from a broadcast.
  void emit_to(const std::string&, const std::string& e, const webview::Json& p) override {
    emitted.emplace_back(e, p);
  }
  webview::StateRegistry& states() override { return states_; }
  runtime::Runtime& runtime() override { return runtime_; }
  void run_on_main(std::function<void()> fn) override { fn(); }
  std::filesystem::path config_dir() const override { return "/tmp"; }
  std::filesystem::path data_dir() const override { return "/tmp"; }
  void exit(int) override {}
  void restart() override {}

  // Borrowed pointers: the test owns the windows and keeps them alive while they are listed.
  std::map<std::string, webview::Window*> windows;
  std::vector<webview::WindowConfig> created;
  std::vector<std::pair<std::string, webview::Json>> emitted;

 private:
  webview::Context context_;
  webview::StateRegistry states_;
  // Declared last and so destroyed first, before the states and the vectors above that its tasks
  // may use.
  runtime::Runtime runtime_{2};
};

/// A responder whose outcome the test awaits.
struct Answer {
  // The order of these members matters, since the next two are built from the promise. The
  // responder holds its own share of it, so an answer that comes after the Answer is gone still
  // has a promise to set.
  std::shared_ptr<std::promise<webview::Outcome>> promise = std::make_shared<std::promise<webview::Outcome>>();
  std::shared_future<webview::Outcome> future = promise->get_future().share();
  webview::Responder responder{[p = promise](webview::Outcome o) { p->set_value(std::move(o)); }};

  webview::Outcome get() {
    // A missing answer becomes a failed outcome with its own text, so the test fails instead of
    // hanging.
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {false, "<no answer within 5 s>"};
    return future.get();
  }
};

}  // namespace testing_support
