#pragma once
// Bars as the page reads them, the conversions from TWS bars, and the cache of one streaming feed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tws/types.hpp"
#include "webview/json.hpp"

namespace chart_feed {

using Json = webview::Json;

struct ChartBar {
  std::int64_t time;  // bar start, UTC epoch ms
  double open, high, low, close, volume;
  bool operator==(const ChartBar&) const = default;
};

Json to_json(const ChartBar& b);
Json to_json(const std::vector<ChartBar>& bars);

/// Whether a bar can be charted: finite prices, a high not below its low, and a start the page
/// can date (after the epoch, before the year 10000). Volume is not screened (see to_chart_bar).
bool plausible(const ChartBar& bar);

/// An intraday bar: nothing for a date alone or a start at or before the epoch. A bar that is not
/// plausible gives nothing too and adds 1 to `*dropped` when given.
std::optional<ChartBar> to_chart_bar(const tws::Bar& bar, std::uint64_t* dropped = nullptr);
/// A daily bar: a date alone counts from 12:00 UTC of that day; nothing before 1970. Screened
/// like to_chart_bar.
std::optional<ChartBar> to_chart_bar_daily(const tws::Bar& bar, std::uint64_t* dropped = nullptr);

enum class FeedStatus { Loading, Live, Error };
const char* status_text(FeedStatus s);

struct BarsResponse {
  std::string contract;
  FeedStatus status = FeedStatus::Loading;
  std::optional<std::string> error;
  std::uint64_t count = 0;
  std::vector<ChartBar> bars;
  std::uint64_t dropped = 0;  // bars the feed left out as implausible; written only when some were
};
Json to_json(const BarsResponse& r);

BarsResponse transient_error(const std::string& key, const std::string& message);

struct FeedCache {
  std::optional<std::string> error;
  std::vector<ChartBar> bars;
  std::unordered_map<std::int64_t, std::size_t> index;  // start second -> position in bars
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  FeedStatus status = FeedStatus::Loading;
  std::uint64_t dropped = 0;  // bars left out as implausible

  void upsert(const ChartBar& bar);
  BarsResponse response(const std::string& key, std::int64_t since_ms) const;
};

}  // namespace chart_feed
