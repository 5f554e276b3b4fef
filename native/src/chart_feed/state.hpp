#pragma once
// The Interactive Brokers connector's shared state: the one TWS client all windows use, the lock
// that serialises connection attempts, and the registries of running bar feeds and tick streams.
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/system_executor.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chart_feed/async.hpp"
#include "chart_feed/bars.hpp"
#include "chart_feed/contract.hpp"
#include "tws/client.hpp"

namespace webview {
class AppHandle;
}

namespace chart_feed {

using Json = webview::Json;
using std::chrono::milliseconds;

inline constexpr std::string_view kNotConnected = "Not connected to IB Gateway. Connect first, then try again.";
inline constexpr std::string_view kHistoryTimedOut = "IB history request timed out.";

/// Every time limit of the connector; tests shrink them.
struct Timing {
  milliseconds probe{3000};
  milliseconds handshake{30000};
  milliseconds first_item{600000};
  milliseconds quiet{60000};
  milliseconds restart_after{30000};
  milliseconds contfut{60000};
  milliseconds depth_step{60000};       // each request of the history-depth probe
  milliseconds doctor_tcp{1500};        // the doctor's TCP knock, name lookup included
  milliseconds doctor_handshake{4000};  // the doctor's API handshake
  milliseconds doctor_bars{8000};       // the doctor's bar check
  milliseconds history{60000};          // a dated history request (range, daily)
};

struct FeedEntry {
  std::shared_ptr<Locked<FeedCache>> cache;
  TaskHandle task;
};

using ClientPtr = std::shared_ptr<tws::Client>;
using TickRegistry = Locked<std::map<std::string, TaskHandle>>;

/// What a contract's tick stream was started with, to start it again on a new connection.
struct TickRecipe {
  webview::AppHandle* app = nullptr;
  std::string symbol, exchange;
  ContractMonth month{};
};

/// The windows that hold a contract's streams. The streams end when the last of them lets go.
struct Holds {
  std::set<std::string> owners;
  std::optional<TickRecipe> ticks;  // present once a holder asked for ticks
};

struct ChartFeedState {
  explicit ChartFeedState(Timing t = {}, std::function<std::int64_t()> wall = nullptr,
                          boost::asio::any_io_executor ex = boost::asio::system_executor());

  Locked<ClientPtr> client;
  AsyncMutex connect_lock;
  std::atomic<std::uint64_t> generation{0};
  Locked<std::map<std::string, Holds>> holds;  // locked before the bar and tick registries
  Locked<std::map<std::string, FeedEntry>> bars;
  std::shared_ptr<TickRegistry> ticks;

  Timing timing;
  std::function<std::int64_t()> wall_ms;  // UTC epoch ms
  boost::asio::any_io_executor lock_executor;
};

struct DirectStatus {
  bool connected = false;
  std::optional<std::int32_t> server_version;
  std::optional<std::string> connection_time;
  std::vector<std::string> feeds;
  std::vector<std::string> tickers;
};
Json to_json(const DirectStatus& s);
DirectStatus status_of(const tws::Client& c);

/// The shared client, or null; the slot is held only for the copy.
boost::asio::awaitable<ClientPtr> take_client(ChartFeedState& st);

}  // namespace chart_feed
