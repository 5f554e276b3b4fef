/*
 * Joins price and size ticks through state kept between calls. A price tick stores its price and
 * gives a trade of size 0, a size tick borrows the stored price, and a combined tick stores both
 * its price and its size with the receipt time. Until a usable price has arrived, size ticks give
 * nothing.
 */
#include "chart_feed/ticks.hpp"

#include <cmath>

namespace chart_feed {
namespace {

bool usable(double price) {
  return std::isfinite(price) && price > 0;
}
double clean(double size) {
  return std::isfinite(size) && size > 0 ? size : 0.0;
}
bool price_type(int t) {
  return t == tws::tick::kLast || t == tws::tick::kDelayedLast;
}
bool size_type(int t) {
  return t == tws::tick::kLastSize || t == tws::tick::kDelayedLastSize;
}

}  // namespace

std::optional<Trade> TradeFilter::push(const tws::PriceTick& t, std::int64_t) {
  if (!price_type(t.type)) return std::nullopt;
  if (t.type == tws::tick::kDelayedLast) delayed = true;
  last_pair.reset();
  if (!usable(t.price)) return std::nullopt;
  last_price = t.price;
  return Trade{t.price, 0.0};
}

std::optional<Trade> TradeFilter::push(const tws::SizeTick& t, std::int64_t at) {
  if (!size_type(t.type)) return std::nullopt;
  if (t.type == tws::tick::kDelayedLastSize) delayed = true;
  // The pair is taken out whether or not it matches, so it can swallow one size tick at most.
  // After a pair of size 5 at 1000 ms, a size of 5 at 1150 is dropped, and another at 1160 becomes
  // a trade.
  auto pair = std::exchange(last_pair, std::nullopt);
  double size = clean(t.size);
  if (pair && at - pair->second <= kEchoMs && size == pair->first) return std::nullopt;
  if (!last_price) return std::nullopt;
  return Trade{*last_price, size};
}

std::optional<Trade> TradeFilter::push(const tws::PriceSizeTick& t, std::int64_t at) {
  if (!price_type(t.type)) return std::nullopt;
  if (t.type == tws::tick::kDelayedLast) delayed = true;
  if (!usable(t.price)) return std::nullopt;
  double size = clean(t.size);
  last_price = t.price;
  last_pair = std::make_pair(size, at);
  return Trade{t.price, size};
}

std::optional<Trade> TradeFilter::push(const tws::Item& item, std::int64_t at) {
  if (auto* p = std::get_if<tws::PriceTick>(&item)) return push(*p, at);
  if (auto* s = std::get_if<tws::SizeTick>(&item)) return push(*s, at);
  if (auto* ps = std::get_if<tws::PriceSizeTick>(&item)) return push(*ps, at);
  return std::nullopt;
}

}  // namespace chart_feed
