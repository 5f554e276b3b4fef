/*
 * Connects page calls to the connector: each adapter reads its arguments by name from the JSON,
 * fetches the ChartFeedState held by the application, and awaits the matching ib_* body, whose
 * JSON becomes the reply. The adapters keep no state of their own. Commands that take or end a
 * hold pass the window label on as the owner; the others ignore it.
 */
#include "chart_feed/commands.hpp"

namespace chart_feed {

namespace asio = boost::asio;

namespace {
// No default is supplied, so the page has to send every argument an adapter names.
std::string text(const Json& a, const char* k) {
  return a.at(k).get<std::string>();
}
}  // namespace

// `a` is taken by value and so lives in the coroutine's frame, while `app` is a reference and must
// outlive the call. Arguments are converted before the body starts, so a conversion that throws
// leaves the connection untouched.
asio::awaitable<Json> cmd_ib_direct_connect(webview::AppHandle& app, Json a, std::string) {
  co_return co_await ib_direct_connect(app.state<ChartFeedState>(), text(a, "host"), a.at("port").get<std::uint16_t>(),
                                       a.at("clientId").get<std::int32_t>());
}

asio::awaitable<Json> cmd_ib_direct_status(webview::AppHandle& app, Json, std::string) {
  co_return co_await ib_direct_status(app.state<ChartFeedState>());
}

asio::awaitable<Json> cmd_ib_direct_disconnect(webview::AppHandle& app, Json, std::string) {
  co_return co_await ib_direct_disconnect(app.state<ChartFeedState>());
}

// The application goes along as a pointer because a feed created here sends its events through it.
asio::awaitable<Json> cmd_ib_bars(webview::AppHandle& app, Json a, std::string window) {
  co_return co_await ib_bars(&app, app.state<ChartFeedState>(), text(a, "symbol"), text(a, "exchange"),
                             text(a, "contractMonth"), a.at("days").get<std::int64_t>(),
                             a.at("sinceMs").get<std::int64_t>(), std::move(window));
}

// No exchange is read: a hold is named by symbol and contract month alone.
asio::awaitable<Json> cmd_ib_release(webview::AppHandle& app, Json a, std::string window) {
  co_return co_await ib_release(app.state<ChartFeedState>(), text(a, "symbol"), text(a, "contractMonth"),
                                std::move(window));
}

asio::awaitable<Json> cmd_ib_ticks(webview::AppHandle& app, Json a, std::string window) {
  co_return co_await ib_ticks(&app, app.state<ChartFeedState>(), text(a, "symbol"), text(a, "exchange"),
                              text(a, "contractMonth"), std::move(window));
}

asio::awaitable<Json> cmd_ib_bars_range(webview::AppHandle& app, Json a, std::string) {
  co_return co_await ib_bars_range(app.state<ChartFeedState>(), text(a, "symbol"), text(a, "exchange"),
                                   text(a, "contractMonth"), a.at("days").get<std::int64_t>(),
                                   a.at("endMs").get<std::int64_t>());
}

asio::awaitable<Json> cmd_ib_bars_daily(webview::AppHandle& app, Json a, std::string) {
  co_return co_await ib_bars_daily(app.state<ChartFeedState>(), text(a, "symbol"), text(a, "exchange"),
                                   text(a, "contractMonth"), a.at("years").get<std::int32_t>(),
                                   a.at("endMs").get<std::int64_t>());
}

// A continuous future has no contract month, so symbol and exchange are enough.
asio::awaitable<Json> cmd_ib_bars_contfut(webview::AppHandle& app, Json a, std::string) {
  co_return co_await ib_bars_contfut(app.state<ChartFeedState>(), text(a, "symbol"), text(a, "exchange"));
}

}  // namespace chart_feed
