#pragma once
// The Databento live connector's shared state: the one session slot every window reaches, the
// block a session shares with its task (status record, subscription list, two flags), and how the
// page's status record and the "bx-db-trades" batches are made from it.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/system_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chart_feed/async.hpp"
#include "webview/app_handle.hpp"

namespace databento_live {

using Json = webview::Json;
using chart_feed::Locked;
using chart_feed::TaskHandle;
using std::chrono::milliseconds;

inline constexpr const char* kTradesEvent = "bx-db-trades";

/// The clock and limits of a session. Tests shrink `second`, which scales the back-off, the
/// 250 ms pacing and the silence limit (never what the gateway is asked for).
struct Settings {
  /// "host:port" of the gateway; empty: the dataset's own. The app takes it from
  /// BX_DATABENTO_GATEWAY, for tests and demos against the fake.
  std::string gateway;
  milliseconds connect_limit{10000};
  milliseconds auth_limit{30000};
  milliseconds second{1000};
  std::function<std::int64_t()> wall_ms;  // UTC epoch ms; null: the system clock

  static Settings from_env();
  milliseconds scaled(double seconds) const;
  std::int64_t now_ms() const;
};

struct DbTrade {
  std::int64_t t_ms;
  double price;
  std::uint32_t size;
  std::int8_t s;
};
Json to_json(const DbTrade& t);

struct SubState {
  std::string symbol;
  std::string store_key;
  std::uint64_t generation = 0;
  std::optional<std::string> owner;
  std::optional<__int128> replay_start;  // ns since the epoch
  std::optional<std::uint64_t> last_trade_ts;
  std::vector<DbTrade> buffer;
  std::uint64_t trades = 0;
  std::int64_t last_trade_ms = 0;
  bool subscribed = false;
  bool awaiting_replay = false;
  bool replay_done = false;

  /// Where a subscription of this entry starts: 1 ns after its last trade, else its replay start.
  std::optional<__int128> start_time() const;
  /// What a retarget sets (storeKey, generation, owner, replay start) and clears.
  void retarget(std::string key, std::uint64_t gen, std::optional<std::string> own, std::optional<__int128> start);
};

struct SessionStatus {
  std::string dataset;
  std::optional<std::string> last_error;
  std::int64_t last_msg_ms = 0;
  std::uint64_t batches = 0;
  std::uint64_t unrouted = 0;
  std::uint32_t reconnects = 0;
  bool running = true;
  bool connected = false;
};

/// One entry to subscribe: its position in the list, its symbol and where it starts.
struct SubscribeItem {
  std::size_t position;
  std::string symbol;
  std::optional<__int128> start;
};

struct Shared {
  Shared(std::string dataset, SubState first);

  std::mutex status_mu;
  SessionStatus status;
  std::mutex subs_mu;
  std::vector<SubState> subs;
  std::atomic<bool> pending{false};
  std::atomic<bool> restart{false};

  // Read-outs of the list; each is taken with subs_mu held by the caller.
  std::vector<SubscribeItem> all_entries() const;
  std::vector<SubscribeItem> unsubscribed_entries() const;
  std::vector<std::size_t> awaiting_replay() const;
};

struct LiveSession {
  TaskHandle task;
  std::shared_ptr<Shared> shared;
};

struct DbLiveState {
  explicit DbLiveState(Settings settings = Settings::from_env(),
                       boost::asio::any_io_executor ex = boost::asio::system_executor());
  Locked<std::optional<LiveSession>> slot;
  Settings settings;
};

/// The page's status record of a session (`task` tells whether it still runs).
Json snapshot(Shared& shared, const TaskHandle& task);
/// The record when no session exists.
Json empty_status();
/// Emits every entry's buffered trades, one "bx-db-trades" event per entry.
void flush_all(webview::AppHandle& app, Shared& shared);

}  // namespace databento_live
