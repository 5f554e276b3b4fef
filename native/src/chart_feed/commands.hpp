#pragma once
// The Interactive Brokers commands. Each body takes the connector state and its decoded
// arguments; the cmd_* adapters read the arguments of a page call and are what the dispatcher
// table names.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "chart_feed/state.hpp"
#include "webview/app_handle.hpp"

namespace chart_feed {

boost::asio::awaitable<Json> ib_direct_connect(ChartFeedState& st, std::string host, std::uint16_t port,
                                               std::int32_t client_id);
boost::asio::awaitable<Json> ib_direct_status(ChartFeedState& st);
boost::asio::awaitable<Json> ib_direct_disconnect(ChartFeedState& st);
/// At exit: ends every bar feed and tick stream and drops the connection, then waits (at most
/// `limit`) until their tasks have ended and the connection's reading has stopped, so that
/// nothing of the connector runs or sends events once it returns.
boost::asio::awaitable<void> ib_stop_on_exit(ChartFeedState& st,
                                             std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

/// `app` receives the "bx-bar" events of a feed this call creates. `owner` (the calling
/// window) holds the contract's streams until it releases them.
boost::asio::awaitable<Json> ib_bars(webview::AppHandle* app, ChartFeedState& st, std::string symbol,
                                     std::string exchange, std::string contract_month, std::int64_t days,
                                     std::int64_t since_ms, std::string owner = {});
/// Ends `owner`'s hold on the contract; its bar feed and tick stream end when no owner holds it.
boost::asio::awaitable<Json> ib_release(ChartFeedState& st, std::string symbol, std::string contract_month,
                                        std::string owner = {});
/// Ends every hold of `owner` (a window that went), as `ib_release` does for each.
boost::asio::awaitable<void> ib_release_owner(ChartFeedState& st, std::string owner);
/// `app` receives the "bx-tick" events of a stream this call starts; `owner` holds it as with `ib_bars`.
boost::asio::awaitable<Json> ib_ticks(webview::AppHandle* app, ChartFeedState& st, std::string symbol,
                                      std::string exchange, std::string contract_month, std::string owner = {});
/// On a new connection: starts again, on `client`, the tick stream of every contract a holder
/// asked ticks for (the streams of the connection that went have ended or are ending).
boost::asio::awaitable<void> resume_ticks(ChartFeedState& st, ClientPtr client);

boost::asio::awaitable<Json> ib_bars_range(ChartFeedState& st, std::string symbol, std::string exchange,
                                           std::string contract_month, std::int64_t days, std::int64_t end_ms);
boost::asio::awaitable<Json> ib_bars_daily(ChartFeedState& st, std::string symbol, std::string exchange,
                                           std::string contract_month, std::int32_t years, std::int64_t end_ms);
boost::asio::awaitable<Json> ib_bars_contfut(ChartFeedState& st, std::string symbol, std::string exchange);

// Dispatcher adapters: (application, call arguments, window label).
boost::asio::awaitable<Json> cmd_ib_direct_connect(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_direct_status(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_direct_disconnect(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_bars(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_release(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_ticks(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_bars_range(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_bars_daily(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_bars_contfut(webview::AppHandle& app, Json args, std::string window);

/// The "bx-tick" payload.
Json tick_event(const std::string& key, double price, double size, std::int64_t at, bool delayed);

}  // namespace chart_feed
