/*
 * Turns TWS bars into the bars the page charts, keeps those of one feed and writes them as JSON.
 * Both conversions settle a bar's start second and hand it to screened(), which tidies the volume
 * and applies plausible(). FeedCache::upsert then files a bar by its start second, and
 * FeedCache::response copies the cache into a BarsResponse for to_json.
 */
#include "chart_feed/bars.hpp"

#include <cmath>

#include "chart_feed/contract.hpp"

namespace chart_feed {
namespace {

// NaN already fails `v > 0`; the isfinite test is there for positive infinity.
double clean_volume(double v) {
  return v > 0 && std::isfinite(v) ? v : 0.0;
}

// Seconds checked before they are turned into milliseconds, so the product cannot overflow.
std::optional<ChartBar> screened(std::int64_t secs, const tws::Bar& bar, std::uint64_t* dropped) {
  if (secs <= kMaxSeconds) {
    ChartBar b{secs * 1000, bar.open, bar.high, bar.low, bar.close, clean_volume(bar.volume)};
    if (plausible(b)) return b;
  }
  // Reached by a start that is too late and by a bar plausible() refuses. Bars the callers turn
  // away earlier are not counted.
  if (dropped) ++*dropped;
  return std::nullopt;
}

}  // namespace

bool plausible(const ChartBar& b) {
  return std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) && std::isfinite(b.close) &&
         b.high >= b.low && b.time > 0 && b.time <= kMaxSeconds * 1000;
}

Json to_json(const ChartBar& b) {
  Json j = Json::object();
  j["time"] = b.time;
  j["open"] = b.open;
  j["high"] = b.high;
  j["low"] = b.low;
  j["close"] = b.close;
  j["volume"] = b.volume;
  return j;
}

Json to_json(const std::vector<ChartBar>& bars) {
  Json a = Json::array();
  for (const auto& b : bars) a.push_back(to_json(b));
  return a;
}

std::optional<ChartBar> to_chart_bar(const tws::Bar& bar, std::uint64_t* dropped) {
  if (bar.time.date_only || bar.time.seconds <= 0) return std::nullopt;
  return screened(bar.time.seconds, bar, dropped);
}

std::optional<ChartBar> to_chart_bar_daily(const tws::Bar& bar, std::uint64_t* dropped) {
  std::int64_t secs;
  if (bar.time.date_only) {
    if (bar.time.days < 0) return std::nullopt;
    // Widened to 64 bits before the product. Day 0 gives 43200 and day 1 gives 129600, so even
    // 1970-01-01 has the positive start plausible() asks for.
    secs = std::int64_t(bar.time.days) * 86400 + 43200;
  } else {
    if (bar.time.seconds <= 0) return std::nullopt;
    secs = bar.time.seconds;
  }
  return screened(secs, bar, dropped);
}

const char* status_text(FeedStatus s) {
  switch (s) {
    case FeedStatus::Loading: return "loading";
    case FeedStatus::Live: return "live";
    case FeedStatus::Error: return "error";
  }
  return "error";
}

Json to_json(const BarsResponse& r) {
  Json j = Json::object();
  j["contract"] = r.contract;
  j["status"] = status_text(r.status);
  if (r.error) j["error"] = *r.error;
  j["count"] = r.count;
  j["bars"] = to_json(r.bars);
  if (r.dropped > 0) j["dropped"] = r.dropped;
  return j;
}

BarsResponse transient_error(const std::string& key, const std::string& message) {
  BarsResponse r;
  r.contract = key;
  r.status = FeedStatus::Error;
  r.error = message;
  return r;
}

void FeedCache::upsert(const ChartBar& bar) {
  // Milliseconds to the second that identifies the bar: 1700000000000 becomes 1700000000. The
  // position offered is the current size, which is where push_back puts a new bar; a known second
  // keeps its old position and is overwritten there. Removing or reordering `bars` without
  // rebuilding `index` would break this.
  std::int64_t key = bar.time / 1000;
  auto [it, fresh] = index.try_emplace(key, bars.size());
  if (fresh)
    bars.push_back(bar);
  else
    bars[it->second] = bar;
}

BarsResponse FeedCache::response(const std::string& key, std::int64_t since) const {
  BarsResponse r;
  r.contract = key;
  r.status = status;
  r.error = error;
  // Counts the whole cache, not the reply: with 500 bars cached and 2 at or after `since`, count
  // is 500 and bars holds 2.
  r.count = bars.size();
  r.dropped = dropped;
  if (since <= 0) {
    r.bars = bars;
  } else {
    // Bars lie in order of first arrival, so each is tested. The bar starting exactly at `since`
    // is sent again, which lets the page pick up its newer values.
    for (const auto& b : bars)
      if (b.time >= since) r.bars.push_back(b);
  }
  return r;
}

}  // namespace chart_feed
