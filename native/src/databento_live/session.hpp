#pragma once
// The one long-lived task of a Databento live session: a gateway session on the trades schema
// for every entry of the list, trades routed into the entries' buffers and sent on in batches,
// and a new gateway session after a failure (with a back-off) or at once when the list asks.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "databento_live/state.hpp"
#include "dbn/live_client.hpp"

namespace databento_live {

/// A connected and authenticated client, or dbn::Error.
boost::asio::awaitable<std::unique_ptr<dbn::LiveClient>> build_client(const std::string& key,
                                                                      const std::string& dataset,
                                                                      std::uint64_t heartbeat_s,
                                                                      const Settings& settings);

/// What goes on the control line for an entry's start time at `now_ms`: nothing for live data
/// only (also for a time past what the line can carry), 0 for one older than the gateway's 24 h
/// of replay (all the replay there is), else the time itself.
std::optional<std::uint64_t> start_to_send(std::optional<__int128> start, std::int64_t now_ms);

/// Subscribes one symbol; answers whether a start time was sent. Throws dbn::Error.
boost::asio::awaitable<bool> subscribe_one(dbn::LiveClient& client, const std::string& symbol,
                                           std::optional<__int128> start, std::int64_t now_ms);

boost::asio::awaitable<void> run_live(webview::AppHandle* app, std::string key, std::string dataset,
                                      std::shared_ptr<Shared> shared, std::uint64_t heartbeat_s, Settings settings);

/// `text` with every occurrence of the key (as given and trimmed) blotted out.
std::string without_key(std::string text, const std::string& key);

}  // namespace databento_live
