#pragma once
// The Rithmic live commands and the saved-login commands. Each body takes the connector state
// and its decoded arguments; the cmd_* adapters read a page call's arguments for the dispatcher.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "rithmic_live/session.hpp"
#include "rithmic_live/state.hpp"

namespace rithmic_live {

/// Trimmed, upper-cased (symbol, exchange), or the failure text.
std::variant<std::pair<std::string, std::string>, std::string> clean_pair(std::string_view symbol,
                                                                          std::string_view exchange);

struct StartArgs {
  std::string symbol, exchange, storeKey;
  std::uint64_t generation = 0;
  std::optional<std::string> owner;
  TypedLogin login;
};

boost::asio::awaitable<Json> rth_live_start(webview::AppHandle* app, RthLiveState& st, StartArgs a);
boost::asio::awaitable<Json> rth_live_subscribe(RthLiveState& st, std::string symbol, std::string exchange,
                                                std::string store_key, std::uint64_t generation);
boost::asio::awaitable<Json> rth_live_status(RthLiveState& st);
boost::asio::awaitable<std::uint64_t> release_owner(RthLiveState& st, std::string name);
/// The matching step of `release_owner`; call with the subscription list locked.
std::uint64_t release_subs(std::vector<SubState>& subs, std::string_view name);

/// At exit: takes the session out, ends its task and waits for it (at most 2.5 s), so that
/// nothing of the session runs or sends events once it returns. The logout belongs to stopping
/// the session and is not done here.
boost::asio::awaitable<void> stop_on_exit(RthLiveState& st);

webview::Json rth_creds_status(webview::AppHandle& app);
webview::Json rth_creds_clear(webview::AppHandle& app);

// Dispatcher adapters: (application, call arguments, window label).
boost::asio::awaitable<Json> cmd_rth_live_start(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_subscribe(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_release(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_status(webview::AppHandle& app, Json args, std::string window);

}  // namespace rithmic_live
