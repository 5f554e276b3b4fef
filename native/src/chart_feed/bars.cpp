#include "chart_feed/bars.hpp"

#include <cmath>

namespace chart_feed {
namespace {

double clean_volume(double v) {
  return v > 0 ? v : 0.0;
}  // NaN compares false

}  // namespace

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

std::optional<ChartBar> to_chart_bar(const tws::Bar& bar) {
  if (bar.time.date_only || bar.time.seconds <= 0) return std::nullopt;
  return ChartBar{bar.time.seconds * 1000, bar.open, bar.high, bar.low, bar.close, clean_volume(bar.volume)};
}

std::optional<ChartBar> to_chart_bar_daily(const tws::Bar& bar) {
  std::int64_t secs;
  if (bar.time.date_only) {
    if (bar.time.days < 0) return std::nullopt;
    secs = std::int64_t(bar.time.days) * 86400 + 43200;
  } else {
    if (bar.time.seconds <= 0) return std::nullopt;
    secs = bar.time.seconds;
  }
  return ChartBar{secs * 1000, bar.open, bar.high, bar.low, bar.close, clean_volume(bar.volume)};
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
  r.count = bars.size();
  if (since <= 0) {
    r.bars = bars;
  } else {
    for (const auto& b : bars)
      if (b.time >= since) r.bars.push_back(b);
  }
  return r;
}

}  // namespace chart_feed
