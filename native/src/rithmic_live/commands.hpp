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

/// Takes the session out, tells its task to log out and end, logs the history connection out
/// within `budget`, waits for the task at most `budget` and a little more, then ends it.
boost::asio::awaitable<void> stop_session(RthLiveState& st, milliseconds budget);
boost::asio::awaitable<Json> rth_live_stop(RthLiveState& st);
/// At exit: the stop with the exit's smaller budget, abandoned when the overall limit passes.
boost::asio::awaitable<void> stop_on_exit(RthLiveState& st);

/// Asks the logged-in ticker plant for the front-month contract of a root symbol.
boost::asio::awaitable<Json> rth_front_month(RthLiveState& st, std::string symbol, std::string exchange);
/// Asks a gateway for its systems without logging in; `gateway` is the configured test gateway
/// used when `url` is blank.
boost::asio::awaitable<Json> rth_list_systems(RthLiveState& st, std::optional<std::string> url, std::string gateway);

webview::Json rth_creds_status(webview::AppHandle& app);
webview::Json rth_creds_clear(webview::AppHandle& app);

// Dispatcher adapters: (application, call arguments, window label).
boost::asio::awaitable<Json> cmd_rth_live_start(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_subscribe(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_release(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_status(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_live_stop(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_front_month(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_list_systems(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_load_ticks(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_rth_load_time_bars(webview::AppHandle& app, Json args, std::string window);

}  // namespace rithmic_live
