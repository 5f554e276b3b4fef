/*
 * Holds the data of a live session and turns it into the JSON that the page receives. Trades
 * gather in each entry's buffer until flush_all() moves them out and emits them, while snapshot()
 * reads the status and the list without changing either. The two mutexes are taken one after the
 * other, so a status record can pair values from slightly different moments.
 */
#include "databento_live/state.hpp"

#include <algorithm>
#include <cstdlib>

#include "chart_feed/contract.hpp"

namespace databento_live {

// An unset or empty variable leaves `gateway` empty, which selects the dataset's own address.
Settings Settings::from_env() {
  Settings s;
  if (const char* g = std::getenv("BX_DATABENTO_GATEWAY"); g && *g) s.gateway = g;
  return s;
}

// Fractions of a millisecond are cut off: 0.25 gives 250 ms at the normal `second`, and 2 ms when
// `second` is 10 ms.
milliseconds Settings::scaled(double seconds) const {
  return milliseconds(static_cast<std::int64_t>(seconds * double(second.count())));
}

std::int64_t Settings::now_ms() const {
  return wall_ms ? wall_ms() : chart_feed::now_ms();
}

Json to_json(const DbTrade& t) {
  Json j = Json::object();
  j["tMs"] = t.t_ms;
  j["price"] = t.price;
  j["size"] = t.size;
  j["s"] = t.s;
  return j;
}

// A routed trade outranks replay_start, so a reconnect goes on from there instead of replaying
// from the beginning. Widening before the addition keeps the largest 64-bit time from wrapping to
// 0.
std::optional<__int128> SubState::start_time() const {
  if (last_trade_ts) return static_cast<__int128>(*last_trade_ts) + 1;
  return replay_start;
}

// last_trade_ts must go, or start_time() would ignore the new replay start. The buffer must go
// too, since flush_all() would label its old trades with the new store key and generation. The
// symbol and `subscribed` stay as they are, and no lock is taken here.
void SubState::retarget(std::string key, std::uint64_t gen, std::optional<std::string> own,
                        std::optional<__int128> start) {
  store_key = std::move(key);
  generation = gen;
  owner = std::move(own);
  replay_start = start;
  last_trade_ts.reset();
  buffer.clear();
  trades = 0;
  last_trade_ms = 0;
  awaiting_replay = false;
  replay_done = false;
}

Shared::Shared(std::string dataset, SubState first) {
  status.dataset = std::move(dataset);
  subs.push_back(std::move(first));
}

// The position is an index into `subs` at this moment, so whoever uses it after releasing the lock
// must check it again, as Session::mark() does.
std::vector<SubscribeItem> Shared::all_entries() const {
  std::vector<SubscribeItem> out;
  for (std::size_t i = 0; i < subs.size(); ++i) out.push_back({i, subs[i].symbol, subs[i].start_time()});
  return out;
}

std::vector<SubscribeItem> Shared::unsubscribed_entries() const {
  std::vector<SubscribeItem> out;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (!subs[i].subscribed) out.push_back({i, subs[i].symbol, subs[i].start_time()});
  return out;
}

std::vector<std::size_t> Shared::awaiting_replay() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].awaiting_replay) out.push_back(i);
  return out;
}

DbLiveState::DbLiveState(Settings s, boost::asio::any_io_executor ex) : slot(std::move(ex)), settings(std::move(s)) {}

namespace {

Json status_record(const SessionStatus& st, bool replay_done, const std::string& store_key, const std::string& symbol,
                   std::int64_t last_trade_ms, std::uint64_t trades, std::uint64_t generation, Json subs) {
  Json j = Json::object();
  j["running"] = st.running;
  j["connected"] = st.connected;
  j["replayDone"] = replay_done;
  j["storeKey"] = store_key;
  j["symbol"] = symbol;
  j["dataset"] = st.dataset;
  j["lastTradeMs"] = last_trade_ms;
  j["lastMsgMs"] = st.last_msg_ms;
  j["trades"] = trades;
  j["batches"] = st.batches;
  j["reconnects"] = st.reconnects;
  j["generation"] = generation;
  j["unrouted"] = st.unrouted;
  if (st.last_error) j["lastError"] = *st.last_error;
  j["subs"] = std::move(subs);
  return j;
}

}  // namespace

// The top-level store key, symbol and generation come from the first entry, while the counts cover
// the whole list: entries with 3 and 5 trades give 8, and the latest trade time wins. The replay
// is done only when it is done for every entry, and never for an empty list.
Json snapshot(Shared& shared, const TaskHandle& task) {
  SessionStatus st;
  {
    std::lock_guard lock(shared.status_mu);
    st = shared.status;
  }
  bool replay_done;
  std::string store_key, symbol;
  std::uint64_t generation = 0, trades = 0;
  std::int64_t last_trade_ms = 0;
  Json subs = Json::array();
  {
    std::lock_guard lock(shared.subs_mu);
    replay_done = !shared.subs.empty();
    if (!shared.subs.empty()) {
      store_key = shared.subs.front().store_key;
      symbol = shared.subs.front().symbol;
      generation = shared.subs.front().generation;
    }
    for (const auto& s : shared.subs) {
      replay_done = replay_done && s.replay_done;
      trades += s.trades;
      last_trade_ms = std::max(last_trade_ms, s.last_trade_ms);
      Json e = Json::object();
      e["symbol"] = s.symbol;
      e["storeKey"] = s.store_key;
      e["generation"] = s.generation;
      e["owner"] = s.owner ? Json(*s.owner) : Json(nullptr);
      e["replayDone"] = s.replay_done;
      e["trades"] = s.trades;
      e["lastTradeMs"] = s.last_trade_ms;
      subs.push_back(std::move(e));
    }
  }
  // The task may have ended without recording it in the status, so its handle has the last word.
  if (task.finished()) st.running = st.connected = false;
  return status_record(st, replay_done, store_key, symbol, last_trade_ms, trades, generation, std::move(subs));
}

Json empty_status() {
  SessionStatus st;
  // A default SessionStatus says it is running.
  st.running = false;
  return status_record(st, false, "", "", 0, 0, 0, Json::array());
}

// Buffers are swapped out under the lock, and the JSON is built and emitted after its release, so
// slow windows do not block users of the list. Key and generation are taken along with the trades,
// so a later retarget cannot relabel them.
void flush_all(webview::AppHandle& app, Shared& shared) {
  struct Batch {
    std::string store_key;
    std::uint64_t generation;
    std::vector<DbTrade> trades;
  };
  std::vector<Batch> taken;
  {
    std::lock_guard lock(shared.subs_mu);
    for (auto& s : shared.subs)
      if (!s.buffer.empty()) taken.push_back({s.store_key, s.generation, std::exchange(s.buffer, {})});
  }
  if (taken.empty()) return;
  for (auto& b : taken) {
    Json trades = Json::array();
    for (const auto& t : b.trades) trades.push_back(to_json(t));
    Json ev = Json::object();
    ev["storeKey"] = std::move(b.store_key);
    ev["generation"] = b.generation;
    ev["trades"] = std::move(trades);
    // A failed batch is neither put back nor retried, yet it counts in `batches`; the other
    // entries' batches still go out.
    try {
      app.emit_all(kTradesEvent, ev);
    } catch (const std::exception&) {
      // a window that cannot take the event misses it
    }
  }
  std::lock_guard lock(shared.status_mu);
  shared.status.batches += taken.size();
}

}  // namespace databento_live
