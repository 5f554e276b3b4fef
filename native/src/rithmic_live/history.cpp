/*
 * Serves tick and minute-bar history over a second connection owned by the live session. A request
 * is checked, copies the session's login and history state, waits for its turn in the lane, then
 * opens or reuses the connection and runs a replay under a time limit. The answers become
 * time-sorted records and then JSON. Holding the lane from before the connection step until the
 * records are made keeps requests one at a time. Inner steps return failure text in a variant,
 * which `load` turns into an exception.
 */
#include "rithmic_live/history.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "rithmic_live/commands.hpp"
#include "rithmic_live/session.hpp"

namespace rithmic_live {

namespace asio = boost::asio;
using rprotocol::Failure;
using rprotocol::ReplayAnswer;

// Rounding outward keeps short windows from collapsing: 1500 to 2001 ms becomes 1 to 3 s, and 1200
// to 1300 ms becomes 1 to 2 s.
std::variant<HistoryWindow, std::string> window_secs(std::int64_t start_ms, std::int64_t end_ms) {
  if (start_ms <= 0 || end_ms <= start_ms) return std::string("The history window is empty.");
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t start = start_ms / 1000;
  // Rounded up without adding to end_ms, which may be as large as an i64 gets.
  std::int64_t end = end_ms / 1000 + (end_ms % 1000 > 0 ? 1 : 0);
  // Checked before the casts below, which would otherwise cut off values that do not fit 32 bits.
  if (start > kMax || end > kMax) return std::string("The history window is out of range.");
  return HistoryWindow{std::int32_t(start), std::int32_t(end)};
}

// Copies under the slot lock and then lets it go, so a long replay does not block status or stop.
// The shared pointer keeps the history state alive if the session is stopped meanwhile.
asio::awaitable<std::pair<Creds, std::shared_ptr<HistoryState>>> history_of(RthLiveState& st) {
  auto slot = co_await st.session.lock();
  if (!*slot || (*slot)->task.finished()) throw std::runtime_error("No running Rithmic session.");
  co_return std::pair{(*slot)->creds, (*slot)->history};
}

// With a gap of 500 ms and a release 200 ms ago, the wait is 300 ms. The first request, or one
// past the gap, waits zero.
std::chrono::steady_clock::duration lane_wait(std::optional<steady_time> last, steady_time now,
                                              std::chrono::milliseconds gap) {
  if (!last) return {};
  auto since = now - *last;
  if (since >= gap) return {};
  return gap - since;
}

asio::awaitable<LaneTurn> take_lane(runtime::Locked<std::optional<steady_time>>& lane, std::chrono::milliseconds gap,
                                    std::function<steady_time()> clock) {
  // The clock is read after this lock is obtained, because the previous holder records its release
  // time just before unlocking.
  auto access = co_await lane.lock();
  LaneTurn turn(std::move(access), clock);
  // The turn is already held here, so a request abandoned during the wait still records its release.
  if (auto wait = lane_wait(turn.last(), clock(), gap); wait.count() > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    co_await timer.async_wait(asio::use_awaitable);
  }
  co_return turn;
}

namespace {

void write_line(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Text without a match comes back unchanged, so an unexpected wording is still reported.
std::string first_replaced(std::string text, std::string_view from, std::string_view to) {
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// The plant lock is held from the check to the end of the login, so two callers cannot open two
// connections. The slot is filled after a successful login; a failure leaves it empty and the next
// request tries again.
asio::awaitable<std::variant<rprotocol::Handle, std::string>> ensure_history(const Creds& creds, HistoryState& hist,
                                                                             const HistorySettings& s) {
  auto slot = co_await hist.plant.lock();
  // A connection that has died since shows up when the replay fails; replay_result then drops it
  // on a transient error.
  if (*slot) co_return (*slot)->handle;
  auto built = build_config(creds, s.extra_ca_file);
  if (auto* err = std::get_if<std::string>(&built)) co_return *err;
  auto config = std::get<rprotocol::Config>(std::move(built));
  config.connect_timeout = s.timing.history_connect;
  // The client and the outer timeout get the same limit, so either may fire first. Both ways of
  // timing out report this text.
  std::string timed_out = "Connecting to " + creds.url + " (history) timed out.";

  std::optional<std::unique_ptr<rprotocol::Connection>> conn;
  try {
    conn = co_await runtime::with_timeout(rprotocol::Connection::connect(config, rprotocol::Plant::History),
                                          s.timing.history_connect);
  } catch (const Failure& f) {
    co_return f.error().kind == rprotocol::ErrorKind::RequestTimedOut ? timed_out : f.error().text;
  }
  if (!conn) co_return timed_out;
  // From here the connection is open but not yet in the slot, so each failed login below aborts it
  // by this handle.
  auto h = (*conn)->handle();

  std::optional<rprotocol::Answer> ans;
  try {
    ans = co_await runtime::with_timeout(h.login(), s.timing.history_login);
  } catch (const Failure& f) {
    h.abort();
    // A transient error says nothing about the credentials, so it keeps its own text. Others are
    // worded as a rejection that names the history login, to tell it from the live one.
    if (f.error().transient()) co_return f.error().text;
    co_return first_replaced(login_rejected_text(f.error()), "rejected the login", "rejected the history login");
  }
  if (!ans) {
    h.abort();
    co_return std::string("Rithmic history login timed out.");
  }
  // A refusal can also arrive inside an answer without an exception; its code text is preferred
  // over the general error text.
  if (ans->error) {
    h.abort();
    co_return "Rithmic rejected the history login: " + ans->code_text().value_or(ans->error->text);
  }
  std::time_t at = std::time(nullptr);
  std::tm tm{};
  // Fills in the local UTC offset that the log line needs along with the time.
  localtime_r(&at, &tm);
  write_line(login_id_line("history", ans->is_login_response ? ans->unique_user_id : std::nullopt, at, tm.tm_gmtoff));
  *slot = HistoryPlant{std::move(*conn), h};
  co_return h;
}

asio::awaitable<std::variant<std::vector<ReplayAnswer>, std::string>> replay_result(ReplayOutcome outcome,
                                                                                    HistoryState& hist) {
  // Running out of time leaves the connection in place for the next request.
  if (!outcome) co_return std::string("Rithmic did not finish the history request in time.");
  if (auto* answers = std::get_if<std::vector<ReplayAnswer>>(&*outcome)) co_return std::move(*answers);
  auto& e = std::get<rprotocol::Error>(*outcome);
  if (e.transient()) {
    auto slot = co_await hist.plant.lock();
    // The slot may already be empty, for example when stop_session took the connection out first.
    if (*slot) {
      (*slot)->handle.abort();
      slot->reset();
    }
  }
  co_return e.text;
}

// Later errors are ignored, and an answer without code text falls back to the error's own text.
void note_first_error(std::optional<std::string>& first, const ReplayAnswer& a) {
  if (first || !a.error) return;
  first = a.code_text().value_or(a.error->text);
}

Json to_json(const RthBar& b) {
  // JSON has no NaN or infinity, so such values are written as null.
  auto num = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
  Json j(Json::value_t::object);
  auto& o = j.get_ref<Json::object_t&>();
  // Fields are appended directly in this order; nothing here looks for duplicates, so the keys
  // must differ.
  o.reserve(8);
  o.emplace_back("time", b.time);
  o.emplace_back("open", num(b.open));
  o.emplace_back("high", num(b.high));
  o.emplace_back("low", num(b.low));
  o.emplace_back("close", num(b.close));
  o.emplace_back("volume", b.volume);
  o.emplace_back("bidVolume", b.bidVolume);
  o.emplace_back("askVolume", b.askVolume);
  return j;
}

namespace {

// NaN, infinity, zero and negative prices all fail.
bool usable_price(double p) {
  return std::isfinite(p) && p > 0;
}

template <class Record, class Make, class Time>
std::variant<std::vector<Record>, std::string> records_of(const std::vector<ReplayAnswer>& answers, int kind, Make make,
                                                          Time time) {
  std::optional<std::string> first;
  std::vector<Record> out;
  out.reserve(answers.size());
  for (const auto& a : answers) {
    // Noted before the template check, so an error carried by an answer of another kind counts
    // too.
    note_first_error(first, a);
    if (a.template_id != kind) continue;
    if (auto r = make(a)) out.push_back(*r);
  }
  // Records win over errors: ten good bars and one failed answer give the ten bars. No records and
  // no error give an empty list.
  if (out.empty() && first) return "Rithmic: " + *first;
  // Stable, so trades stamped with the same millisecond stay in the order they arrived.
  std::stable_sort(out.begin(), out.end(), [&](const Record& x, const Record& y) { return time(x) < time(y); });
  return out;
}

}  // namespace

std::optional<RthBar> bar_of(const ReplayAnswer& a) {
  if (!a.marker || !usable_price(a.open) || !usable_price(a.high) || !usable_price(a.low) || !usable_price(a.close))
    return std::nullopt;
  RthBar b;
  // Moves the marker back one minute and converts seconds to milliseconds: a marker of 120 gives
  // 120000 - 60000 = 60000.
  b.time = std::int64_t(*a.marker) * 1000 - 60000;
  b.open = a.open;
  b.high = a.high;
  b.low = a.low;
  b.close = a.close;
  b.volume = a.volume;
  b.bidVolume = a.bid_volume;
  b.askVolume = a.ask_volume;
  return b;
}

std::optional<RthTrade> tick_of(const ReplayAnswer& a) {
  if (!usable_price(a.close) || a.seconds_count == 0) return std::nullopt;
  // Uses the second timestamp when there are at least two, and the microseconds at the same index,
  // or zero if absent. Seconds {10, 12} with microseconds {0, 345678} give 12345 ms.
  std::size_t i = a.seconds_count >= 2 ? 1 : 0;
  std::int64_t ms = a.usecs_count > i ? a.usecs[i] / 1000 : 0;
  RthTrade t;
  t.tMs = std::int64_t(a.seconds[i]) * 1000 + ms;
  t.price = a.close;
  // Capped instead of wrapped: a volume of 4294967296 becomes 4294967295, where a plain cast would
  // give 0.
  t.size = std::uint32_t(std::min<std::uint64_t>(a.volume, 4294967295u));
  std::uint64_t bid = a.bid_volume, ask = a.ask_volume;
  // Volume on the ask alone gives 1 and on the bid alone -1. Both or neither give 0, since no
  // single side can be named.
  t.s = ask > 0 && bid == 0 ? 1 : bid > 0 && ask == 0 ? -1 : 0;
  return t;
}

std::variant<std::vector<RthBar>, std::string> bars_of(const std::vector<ReplayAnswer>& answers) {
  return records_of<RthBar>(answers, rprotocol::tid::kTimeBarReplayResponse, bar_of,
                            [](const RthBar& b) { return b.time; });
}

std::variant<std::vector<RthTrade>, std::string> ticks_of(const std::vector<ReplayAnswer>& answers) {
  return records_of<RthTrade>(answers, rprotocol::tid::kTickBarReplayResponse, tick_of,
                              [](const RthTrade& t) { return t.tMs; });
}

namespace {

// Moves the value out of the variant, or throws its failure text.
template <class T>
T value_or_throw(std::variant<T, std::string> v) {
  if (auto* err = std::get_if<std::string>(&v)) throw std::runtime_error(*err);
  return std::get<T>(std::move(v));
}

// The steps both replays share, up to the converted records; `run` starts the replay on a handle.
template <class Convert, class Run>
asio::awaitable<Json> load(RthLiveState& st, std::string symbol_in, std::string exchange_in, std::int64_t start_ms,
                           std::int64_t end_ms, std::chrono::milliseconds limit, Run run, Convert convert) {
  // Both checks run before the first wait, so bad input never takes a turn in the lane.
  auto [symbol, exchange] = value_or_throw(clean_pair(symbol_in, exchange_in));
  auto window = value_or_throw(window_secs(start_ms, end_ms));
  auto [creds, hist] = co_await history_of(st);
  // Taken before the connection step, so connecting and logging in also happen inside the turn. If
  // a later step throws, the destructor releases it.
  auto turn = co_await take_lane(hist->lane, st.timing.lane_gap, st.mono);
  HistorySettings settings{st.timing, st.extra_ca_file};
  auto handle = value_or_throw(co_await ensure_history(creds, *hist, settings));
  // Stays empty when the limit passes, which replay_result reads as a timeout.
  ReplayOutcome outcome;
  try {
    if (auto answers = co_await runtime::with_timeout(run(handle, symbol, exchange, window), limit))
      outcome = std::move(*answers);
  } catch (const Failure& f) {
    outcome = f.error();
  }
  auto answers = value_or_throw(co_await replay_result(std::move(outcome), *hist));
  auto records = value_or_throw(convert(answers));
  // Frees the raw answers before the JSON is built, so the two are not in memory together.
  answers.clear();
  // The remaining work is local, so the next request's gap can start now instead of after the JSON
  // is built.
  turn.release();
  Json out = Json::array();
  auto& list = out.get_ref<Json::array_t&>();
  list.reserve(records.size());
  for (const auto& r : records) list.push_back(to_json(r));
  co_return out;
}

}  // namespace

asio::awaitable<Json> rth_load_ticks(RthLiveState& st, std::string symbol, std::string exchange, std::int64_t start_ms,
                                     std::int64_t end_ms) {
  // The lambda captures nothing and takes its arguments by value, so the coroutine owns what it
  // uses after a suspension.
  co_return co_await load(
      st, std::move(symbol), std::move(exchange), start_ms, end_ms, st.timing.tick_replay,
      [](rprotocol::Handle h, std::string s, std::string e,
         HistoryWindow w) -> asio::awaitable<std::vector<ReplayAnswer>> {
        co_return co_await h.tick_replay(std::move(s), std::move(e), w.start, w.end);
      },
      ticks_of);
}

asio::awaitable<Json> rth_load_time_bars(RthLiveState& st, std::string symbol, std::string exchange,
                                         std::int64_t start_ms, std::int64_t end_ms) {
  co_return co_await load(
      st, std::move(symbol), std::move(exchange), start_ms, end_ms, st.timing.bar_replay,
      [](rprotocol::Handle h, std::string s, std::string e,
         HistoryWindow w) -> asio::awaitable<std::vector<ReplayAnswer>> {
        // Asks for one-minute bars. bar_of subtracts exactly one minute from the marker, so a
        // different period here needs a matching change there.
        co_return co_await h.time_bar_replay(std::move(s), std::move(e), rprotocol::TimeBarType::Minute, 1, w.start,
                                             w.end);
      },
      bars_of);
}

}  // namespace rithmic_live
