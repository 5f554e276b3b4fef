#pragma once
// Rithmic history: the history-plant connection a live session opens when its first history
// request needs it, the pacing lane that runs those requests one at a time, and the tick and
// bar replays built on them.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rithmic_live/state.hpp"

namespace rithmic_live {

using steady_time = std::chrono::steady_clock::time_point;

/// Whole seconds since 1970-01-01 UTC.
struct HistoryWindow {
  std::int32_t start = 0, end = 0;
};

/// [startMs, endMs) as whole seconds, the end rounded up; or the failure text.
std::variant<HistoryWindow, std::string> window_secs(std::int64_t start_ms, std::int64_t end_ms);

/// A copy of the running session's login and its history side.
boost::asio::awaitable<std::pair<Creds, std::shared_ptr<HistoryState>>> history_of(RthLiveState& st);

/// One history request's hold on the lane. Letting go records the instant, on every way out,
/// the request being abandoned included.
class LaneTurn {
 public:
  using Access = runtime::Locked<std::optional<steady_time>>::Access;
  LaneTurn(Access a, std::function<steady_time()> clock) : access_(std::move(a)), clock_(std::move(clock)) {}
  LaneTurn(LaneTurn&& o) noexcept : access_(std::move(o.access_)), clock_(std::move(o.clock_)), held_(o.held_) {
    o.held_ = false;
  }
  LaneTurn& operator=(LaneTurn&&) = delete;
  ~LaneTurn() { release(); }
  /// When the previous request let go of the lane.
  std::optional<steady_time> last() const { return *access_; }
  void release() {
    if (!std::exchange(held_, false)) return;
    *access_ = clock_();
    access_.unlock();
  }

 private:
  Access access_;
  std::function<steady_time()> clock_;
  bool held_ = true;
};

/// How long a request that takes the lane at `now` waits: the rest of `gap` after the last release.
std::chrono::steady_clock::duration lane_wait(std::optional<steady_time> last, steady_time now,
                                              std::chrono::milliseconds gap);
/// Takes the lane (first come, first served) and waits out the gap after the previous request.
boost::asio::awaitable<LaneTurn> take_lane(runtime::Locked<std::optional<steady_time>>& lane,
                                           std::chrono::milliseconds gap, std::function<steady_time()> clock);

struct HistorySettings {
  Timing timing;
  std::string extra_ca_file;
};

/// The handle of the logged-in history connection (the held one, unchecked), or the failure text.
boost::asio::awaitable<std::variant<rprotocol::Handle, std::string>> ensure_history(const Creds& creds,
                                                                                    HistoryState& hist,
                                                                                    const HistorySettings& s);

/// How a replay under a time limit ended: its answers, a client error, or the limit (none).
using ReplayOutcome = std::optional<std::variant<std::vector<rprotocol::ReplayAnswer>, rprotocol::Error>>;
/// The answers, or the failure text; a transient error drops the history connection.
boost::asio::awaitable<std::variant<std::vector<rprotocol::ReplayAnswer>, std::string>> replay_result(
    ReplayOutcome outcome, HistoryState& hist);

/// Keeps the first error the answers carry.
void note_first_error(std::optional<std::string>& first, const rprotocol::ReplayAnswer& a);

struct RthBar {
  std::int64_t time = 0;
  double open = 0, high = 0, low = 0, close = 0;
  std::uint64_t volume = 0, bidVolume = 0, askVolume = 0;
};
Json to_json(const RthBar& b);

std::optional<RthBar> bar_of(const rprotocol::ReplayAnswer& a);
std::optional<RthTrade> tick_of(const rprotocol::ReplayAnswer& a);
/// The records of a replay's answers sorted by time (stable), or "Rithmic: {}" when none was
/// made and an answer carried an error.
std::variant<std::vector<RthBar>, std::string> bars_of(const std::vector<rprotocol::ReplayAnswer>& answers);
std::variant<std::vector<RthTrade>, std::string> ticks_of(const std::vector<rprotocol::ReplayAnswer>& answers);

boost::asio::awaitable<Json> rth_load_ticks(RthLiveState& st, std::string symbol, std::string exchange,
                                            std::int64_t start_ms, std::int64_t end_ms);
boost::asio::awaitable<Json> rth_load_time_bars(RthLiveState& st, std::string symbol, std::string exchange,
                                                std::int64_t start_ms, std::int64_t end_ms);

}  // namespace rithmic_live
