#pragma once
// The Rithmic connector's shared state: at most one live ticker-plant session for every window,
// the block its task and the commands share, and the records the page receives.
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
#include <vector>

#include "rithmic_live/creds.hpp"
#include "rprotocol/client.hpp"
#include "runtime/async.hpp"
#include "webview/app_handle.hpp"

namespace rithmic_live {

using Json = webview::Json;
using std::chrono::milliseconds;

struct RthTrade {
  std::int64_t tMs = 0;
  double price = 0;
  std::uint32_t size = 0;
  std::int8_t s = 0;
};
Json to_json(const RthTrade& t);

struct SubState {
  std::string symbol;
  std::string exchange;
  std::string storeKey;
  std::vector<RthTrade> buffer;
  std::optional<std::string> owner;
  std::optional<std::string> rejected;
  std::uint64_t generation = 0;
  std::uint64_t trades = 0;
  std::int64_t lastTradeMs = 0;
  bool subscribed = false;
};

struct SessionStatus {
  std::string systemName;
  std::optional<std::string> fcmId, ibId, lastError;
  std::int64_t lastMsgMs = 0;
  std::uint64_t batches = 0, unrouted = 0, lagged = 0;
  std::uint32_t reconnects = 0;
  bool running = false, connected = false, loggedIn = false, forcedLogout = false;
  std::optional<bool> loginSaved;
};

struct Shared {
  std::mutex status_mu;
  SessionStatus status;
  std::mutex ticker_mu;
  std::optional<rprotocol::Handle> ticker;
  std::mutex subs_mu;
  std::vector<SubState> subs;
  std::atomic<bool> pending{false};
  /// Held across a whole flush, so that batches of one entry leave in order.
  std::mutex flush_mu;
  std::atomic<bool> stop{false};

  template <class F>
  void with_status(F&& f) {
    std::lock_guard lock(status_mu);
    f(status);
  }
  void set_ticker(std::optional<rprotocol::Handle> h) {
    std::lock_guard lock(ticker_mu);
    ticker = std::move(h);
  }
  std::optional<rprotocol::Handle> ticker_handle() {
    std::lock_guard lock(ticker_mu);
    return ticker;
  }
};

/// An open history-plant connection and its request handle.
struct HistoryPlant {
  std::unique_ptr<rprotocol::Connection> connection;
  rprotocol::Handle handle;
};

/// A session's history side: the pacing lane (when the previous history request let go of it)
/// and the history-plant connection, opened by the first request that needs it.
struct HistoryState {
  explicit HistoryState(boost::asio::any_io_executor ex) : lane(ex), plant(ex) {}
  runtime::Locked<std::optional<std::chrono::steady_clock::time_point>> lane;
  runtime::Locked<std::optional<HistoryPlant>> plant;
};

struct LiveSession {
  Creds creds;
  runtime::TaskHandle task;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<HistoryState> history;
};

/// Every time limit of the connector; tests shrink them.
struct Timing {
  milliseconds backoff_first{1000};
  milliseconds backoff_cap{30000};
  milliseconds receive_wait{250};
  milliseconds emit_every{250};
  milliseconds connect{20000};
  milliseconds login{20000};
  milliseconds subscribe{20000};
  milliseconds logout{3000};
  // History requests.
  milliseconds lane_gap{250};
  milliseconds history_connect{20000};
  milliseconds history_login{20000};
  milliseconds tick_replay{180000};
  milliseconds bar_replay{90000};
  // The front-month check and the system list.
  milliseconds front_month{20000};
  milliseconds systems_connect{20000};
  milliseconds systems_answer{20000};
  // Stopping: the history logout's budget and how much longer the session task is waited for;
  // at exit a smaller budget under an overall limit.
  milliseconds stop_budget{3000};
  milliseconds stop_grace{500};
  milliseconds exit_budget{900};
  milliseconds exit_limit{2500};
};

struct RthLiveState {
  explicit RthLiveState(Timing t = {}, boost::asio::any_io_executor ex = boost::asio::system_executor());

  runtime::Locked<std::optional<LiveSession>> session;
  /// Where the state's own locks live (the history slots of its sessions share it).
  boost::asio::any_io_executor executor;
  Timing timing;
  /// The monotonic clock of the pacing lane.
  std::function<std::chrono::steady_clock::time_point()> mono = [] { return std::chrono::steady_clock::now(); };
  std::function<std::int64_t()> wall_ms;  // UTC epoch ms
  /// A certificate authority trusted beside the system's, for tests against a local gateway
  /// (BX_RITHMIC_TEST_CA); empty in normal use.
  std::string extra_ca_file;
  /// The built-in test gateway (from the app's configuration) unless set.
  std::string test_gateway;
  /// Where the session task runs: the app's runtime unless set.
  std::optional<boost::asio::any_io_executor> task_executor;
  /// The saved login's operations: the app's folder and the Secret Service unless set.
  std::function<std::optional<rithmic_creds::StoredLogin>(webview::AppHandle&)> load;
  std::function<std::optional<std::string>(webview::AppHandle&, const rithmic_creds::StoredLogin&)> save;
  std::function<std::optional<std::string>(webview::AppHandle&)> clear;
};

std::int64_t wall_now_ms();

// --- operations on the shared block -------------------------------------------------------------

Json snapshot(Shared& sh, const runtime::TaskHandle& task);
/// The record of no session at all.
Json empty_status();
void note_error(Shared& sh, std::string text);
/// Finds the entry a trade belongs to; call with the subscription list locked.
std::optional<std::size_t> route_index(const std::vector<SubState>& subs, std::string_view symbol,
                                       std::optional<std::string_view> exchange);
/// Emits every buffered trade, one "bx-rth-trades" event per entry.
void flush_all(webview::AppHandle& app, Shared& sh);

/// Trims Unicode white space from both ends and upper-cases the rest.
std::string clean_text(std::string_view s);

}  // namespace rithmic_live
