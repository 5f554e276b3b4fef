/*
 * Keeps one live trade feed going across successive gateway connections. Session::run() repeats
 * attempt(), which subscribes the listed entries, starts the stream and hands over to stream();
 * that loop routes trades into the entries' buffers and flushes them until finish() turns the
 * ending into an outcome. The list and the status sit in Shared behind two mutexes, which this
 * code takes one at a time and does not hold across a suspension. The pending and restart flags
 * tell the loop that the list has changed. Progress is kept in the entries, not in the connection,
 * so a new connection resumes from each entry's start_time().
 */
#include "databento_live/session.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "chart_feed/contract.hpp"

namespace databento_live {

namespace asio = boost::asio;
using std::chrono::steady_clock;

namespace {

constexpr __int128 kNsPerMs = 1'000'000;
constexpr __int128 kReplayWindowNs = __int128(24) * 3600 * 1000 * kNsPerMs;
// A trade at most this many ms behind the clock counts as live; on_trade() takes it as the end of
// a replay.
constexpr std::int64_t kRecentMs = 5000;

// Restart connects again at once, Retry waits for the back-off first, and Fatal ends the task.
enum class Outcome { Restart, Retry, Fatal };

// Lives in run_live()'s coroutine. Apart from what shared_ points to, its members are used by that
// coroutine alone and need no lock.
class Session {
 public:
  // The silence limit is three heartbeats, so a 10 s heartbeat gives 30 s; a huge heartbeat
  // saturates instead of wrapping to a short limit. silence_ is made from silence_s_, which must
  // therefore stay declared before it.
  Session(webview::AppHandle* app, std::string key, std::string dataset, std::shared_ptr<Shared> shared,
          std::uint64_t heartbeat_s, Settings settings)
      : app_(app),
        key_(std::move(key)),
        dataset_(std::move(dataset)),
        shared_(std::move(shared)),
        heartbeat_s_(heartbeat_s),
        settings_(std::move(settings)),
        silence_s_(heartbeat_s > std::numeric_limits<std::uint64_t>::max() / 3
                       ? std::numeric_limits<std::uint64_t>::max()
                       : heartbeat_s * 3),
        silence_(settings_.scaled(double(silence_s_))),
        pace_(settings_.scaled(0.25)),
        backoff_(settings_.scaled(1)) {}

  // The first attempt and those after a Restart skip the wait. Failures in a row wait 1, 2, 4, 8,
  // 16 and then 30 s each time, and only these delayed attempts count as reconnects.
  asio::awaitable<void> run() {
    bool at_once = true;
    for (;;) {
      if (!at_once) {
        asio::steady_timer timer(co_await asio::this_coro::executor, backoff_);
        co_await timer.async_wait(asio::use_awaitable);
        backoff_ = std::min(backoff_ * 2, settings_.scaled(30));
        std::lock_guard lock(shared_->status_mu);
        ++shared_->status.reconnects;
      }
      Outcome out = co_await attempt();
      if (out == Outcome::Fatal) co_return;
      at_once = out == Outcome::Restart;
    }
  }

 private:
  // Records a failure that came before streaming began. `running` stays true unless the error is
  // fatal, because run() will try again. The key is cut from the text since the status goes to the
  // page.
  void fail(const dbn::Error& e) {
    std::lock_guard lock(shared_->status_mu);
    shared_->status.connected = false;
    shared_->status.last_error = without_key(e.what(), key_);
    if (e.fatal()) shared_->status.running = false;
  }

  // Marks a subscribed entry, unless the list no longer holds its position.
  void mark(std::size_t position, bool start_sent) {
    // The list may have changed while the subscription was being sent, so the position is checked
    // again under the lock.
    std::lock_guard lock(shared_->subs_mu);
    if (position >= shared_->subs.size()) return;
    auto& s = shared_->subs[position];
    s.subscribed = true;
    // With a start time sent, the entry waits for its replay to end; without one there is nothing
    // to replay and it is done at once.
    s.awaiting_replay = start_sent;
    s.replay_done = !start_sent;
  }

  asio::awaitable<Outcome> attempt() {
    std::vector<SubscribeItem> list;
    {
      // The flags are cleared in the same locked step that reads the list, so a change made
      // afterwards raises its flag again and stream() sees it. The entries lose their `subscribed`
      // mark because a new connection carries no subscriptions.
      std::lock_guard lock(shared_->subs_mu);
      shared_->pending.exchange(false);
      shared_->restart.exchange(false);
      for (auto& s : shared_->subs) s.subscribed = false;
      list = shared_->all_entries();
    }
    std::unique_ptr<dbn::LiveClient> client;
    try {
      client = co_await build_client(key_, dataset_, heartbeat_s_, settings_);
      for (const auto& item : list)
        mark(item.position, co_await subscribe_one(*client, item.symbol, item.start, settings_.now_ms()));
      // The authentication limit is used a second time here, for the wait until the stream's
      // metadata has arrived.
      co_await client->start(settings_.auth_limit);
    } catch (const dbn::Error& e) {
      fail(e);
      co_return e.fatal() ? Outcome::Fatal : Outcome::Retry;
    }
    {
      std::lock_guard lock(shared_->status_mu);
      shared_->status.connected = true;
      shared_->status.last_error.reset();
    }
    // The back-off returns to 1 s only once a stream has started, so a gateway that accepts
    // connections but fails earlier is still retried ever more slowly.
    backoff_ = settings_.scaled(1);
    // Instrument ids are learnt afresh from the mapping records of each gateway session.
    instruments_.clear();
    last_flush_ = last_receipt_ = steady_clock::now();
    co_return co_await stream(*client);
  }

  enum class End { Closed, Silence, Restart, Failure };

  // Flushing comes first: start_time() resumes after the last buffered trade, so trades left in a
  // buffer would not be sent by the gateway again. `e` must be set for End::Failure and is not
  // read otherwise.
  Outcome finish(End how, const dbn::Error* e = nullptr) {
    flush_all(*app_, *shared_);
    bool fatal = false;
    {
      std::lock_guard lock(shared_->status_mu);
      auto& st = shared_->status;
      st.connected = false;
      switch (how) {
        case End::Closed:
          // An earlier error, such as the text of a gateway error record, is kept because it may
          // say why the connection closed.
          if (!st.last_error) st.last_error = "The gateway closed the connection.";
          break;
        case End::Silence:
          st.last_error = "Nothing received for " + std::to_string(silence_s_) + "s, not even a heartbeat.";
          break;
        case End::Restart: break;
        case End::Failure:
          st.last_error = without_key(e->what(), key_);
          fatal = e->fatal();
          if (fatal) st.running = false;
          break;
      }
    }
    instruments_.clear();
    if (fatal) return Outcome::Fatal;
    return how == End::Restart ? Outcome::Restart : Outcome::Retry;
  }

  asio::awaitable<Outcome> stream(dbn::LiveClient& client) {
    dbn::Record rec;
    for (;;) {
      // Both flags are looked at before every read, and a read waits about 250 ms for data, so a
      // change of the list is noticed soon even in a quiet market.
      if (shared_->restart.load()) co_return finish(End::Restart);
      if (shared_->pending.load()) {
        std::vector<SubscribeItem> list;
        {
          std::lock_guard lock(shared_->subs_mu);
          shared_->pending.exchange(false);
          list = shared_->unsubscribed_entries();
        }
        // The gateway takes a start time only before the session starts: an entry that must
        // replay needs a new gateway session, in which every entry resumes where it stands.
        for (const auto& item : list)
          if (start_to_send(item.start, settings_.now_ms())) co_return finish(End::Restart);
        // No start time is passed: the loop above has already left for a new session if an entry
        // had one to send.
        try {
          for (const auto& item : list)
            mark(item.position, co_await subscribe_one(client, item.symbol, std::nullopt, settings_.now_ms()));
        } catch (const dbn::Error& e) {
          co_return finish(End::Failure, &e);
        }
      }
      dbn::LiveClient::Next next;
      try {
        next = co_await client.next(pace_, rec);
      } catch (const dbn::Error& e) {
        co_return finish(End::Failure, &e);
      }
      auto now = steady_clock::now();
      if (next == dbn::LiveClient::Next::Timeout) {
        // Silence needs checking only when a read times out, since a received record resets
        // last_receipt_.
        if (now - last_receipt_ >= silence_) co_return finish(End::Silence);
        flush_all(*app_, *shared_);
        last_flush_ = now;
        continue;
      }
      if (next == dbn::LiveClient::Next::End) co_return finish(End::Closed);
      last_receipt_ = now;
      handle(rec);
      // A busy stream may never time out, so the flush is paced here as well as in the timeout
      // branch.
      if (now - last_flush_ >= pace_) {
        flush_all(*app_, *shared_);
        last_flush_ = now;
      }
    }
  }

  void touch(bool unrouted = false) {
    std::int64_t now = settings_.now_ms();
    std::lock_guard lock(shared_->status_mu);
    shared_->status.last_msg_ms = now;
    if (unrouted) ++shared_->status.unrouted;
  }

  // Mapping records teach on_trade() where an instrument's trades go, system messages may end a
  // replay, and gateway errors are noted without ending the session. Other records only show that
  // the line is alive.
  void handle(const dbn::Record& rec) {
    if (auto* t = std::get_if<dbn::Trade>(&rec)) return on_trade(*t);
    if (auto* m = std::get_if<dbn::SymbolMapping>(&rec)) {
      if (m->input_symbol) {
        std::optional<std::size_t> found;
        {
          std::lock_guard lock(shared_->subs_mu);
          // The first entry with the symbol wins. Its position is stored rather than a pointer,
          // which would dangle if the vector grew.
          for (std::size_t i = 0; i < shared_->subs.size() && !found; ++i)
            if (shared_->subs[i].symbol == *m->input_symbol) found = i;
        }
        if (found) instruments_[m->instrument_id] = *found;
      }
      return touch();
    }
    if (auto* s = std::get_if<dbn::SystemMsg>(&rec)) {
      touch();
      if (s->code == dbn::kSystemReplayCompleted) {
        std::lock_guard lock(shared_->subs_mu);
        auto waiting = shared_->awaiting_replay();
        // The message is not matched to a symbol, so it is credited only when exactly one entry is
        // waiting. With two waiting neither is marked, and each is settled by its first recent
        // trade in on_trade().
        if (waiting.size() == 1) {
          shared_->subs[waiting[0]].awaiting_replay = false;
          shared_->subs[waiting[0]].replay_done = true;
        }
      }
      return;
    }
    if (auto* e = std::get_if<dbn::ErrorMsg>(&rec)) {
      std::string text = e->text ? "Gateway: " + without_key(*e->text, key_) : "Gateway error (undecodable text)";
      std::int64_t now = settings_.now_ms();
      std::lock_guard lock(shared_->status_mu);
      shared_->status.last_msg_ms = now;
      shared_->status.last_error = std::move(text);
      return;
    }
    touch();
  }

  // Prices are integers in units of 1e-9, so 5000250000000 becomes 5000.25. Undefined, zero and
  // negative prices are dropped before the status or an entry is touched.
  void on_trade(const dbn::Trade& t) {
    if (t.price == dbn::kUndefPrice) return;
    double price = double(t.price) / 1e9;
    if (!std::isfinite(price) || price <= 0) return;
    std::int64_t t_ms = static_cast<std::int64_t>(t.ts_event / 1'000'000);
    std::int8_t side = t.side == 'B' ? 1 : t.side == 'A' ? -1 : 0;
    std::int64_t now = settings_.now_ms();
    bool routed = false, replaced = false;
    {
      std::lock_guard lock(shared_->subs_mu);
      // A retarget has asked for a new gateway session: this trade belongs to the one being
      // replaced. Routing it would move the retargeted entry's start to just after it and cut its
      // replay short. The other entries resume after their last routed trade in the new session.
      replaced = shared_->restart.load();
      auto& subs = shared_->subs;
      std::optional<std::size_t> at;
      // A known id whose position is past the end of the list stays unrouted. An unknown id goes
      // to the sole entry if there is just one; with several there is no telling whose it is.
      if (auto it = instruments_.find(t.instrument_id); it != instruments_.end()) {
        if (it->second < subs.size()) at = it->second;
      } else if (subs.size() == 1) {
        at = 0;
      }
      if (at && !replaced) {
        auto& s = subs[*at];
        s.buffer.push_back({t_ms, price, t.size, side});
        // The full nanosecond time is kept as the resume point, as the millisecond value used for
        // display would be too coarse.
        s.last_trade_ts = t.ts_event;
        ++s.trades;
        s.last_trade_ms = t_ms;
        // With now at 100000 ms, a trade at 95000 ends the replay and one at 94999 does not.
        if (s.awaiting_replay && t_ms >= now - kRecentMs) {
          s.awaiting_replay = false;
          s.replay_done = true;
        }
        routed = true;
      }
    }
    // A trade skipped because its session is being replaced is not counted as unrouted.
    touch(!routed && !replaced);
  }

  webview::AppHandle* app_;
  std::string key_;
  std::string dataset_;
  std::shared_ptr<Shared> shared_;
  std::uint64_t heartbeat_s_;
  Settings settings_;
  // Unscaled seconds for the error text; silence_ is the limit really waited for.
  std::uint64_t silence_s_;
  milliseconds silence_;
  milliseconds pace_;
  milliseconds backoff_;
  // Instrument id to position in the subscription list, valid for one gateway session.
  std::unordered_map<std::uint32_t, std::size_t> instruments_;
  steady_clock::time_point last_flush_;
  steady_clock::time_point last_receipt_;
};

}  // namespace

std::string without_key(std::string text, const std::string& key) {
  for (const std::string& k : {key, chart_feed::trim(key)}) {
    // Very short keys are left alone: they would blot out ordinary text, and an empty one matches
    // everywhere.
    if (k.size() < 4) continue;
    for (auto at = text.find(k); at != std::string::npos; at = text.find(k, at)) text.replace(at, k.size(), "[key]");
  }
  return text;
}

asio::awaitable<std::unique_ptr<dbn::LiveClient>> build_client(const std::string& key, const std::string& dataset,
                                                               std::uint64_t heartbeat_s, const Settings& settings) {
  dbn::ClientOptions o;
  o.key = key;
  o.dataset = dataset;
  o.heartbeat_s = heartbeat_s;
  o.address = settings.gateway;
  o.connect_limit = settings.connect_limit;
  o.auth_limit = settings.auth_limit;
  co_return co_await dbn::LiveClient::connect(std::move(o));
}

// With now_ms at 100,000,000 the window opens at 13,600,000 ms: a start one ms earlier gives 0,
// while that instant itself is sent as 13,600,000,000,000 ns. The 128-bit sums keep far-off times
// from overflowing before they are compared.
std::optional<std::uint64_t> start_to_send(std::optional<__int128> start, std::int64_t now_ms) {
  if (!start) return std::nullopt;
  if (*start < __int128(now_ms) * kNsPerMs - kReplayWindowNs) return 0;
  if (*start > __int128(std::numeric_limits<std::uint64_t>::max())) return std::nullopt;
  return static_cast<std::uint64_t>(*start);
}

asio::awaitable<bool> subscribe_one(dbn::LiveClient& client, const std::string& symbol, std::optional<__int128> start,
                                    std::int64_t now_ms) {
  auto sent = start_to_send(start, now_ms);
  co_await client.subscribe(symbol, sent);
  co_return sent.has_value();
}

// The arguments are taken by value so that the coroutine frame owns them while it is suspended. It
// returns only after a fatal error; a cancelled wait is not a dbn::Error, so it passes out as an
// exception instead of being retried.
asio::awaitable<void> run_live(webview::AppHandle* app, std::string key, std::string dataset,
                               std::shared_ptr<Shared> shared, std::uint64_t heartbeat_s, Settings settings) {
  Session session(app, std::move(key), std::move(dataset), std::move(shared), heartbeat_s, std::move(settings));
  co_await session.run();
}

}  // namespace databento_live
