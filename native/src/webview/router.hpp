#pragma once
// Where a page call goes: refused unless it comes from an app page; "plugin:<name>|<cmd>" calls are
// checked against the grant set and handed to their plugin; every other name goes to the app's
// command handler. Runs on the main thread; toolkit-free so that it is tested without a display.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "webview/app_handle.hpp"
#include "webview/plugin.hpp"
#include "webview/responder.hpp"

namespace webview {

struct Invoke {
  std::string_view cmd;
  const Json& args;
  std::string_view window;
};

/// Answers false when it does not know the command.
using InvokeHandler = std::function<bool(AppHandle&, const Invoke&, const Responder&)>;

inline constexpr std::string_view kForeignOriginText = "commands are accepted only from the app's own pages";

/// Splits the text of a page call, "<n>:<name><args JSON>", into name and arguments. The bridge
/// script counts the name as the page's strings do, in UTF-16 code units, so n is read that way
/// (the same as bytes for the app's own ASCII names). False when the text is not of that form.
bool split_call(std::string_view text, std::string& cmd, std::string& args);

class Router {
 public:
  void add_plugin(std::unique_ptr<Plugin> plugin);
  void set_handler(InvokeHandler handler) { handler_ = std::move(handler); }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  /// `page_uri` is the address of the page that sent the call, as the web view reports it.
  void route(AppHandle& app, std::string_view page_uri, std::string_view window, std::string_view cmd, const Json& args,
             const Responder& reply) const;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler handler_;
};

/// The shell's own plugins: "webview" (create_webview_window), "window" (queries and close of the
/// calling window), "app" (name, version, identifier) and "event" (emit, emit_to).
std::vector<std::unique_ptr<Plugin>> core_plugins();

}  // namespace webview
