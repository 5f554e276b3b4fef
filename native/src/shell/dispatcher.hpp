#pragma once
// The one command handler of the shell: matches a call's name exactly against the command table,
// checks its arguments in table order, and runs it on the main thread (synchronous) or as a task on
// the task runtime (asynchronous), answering the page through the responder.
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/args.hpp"
#include "shell/links.hpp"
#include "webview/app_handle.hpp"
#include "webview/responder.hpp"
#include "webview/router.hpp"

namespace shell {

enum class Mode { Sync, Async };

struct CommandEnv {
  webview::AppHandle& app;
  const Json& args;
  std::string_view window;
  const links::Launcher& launcher;
};

/// Bodies throw std::exception to fail; the message is the page's failure text.
using SyncBody = std::function<Json(CommandEnv&)>;
using AsyncBody = std::function<boost::asio::awaitable<Json>(webview::AppHandle&, Json args, std::string window)>;

struct Command {
  std::string_view name;
  Mode mode;
  std::vector<ArgSpec> args;
  SyncBody sync;
  AsyncBody async;
};

inline constexpr std::string_view kPingReply = "TovrinZevirov core online";

/// The commands, in the order the page's command list gives them (the three Databento key
/// commands after `databento_fetch`).
const std::vector<Command>& command_table();

/// The command of exactly that name (byte for byte), or null.
const Command* find_command(std::string_view name);

class Dispatcher {
 public:
  explicit Dispatcher(links::Launcher launcher) : launcher_(std::move(launcher)) {}
  /// Answers false for an unknown name (the router then rejects with "Command {} not found").
  bool operator()(webview::AppHandle& app, const webview::Invoke& call, const webview::Responder& reply) const;

 private:
  links::Launcher launcher_;
};

}  // namespace shell
