#pragma once
// The Databento live commands the page calls, the release the shell calls when a window goes,
// and the stop at exit. Each body takes the connector state and its decoded arguments; the cmd_*
// adapters read a page call's arguments and are what the dispatcher table names.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "databento_live/state.hpp"

namespace databento_live {

struct StartArgs {
  std::string key;
  std::string dataset;
  std::string symbol;
  std::string store_key;
  std::uint64_t generation = 0;
  std::optional<std::int64_t> replay_start_ms;
  std::optional<std::uint64_t> heartbeat_secs;
  std::optional<std::string> owner;
};

boost::asio::awaitable<Json> db_live_start(webview::AppHandle* app, DbLiveState& st, StartArgs args);
boost::asio::awaitable<Json> db_live_subscribe(DbLiveState& st, std::string symbol, std::string store_key,
                                               std::uint64_t generation, std::optional<std::int64_t> replay_start_ms);
boost::asio::awaitable<Json> db_live_release(DbLiveState& st, std::string owner);
boost::asio::awaitable<Json> db_live_stop(DbLiveState& st);
boost::asio::awaitable<Json> db_live_status(DbLiveState& st);

/// Takes `name` off every subscription it owns (the name itself, or the name, "/" and more).
boost::asio::awaitable<std::uint64_t> release_owner(DbLiveState& st, std::string name);
std::uint64_t release_subs(std::vector<SubState>& subs, const std::string& name);

/// At exit: ends the session, then waits (at most `limit`) until its task has ended, so that no
/// trades reach the windows once it returns.
boost::asio::awaitable<void> db_stop_on_exit(DbLiveState& st,
                                             std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

/// The heartbeat a session asks for: 10 s by default, else clamped to 5..1800 s.
std::uint64_t heartbeat_of(std::optional<std::uint64_t> asked);
/// A replay start in ms as ns, or the failure text.
__int128 replay_start_ns(std::int64_t ms);

// Dispatcher adapters: (application, call arguments, window label).
boost::asio::awaitable<Json> cmd_db_live_start(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_db_live_subscribe(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_db_live_release(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_db_live_stop(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_db_live_status(webview::AppHandle& app, Json args, std::string window);

}  // namespace databento_live
