#pragma once
// Turns the last-price and last-size ticks of a market-data stream into trades: a size tick
// that merely repeats the size of the price-and-size tick just before it is dropped.
#include <cstdint>
#include <optional>
#include <utility>

#include "tws/types.hpp"

namespace chart_feed {

struct Trade {
  double price;
  double size;
  bool operator==(const Trade&) const = default;
};

struct TradeFilter {
  std::optional<double> last_price;
  std::optional<std::pair<double, std::int64_t>> last_pair;  // size, receipt time ms
  bool delayed = false;

  /// Echo window of a size tick after its price-and-size tick, inclusive.
  static constexpr std::int64_t kEchoMs = 150;

  std::optional<Trade> push(const tws::PriceTick& t, std::int64_t at);
  std::optional<Trade> push(const tws::SizeTick& t, std::int64_t at);
  std::optional<Trade> push(const tws::PriceSizeTick& t, std::int64_t at);
  /// Any inbox item: ticks go to the overloads above, everything else gives nothing.
  std::optional<Trade> push(const tws::Item& item, std::int64_t at);
};

}  // namespace chart_feed
