/*
 * Turns the connector's shared state into JSON for the page and hands buffered trades to it as
 * events. The session status and the subscription list sit under separate mutexes, which
 * snapshot() takes one after the other. Incoming trades are matched to an entry by route_index(),
 * and flush_all() later empties the entries' buffers into one event apiece.
 */
#include <cmath>
#include <cstdlib>

#include "rithmic_live/state.hpp"

namespace rithmic_live {

RthLiveState::RthLiveState(Timing t, boost::asio::any_io_executor ex)
    : session(ex), executor(ex), timing(t), wall_ms(wall_now_ms) {
  if (const char* ca = std::getenv("BX_RITHMIC_TEST_CA")) extra_ca_file = ca;
}

std::int64_t wall_now_ms() {
  auto ms = std::chrono::duration_cast<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 would give a negative count; it reads as 0 instead.
  return ms < 0 ? 0 : ms;
}

Json to_json(const RthTrade& t) {
  // Built in place: replies and batches carry hundreds of thousands of these.
  Json j(Json::value_t::object);
  // The pairs are appended as to a vector, so a key must be added only once.
  auto& o = j.get_ref<Json::object_t&>();
  o.reserve(4);
  o.emplace_back("tMs", t.tMs);
  // JSON has no number for NaN or infinity, so such a price goes out as null.
  o.emplace_back("price", std::isfinite(t.price) ? Json(t.price) : Json(nullptr));
  o.emplace_back("size", t.size);
  o.emplace_back("s", t.s);
  return j;
}

namespace {

Json status_json(const SessionStatus& st, const std::vector<SubState>* subs, bool finished) {
  Json j;
  // A task that has ended may have left these flags set, so its end overrides them.
  j["running"] = finished ? false : st.running;
  j["connected"] = finished ? false : st.connected;
  j["loggedIn"] = st.loggedIn;
  j["systemName"] = st.systemName;
  if (st.fcmId) j["fcmId"] = *st.fcmId;
  if (st.ibId) j["ibId"] = *st.ibId;
  std::string store_key, symbol;
  std::uint64_t generation = 0, trades = 0;
  std::int64_t last_trade = 0;
  Json list = Json::array();
  // The top-level key, symbol and generation are those of the first entry, while the counts cover
  // the whole list: entries with 10 and 5 trades, last at 1000 and 3000, give trades 15 and
  // lastTradeMs 3000.
  if (subs && !subs->empty()) {
    store_key = subs->front().storeKey;
    symbol = subs->front().symbol;
    generation = subs->front().generation;
  }
  if (subs)
    for (const auto& s : *subs) {
      trades += s.trades;
      if (s.lastTradeMs > last_trade) last_trade = s.lastTradeMs;
      Json e;
      e["symbol"] = s.symbol;
      e["exchange"] = s.exchange;
      e["storeKey"] = s.storeKey;
      e["generation"] = s.generation;
      e["owner"] = s.owner ? Json(*s.owner) : Json(nullptr);
      e["subscribed"] = s.subscribed;
      if (s.rejected) e["rejected"] = *s.rejected;
      e["trades"] = s.trades;
      e["lastTradeMs"] = s.lastTradeMs;
      list.push_back(std::move(e));
    }
  j["storeKey"] = store_key;
  j["symbol"] = symbol;
  j["lastTradeMs"] = last_trade;
  j["lastMsgMs"] = st.lastMsgMs;
  j["trades"] = trades;
  j["batches"] = st.batches;
  j["reconnects"] = st.reconnects;
  j["generation"] = generation;
  j["unrouted"] = st.unrouted;
  j["lagged"] = st.lagged;
  j["forcedLogout"] = st.forcedLogout;
  if (st.lastError) j["lastError"] = *st.lastError;
  if (st.loginSaved) j["loginSaved"] = *st.loginSaved;
  j["subs"] = std::move(list);
  return j;
}

}  // namespace

Json snapshot(Shared& sh, const runtime::TaskHandle& task) {
  SessionStatus st;
  {
    // The status is copied and its lock released before the list is locked, so the two mutexes are
    // not held together here.
    std::lock_guard lock(sh.status_mu);
    st = sh.status;
  }
  std::lock_guard lock(sh.subs_mu);
  return status_json(st, &sh.subs, task.finished());
}

Json empty_status() {
  return status_json(SessionStatus{}, nullptr, false);
}

void note_error(Shared& sh, std::string text) {
  std::lock_guard lock(sh.status_mu);
  sh.status.lastError = std::move(text);
}

namespace {
// Symbols and exchanges arrive clean nearly always: compare them in place then.
bool already_clean(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (unsigned char c : s)
    if (c >= 0x80 || (c >= 'a' && c <= 'z') || c < 0x21) return false;
  // A false answer costs only a pass through clean_text(); a wrong true would make route_index()
  // miss the entry.
  return true;
}
}  // namespace

std::optional<std::size_t> route_index(const std::vector<SubState>& subs, std::string_view symbol,
                                       std::optional<std::string_view> exchange) {
  // The views are pointed at these buffers after cleaning, so they must live until the search is
  // over.
  std::string sym_buf, ex_buf;
  if (!already_clean(symbol)) symbol = sym_buf = clean_text(symbol);
  if (exchange && !already_clean(*exchange)) exchange = ex_buf = clean_text(*exchange);
  // With no exchange, or a blank one, the first entry with the symbol wins.
  bool by_exchange = exchange && !exchange->empty();
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].symbol == symbol && (!by_exchange || subs[i].exchange == *exchange)) return i;
  return std::nullopt;
}

void flush_all(webview::AppHandle& app, Shared& sh) {
  // Stays locked while the events go out, so nothing called from emit_all may flush again on this
  // thread.
  std::lock_guard order(sh.flush_mu);
  std::vector<std::tuple<std::string, std::uint64_t, std::vector<RthTrade>>> events;
  {
    std::lock_guard lock(sh.subs_mu);
    // Taking the buffers out under the lock is quick; the slow JSON work then runs without holding
    // up new trades.
    for (auto& s : sh.subs)
      if (!s.buffer.empty()) events.emplace_back(s.storeKey, s.generation, std::exchange(s.buffer, {}));
  }
  if (events.empty()) return;
  for (auto& [key, gen, trades] : events) {
    Json payload;
    payload["storeKey"] = key;
    payload["generation"] = gen;
    Json list = Json::array();
    for (const auto& t : trades) list.push_back(to_json(t));
    payload["trades"] = std::move(list);
    try {
      app.emit_all("bx-rth-trades", payload);
    } catch (const std::exception&) {
      // a window that cannot take it loses the batch
    }
  }
  std::lock_guard lock(sh.status_mu);
  // Counts the batches taken, including those whose emit threw.
  sh.status.batches += events.size();
}

}  // namespace rithmic_live
