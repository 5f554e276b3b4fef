/*
 * Runs the live bar feeds and tick streams, one of each at most per contract key, and ties their
 * life to the windows that hold them. ib_bars answers from a cache that a background task fills,
 * while ib_ticks starts a stream that sends trades straight out as events. Both record the caller
 * as an owner in the holds registry, and when the last owner lets go, the streams of that key are
 * aborted. A recipe kept with the hold lets resume_ticks start the ticks again on another client.
 * Code that needs the holds lock together with a stream registry takes holds first; keep that
 * order, or two tasks can deadlock.
 */
#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <stdexcept>

#include "chart_feed/commands.hpp"
#include "chart_feed/contract.hpp"
#include "chart_feed/ticks.hpp"

namespace chart_feed {

namespace asio = boost::asio;

namespace {

struct EventTarget {
  webview::AppHandle* app;
  std::string key;
};

using CachePtr = std::shared_ptr<Locked<FeedCache>>;

// Marks the feed as failed but leaves its registry entry in place. ib_bars finds the error there
// and decides when to start a new feed.
asio::awaitable<void> fail_feed(const CachePtr& cache, std::string text) {
  auto c = co_await cache->lock();
  c->status = FeedStatus::Error;
  c->error = std::move(text);
}

// Fills the cache until the stream fails, closes or goes silent, and each of these leaves the
// status at Error. Without that status ib_bars would go on serving the old cache and would not
// replace the feed. The task outlives the call that spawned it, so everything is taken by value.
asio::awaitable<void> run_bar_stream(std::optional<EventTarget> target, ClientPtr client, std::string symbol,
                                     std::string exchange, ContractMonth month, std::int64_t days, CachePtr cache,
                                     Timing timing) {
  tws::HistoryRequest req;
  req.contract = build_contract(symbol, exchange, month.year, month.month);
  req.duration = std::to_string(days) + " D";
  req.bar_size = "1 min";
  req.what_to_show = "TRADES";
  req.regular_hours_only = false;
  req.keep_up_to_date = true;
  std::unique_ptr<tws::Subscription> sub;
  // Carries the error text out of the handler, because C++ does not allow co_await inside a catch
  // block.
  std::string why;
  try {
    sub = client->historical_data(req);
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!sub) {
    co_await fail_feed(cache, why);
    co_return;
  }
  bool any = false;
  // The first item has its own allowance; after each real item the deadline moves to timing.quiet
  // from that moment.
  auto deadline = std::chrono::steady_clock::now() + timing.first_item;
  for (;;) {
    // Recomputed from the fixed deadline on each pass, so notices cannot stretch the wait: with 60
    // s allowed, a notice after 50 s leaves 10 s. A deadline already past gives zero, not a
    // negative wait.
    auto left = std::max(std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()),
                         milliseconds(0));
    auto got = co_await with_timeout(sub->next(), left);
    if (!got) {
      co_await fail_feed(cache, any ? "Bar stream went quiet; resubscribing."
                                    : "IB did not answer the history request in 10 minutes; asking again.");
      co_return;
    }
    tws::Item item = std::move(*got);
    // A notice under the request's id answers nothing: the wait it came in goes on.
    if (std::holds_alternative<tws::OtherTick>(item)) continue;
    any = true;
    deadline = std::chrono::steady_clock::now() + timing.quiet;
    // Backfill is stored without touching the status, which turns Live only at HistoryEnd or with
    // the first updates.
    if (auto* batch = std::get_if<tws::HistoryBatch>(&item)) {
      auto c = co_await cache->lock();
      for (const auto& b : batch->bars)
        if (auto cb = to_chart_bar(b, &c->dropped)) c->upsert(*cb);
    } else if (std::holds_alternative<tws::HistoryEnd>(item)) {
      auto c = co_await cache->lock();
      c->status = FeedStatus::Live;
      c->error.reset();
    } else if (auto* ups = std::get_if<tws::BarUpdates>(&item)) {
      // Each bar's newest update since the last take, stored under one hold of the cache.
      std::vector<ChartBar> fresh;
      fresh.reserve(ups->bars.size());
      std::uint64_t dropped = 0;
      for (const auto& b : ups->bars)
        if (auto cb = to_chart_bar(b, &dropped)) fresh.push_back(*cb);
      {
        // Conversion is done before the lock is taken, which keeps the hold short. The lock is
        // released before the events go out, so a window that reacts to one finds the bar already
        // in the cache.
        auto c = co_await cache->lock();
        for (const auto& cb : fresh) c->upsert(cb);
        c->dropped += dropped;
        c->status = FeedStatus::Live;
        c->error.reset();
      }
      if (target) {
        for (const auto& cb : fresh) {
          Json ev = Json::object();
          ev["contract"] = target->key;
          ev["bar"] = to_json(cb);
          target->app->emit_all("bx-bar", ev);
        }
      }
    } else if (auto* f = std::get_if<tws::Failure>(&item)) {
      co_await fail_feed(cache, f->text);
      co_return;
    } else if (std::holds_alternative<tws::Closed>(item)) {
      auto c = co_await cache->lock();
      // An error already recorded says more than the closing that follows it, so it is kept.
      if (c->status != FeedStatus::Error) {
        c->status = FeedStatus::Error;
        c->error = "Bar stream closed.";
      }
      co_return;
    }
  }
}

// The filter and the event sending run as the client's tap, on its reading thread: a trade
// reaches the windows without waiting for this task to be scheduled. The task only waits for
// the stream to end.
struct TickSink {
  webview::AppHandle* app;
  std::string key;
  std::function<std::int64_t()> wall;
  TradeFilter filter;  // used by the one reading thread of the connection only
};

asio::awaitable<void> run_tick_stream(webview::AppHandle* app, ClientPtr client, std::shared_ptr<TickRegistry> ticks,
                                      const void* self, std::string key, std::string symbol, std::string exchange,
                                      ContractMonth month, std::function<std::int64_t()> wall) {
  {
    // The tap holds its own reference to the sink, so the key, clock and filter stay alive for as
    // long as the tap does, even if this task is gone.
    auto sink = std::make_shared<TickSink>(TickSink{app, key, std::move(wall), {}});
    tws::Tap tap = [sink](const tws::Item& item) {
      // Failure and Closed are the only items answered with false; they are the same two that end
      // the waiting loop below.
      if (std::holds_alternative<tws::Failure>(item) || std::holds_alternative<tws::Closed>(item)) return false;
      // Read once, so that the filter and the event work with the same time.
      std::int64_t at = sink->wall();
      if (auto trade = sink->filter.push(item, at))
        sink->app->emit_all("bx-tick", tick_event(sink->key, trade->price, trade->size, at, sink->filter.delayed));
      return true;
    };
    // Declared in the inner block so that the subscription is gone before the task waits for the
    // registry lock.
    std::unique_ptr<tws::Subscription> sub;
    try {
      sub = client->market_data(build_contract(symbol, exchange, month.year, month.month), "", false, false, tap);
    } catch (const std::exception&) {
      sub.reset();
    }
    if (sub) {
      for (;;) {
        tws::Item item = co_await sub->next();
        if (std::holds_alternative<tws::Failure>(item) || std::holds_alternative<tws::Closed>(item)) break;
      }
    }
  }
  // Ended by itself: free the key, unless another stream holds it by now.
  auto reg = co_await ticks->lock();
  auto it = reg->find(key);
  // self serves only as an identity to compare and is not dereferenced.
  if (it != reg->end() && it->second.id() == self) reg->erase(it);
}

}  // namespace

Json tick_event(const std::string& key, double price, double size, std::int64_t at, bool delayed) {
  Json j = Json::object();
  j["contract"] = key;
  j["price"] = price;
  j["size"] = size;
  j["at"] = at;
  j["delayed"] = delayed;
  return j;
}

asio::awaitable<Json> ib_bars(webview::AppHandle* app, ChartFeedState& st, std::string symbol, std::string exchange,
                              std::string contract_month, std::int64_t days, std::int64_t since_ms, std::string owner) {
  std::string key = feed_key(symbol, contract_month);
  std::string sym = clean_upper(symbol);
  // Zero stands for the default of 5 days; other values are forced into 1 to 30, so 45 becomes 30
  // and -3 becomes 1.
  std::int64_t d = days == 0 ? 5 : std::clamp<std::int64_t>(days, 1, 30);
  ClientPtr client = co_await take_client(st);
  if (!client) co_return to_json(transient_error(key, std::string(kNotConnected)));
  // A feed exists only for a month that parsed, so a bad month never holds anything.
  auto parsed = parse_contract_month(trim(contract_month));
  if (auto* why = std::get_if<std::string>(&parsed)) co_return to_json(transient_error(key, *why));
  {
    auto holds = co_await st.holds.lock();
    (*holds)[key].owners.insert(std::move(owner));
  }

  // This lock is kept from the lookup to the emplace. Otherwise two windows asking at once could
  // both miss the key and start two feeds for it.
  auto reg = co_await st.bars.lock();
  auto it = reg->find(key);
  if (it != reg->end()) {
    auto cache = co_await it->second.cache->lock();
    // A failed feed is replaced only once restart_after has passed since it started. Until then
    // callers get the cached reply, so frequent polling does not turn into a burst of requests to
    // IB.
    bool restart = cache->status == FeedStatus::Error &&
                   std::chrono::steady_clock::now() - cache->started >= st.timing.restart_after;
    if (!restart) co_return to_json(cache->response(key, since_ms));
    // The guard refers to a cache that the entry helps keep alive, so it has to let go before the
    // entry is erased.
    cache.unlock();
    it->second.task.abort();
    reg->erase(it);
  }
  auto cache = std::make_shared<Locked<FeedCache>>(st.lock_executor);
  auto ex = co_await asio::this_coro::executor;
  TaskHandle task = TaskHandle::spawn(ex, run_bar_stream(EventTarget{app, key}, client, sym, clean_upper(exchange),
                                                         std::get<ContractMonth>(parsed), d, cache, st.timing));
  reg->emplace(key, FeedEntry{cache, task});
  // A new feed has nothing to show yet, so the reply carries just the key; bars come with later
  // calls.
  BarsResponse r;
  r.contract = key;
  co_return to_json(r);
}

namespace {

// Ends the bar feed and the tick stream of a key; the caller holds the holds registry, so no
// new holder can come between its decision and this.
asio::awaitable<void> end_streams(ChartFeedState& st, const std::string& key) {
  {
    auto reg = co_await st.bars.lock();
    auto it = reg->find(key);
    if (it != reg->end()) {
      it->second.task.abort();
      reg->erase(it);
    }
  }
  {
    auto reg = co_await st.ticks->lock();
    auto it = reg->find(key);
    if (it != reg->end()) {
      it->second.abort();
      reg->erase(it);
    }
  }
}

TaskHandle spawn_tick_stream(const asio::any_io_executor& ex, ChartFeedState& st, ClientPtr client,
                             const std::string& key, const TickRecipe& t) {
  // The id given to the factory is passed on as self, by which the stream later recognises its own
  // registry entry.
  return TaskHandle::spawn_with_id(ex, [&](const void* self) {
    return run_tick_stream(t.app, std::move(client), st.ticks, self, key, t.symbol, t.exchange, t.month, st.wall_ms);
  });
}

}  // namespace

asio::awaitable<Json> ib_release(ChartFeedState& st, std::string symbol, std::string contract_month,
                                 std::string owner) {
  std::string key = feed_key(symbol, contract_month);
  auto holds = co_await st.holds.lock();
  auto it = holds->find(key);
  if (it != holds->end()) {
    // Only a holder lets go, and the streams stay while another window holds them.
    if (it->second.owners.erase(owner) == 0 || !it->second.owners.empty()) co_return nullptr;
    holds->erase(it);
  }
  // Also reached when the key has no hold at all, which clears any stream left under it. The holds
  // lock stays taken until both streams are ended.
  co_await end_streams(st, key);
  co_return nullptr;
}

asio::awaitable<void> ib_release_owner(ChartFeedState& st, std::string owner) {
  auto holds = co_await st.holds.lock();
  std::vector<std::string> ended;
  for (auto it = holds->begin(); it != holds->end();) {
    // A key is collected only if this owner held it and nobody else does. With owners {A, B} on
    // one key and {A} on another, releasing A ends only the second.
    if (it->second.owners.erase(owner) && it->second.owners.empty()) {
      ended.push_back(it->first);
      it = holds->erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& key : ended) co_await end_streams(st, key);
}

asio::awaitable<Json> ib_ticks(webview::AppHandle* app, ChartFeedState& st, std::string symbol, std::string exchange,
                               std::string contract_month, std::string owner) {
  std::string key = feed_key(symbol, contract_month);
  ClientPtr client = co_await take_client(st);
  if (!client) throw std::runtime_error(std::string(kNotConnected));
  auto parsed = parse_contract_month(trim(contract_month));
  if (auto* why = std::get_if<std::string>(&parsed)) throw std::runtime_error(*why);
  TickRecipe recipe{app, clean_upper(symbol), clean_upper(exchange), std::get<ContractMonth>(parsed)};
  {
    auto holds = co_await st.holds.lock();
    Holds& h = (*holds)[key];
    h.owners.insert(std::move(owner));
    // Kept with the hold, not with the stream, so it survives a stream that ends by itself and
    // resume_ticks can use it.
    h.ticks = recipe;
  }
  auto reg = co_await st.ticks->lock();
  if (reg->count(key)) co_return nullptr;
  auto ex = co_await asio::this_coro::executor;
  // The registry lock is still held here. A stream that ends at once must wait for it before
  // cleaning up, so it finds this entry and removes it instead of leaving a dead one behind.
  reg->emplace(key, spawn_tick_stream(ex, st, client, key, recipe));
  co_return nullptr;
}

asio::awaitable<void> resume_ticks(ChartFeedState& st, ClientPtr client) {
  // Recipes are copied out so that the holds lock is released before the tick registry is locked.
  // Keys held only for bars have no recipe and are skipped.
  std::vector<std::pair<std::string, TickRecipe>> wanted;
  {
    auto holds = co_await st.holds.lock();
    for (const auto& [key, h] : *holds)
      if (h.ticks) wanted.emplace_back(key, *h.ticks);
  }
  if (wanted.empty()) co_return;
  auto ex = co_await asio::this_coro::executor;
  auto reg = co_await st.ticks->lock();
  for (const auto& [key, recipe] : wanted) {
    // A stream still listed runs on the connection that went: it is replaced, and its own end
    // leaves the new entry alone.
    auto it = reg->find(key);
    if (it != reg->end()) {
      it->second.abort();
      reg->erase(it);
    }
    reg->emplace(key, spawn_tick_stream(ex, st, client, key, recipe));
  }
}

}  // namespace chart_feed
