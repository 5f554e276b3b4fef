/*
 * Keeps one live session in a slot of the connector state and lets page calls start, join, query
 * and stop it. A start either adds its pair to the running session or resolves a login and spawns
 * a task that shares the subscription list. The slot has an async lock, taken first; the list
 * inside has a plain mutex, taken second. Adding a pair or reviving a rejected one also sets the
 * shared pending flag. Stopping empties the slot first, then winds down the history connection and
 * the task.
 */
#include "rithmic_live/commands.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <stdexcept>

#include "rithmic_live/history.hpp"
#include "runtime/owners.hpp"
#include "runtime/runtime.hpp"

namespace rithmic_live {

namespace asio = boost::asio;

// The symbol is cleaned first, so two blank inputs report the missing symbol, and the exchange
// failure can name the cleaned symbol.
std::variant<std::pair<std::string, std::string>, std::string> clean_pair(std::string_view symbol,
                                                                          std::string_view exchange) {
  std::string s = clean_text(symbol);
  if (s.empty()) return std::string("No symbol to subscribe.");
  std::string e = clean_text(exchange);
  if (e.empty()) return "No exchange for " + s + ".";
  return std::pair{std::move(s), std::move(e)};
}

namespace {

// Turns the failure text into an exception, so callers can unpack the pair straight into two
// names.
std::pair<std::string, std::string> clean_or_throw(std::string_view symbol, std::string_view exchange) {
  auto r = clean_pair(symbol, exchange);
  if (auto* err = std::get_if<std::string>(&r)) throw std::runtime_error(*err);
  return std::get<0>(std::move(r));
}

// Fields not set here, such as the trade buffer and the counters, keep SubState's defaults.
SubState new_entry(const std::string& symbol, const std::string& exchange, std::string store_key,
                   std::uint64_t generation, std::optional<std::string> owner) {
  SubState s;
  s.symbol = symbol;
  s.exchange = exchange;
  s.storeKey = std::move(store_key);
  s.generation = generation;
  s.owner = std::move(owner);
  return s;
}

// Both halves must match, so one symbol on two exchanges makes two entries. The index holds only
// while the list stays locked and unchanged.
std::optional<std::size_t> find_pair(const std::vector<SubState>& subs, const std::string& symbol,
                                     const std::string& exchange) {
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (subs[i].symbol == symbol && subs[i].exchange == exchange) return i;
  return std::nullopt;
}

// Entries lose their owner but stay in the list. A nullopt `except` equals no index, so then no
// entry is spared.
void disown(std::vector<SubState>& subs, const std::string& owner, std::optional<std::size_t> except) {
  for (std::size_t i = 0; i < subs.size(); ++i)
    if (i != except && subs[i].owner == owner) subs[i].owner.reset();
}

}  // namespace

// The slot stays locked until this coroutine ends, so two starts at once cannot both find it empty
// and spawn two tasks.
asio::awaitable<Json> rth_live_start(webview::AppHandle* app, RthLiveState& st, StartArgs a) {
  auto [symbol, exchange] = clean_or_throw(a.symbol, a.exchange);
  // Starts that name no owner share "main", so a later one may take over the pair of an earlier
  // one.
  std::string owner = a.owner.value_or("main");
  auto slot = co_await st.session.lock();
  // A finished session can still sit in the slot. Dropping it sends this start down the
  // new-session path instead of adding a pair to a list whose task has ended.
  if (*slot && (*slot)->task.finished()) {
    (*slot)->task.abort();
    slot->reset();
  }
  // Joining a running session ignores the typed login; the session keeps the one it started with.
  if (*slot) {
    auto& sess = **slot;
    auto& sh = *sess.shared;
    {
      // Nothing is awaited while this mutex is held: it must be unlocked by the thread that locked
      // it, and a coroutine may resume on another.
      std::lock_guard lock(sh.subs_mu);
      auto& subs = sh.subs;
      if (auto i = find_pair(subs, symbol, exchange)) {
        auto& e = subs[*i];
        // An entry without an owner, or already held by this one, can be taken. The throw comes
        // before the first change, so a refused start leaves the list as it was.
        if (e.owner && *e.owner != owner)
          throw std::runtime_error(symbol + " is already being used by another chart. Pick a different ticker.");
        e.generation = a.generation;
        e.storeKey = a.storeKey;
        e.owner = owner;
        // Trades gathered under the previous generation and store key are dropped, so they are not
        // counted for the new one.
        e.buffer.clear();
        e.trades = 0;
        e.lastTradeMs = 0;
        // A rejected pair gets another try: its rejection and subscribed mark are cleared and the
        // pending flag is set. An entry that was not rejected needs no new request and keeps its
        // mark.
        if (e.rejected) {
          e.rejected.reset();
          e.subscribed = false;
          sh.pending.exchange(true);
        }
        // An owner holds one pair at a time. If "main" moves from pair A to pair B, A stays listed
        // with no owner and B now belongs to "main".
        disown(subs, owner, *i);
      } else {
        // Must come before the push, or it would clear the owner of the new entry too.
        disown(subs, owner, std::nullopt);
        subs.push_back(new_entry(symbol, exchange, a.storeKey, a.generation, owner));
        sh.pending.exchange(true);
      }
    }
    co_return snapshot(sh, sess.task);
  }

  // The load, save and clear functions in the state replace the application's own login store when
  // they are set.
  auto saved = st.load ? st.load(*app) : rithmic_creds::app_load(*app);
  std::string gateway = st.test_gateway.empty() ? app->config().rithmic_test_gateway : st.test_gateway;
  auto resolved = resolve_fresh_creds(a.login, saved, gateway);
  // Throwing here leaves the slot empty and no task running, so the next start begins afresh.
  if (auto* err = std::get_if<std::string>(&resolved)) throw std::runtime_error(*err);
  auto& r = std::get<Resolution>(resolved);
  // The returned error is dropped, so a saved login that could not be cleared does not keep the
  // session from starting.
  if (r.forget) (void)(st.clear ? st.clear(*app) : rithmic_creds::app_clear(*app));

  auto sh = std::make_shared<Shared>();
  sh->status.running = true;
  sh->status.systemName = r.creds.system_name;
  // No lock is needed yet, because the task that will share this block has not been spawned.
  sh->subs.push_back(new_entry(symbol, exchange, a.storeKey, a.generation, owner));

  // The save callback captures the raw `app` pointer, so the application must outlive the task
  // that receives these settings.
  LiveSettings settings;
  settings.timing = st.timing;
  settings.wall_ms = st.wall_ms;
  settings.extra_ca_file = st.extra_ca_file;
  if (st.save)
    settings.save = [save = st.save, app](const rithmic_creds::StoredLogin& l) { return save(*app, l); };
  else
    settings.save = [app](const rithmic_creds::StoredLogin& l) { return rithmic_creds::app_save(*app, l); };
  auto ex = st.task_executor ? *st.task_executor : asio::any_io_executor(app->runtime().io().get_executor());
  // No login has been tried at this point, so the one to remember goes to the task together with
  // the save callback instead of being stored here.
  auto task = runtime::TaskHandle::spawn(ex, run_live(app, r.creds, sh, r.pending, std::move(settings)));
  Json status = snapshot(*sh, task);
  *slot = LiveSession{r.creds, task, sh, std::make_shared<HistoryState>(st.executor)};
  co_return status;
}

// Adds a pair with no owner. If the pair is already listed, its entry is left untouched, the given
// store key and generation are ignored, and `created` is false.
asio::awaitable<Json> rth_live_subscribe(RthLiveState& st, std::string symbol_in, std::string exchange_in,
                                         std::string store_key, std::uint64_t generation) {
  auto [symbol, exchange] = clean_or_throw(symbol_in, exchange_in);
  auto slot = co_await st.session.lock();
  if (!*slot || (*slot)->task.finished()) throw std::runtime_error("No running Rithmic session.");
  auto& sh = *(*slot)->shared;
  bool created = false;
  {
    // The search and the push share one lock, so two callers cannot both miss the pair and list it
    // twice.
    std::lock_guard lock(sh.subs_mu);
    if (!find_pair(sh.subs, symbol, exchange)) {
      sh.subs.push_back(new_entry(symbol, exchange, std::move(store_key), generation, std::nullopt));
      sh.pending.exchange(true);
      created = true;
    }
  }
  Json out;
  out["created"] = created;
  out["status"] = snapshot(sh, (*slot)->task);
  co_return out;
}

// With no session this answers with an empty status instead of failing. A finished session still
// in the slot is reported through its own snapshot.
asio::awaitable<Json> rth_live_status(RthLiveState& st) {
  auto slot = co_await st.session.lock();
  if (!*slot) co_return empty_status();
  co_return snapshot(*(*slot)->shared, (*slot)->task);
}

std::uint64_t release_subs(std::vector<SubState>& subs, std::string_view name) {
  return runtime::release_owned(subs, name);
}

asio::awaitable<std::uint64_t> release_owner(RthLiveState& st, std::string name) {
  auto slot = co_await st.session.lock();
  // Without a session there is nothing to release, which counts as zero and not as an error.
  if (!*slot) co_return 0;
  auto& sh = *(*slot)->shared;
  std::lock_guard lock(sh.subs_mu);
  co_return release_subs(sh.subs, name);
}

// The slot lock is let go before the slow steps, so a new session can be started while the old one
// winds down.
asio::awaitable<void> stop_session(RthLiveState& st, milliseconds budget) {
  std::optional<LiveSession> sess;
  {
    auto slot = co_await st.session.lock();
    sess = std::move(*slot);
    // A moved-from optional still holds a value, so without the reset the slot would look
    // occupied.
    slot->reset();
  }
  if (!sess) co_return;
  // However this ends, abandoned at exit included, the session task is told to stop.
  struct EndTask {
    runtime::TaskHandle task;
    ~EndTask() { task.abort(); }
  } end_task{sess->task};
  // Set before the history logout, so the session task can wind down while that logout is awaited.
  sess->shared->stop = true;
  {
    auto slot = co_await sess->history->plant.lock();
    if (*slot) {
      auto plant = std::move(**slot);
      // Emptied before the logout is awaited, so a stop abandoned midway leaves no half-closed
      // connection for ensure_history to hand out.
      slot->reset();
      // Stays empty when the budget runs out; otherwise it holds the answer or the client's error,
      // and the log line is made from whichever it is.
      std::optional<std::variant<rprotocol::Answer, rprotocol::Error>> result;
      try {
        if (auto a = co_await runtime::with_timeout(plant.handle.logout(), budget)) result = std::move(*a);
      } catch (const rprotocol::Failure& f) {
        result = f.error();
      }
      std::fprintf(stderr, "%s\n", logout_line("history", logout_outcome(result)).c_str());
      std::fflush(stderr);
      plant.handle.abort();
    }
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Counted from the end of the history logout. With a budget of 1000 ms and a grace of 200 ms,
  // the logout may take 1000 ms and this wait another 1200 ms.
  auto until = std::chrono::steady_clock::now() + budget + st.timing.stop_grace;
  // Checks every 5 ms. Whether the task finishes or time runs out, `end_task` aborts it on the way
  // out.
  while (!sess->task.finished() && std::chrono::steady_clock::now() < until) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<Json> rth_live_stop(RthLiveState& st) {
  co_await stop_session(st, st.timing.stop_budget);
  co_return nullptr;
}

asio::awaitable<void> stop_on_exit(RthLiveState& st) {
  (void)co_await runtime::with_timeout(stop_session(st, st.timing.exit_budget), st.timing.exit_limit);
}

webview::Json rth_creds_status(webview::AppHandle& app) {
  return rithmic_creds::creds_status(rithmic_creds::app_load(app));
}

// Unlike the forget step of a start, a failed clear is reported to the caller here.
webview::Json rth_creds_clear(webview::AppHandle& app) {
  if (auto err = rithmic_creds::app_clear(app)) throw std::runtime_error(*err);
  return nullptr;
}

namespace {
// Throws when the key is missing or its value is not a string.
std::string text(const Json& a, const char* k) {
  return a.at(k).get<std::string>();
}
// A missing key and an explicit null both mean "not given"; a value of another type still throws.
std::optional<std::string> opt_text(const Json& a, const char* k) {
  if (!a.contains(k) || a[k].is_null()) return std::nullopt;
  return a[k].get<std::string>();
}
}  // namespace

asio::awaitable<Json> cmd_rth_live_start(webview::AppHandle& app, Json a, std::string) {
  StartArgs s;
  s.symbol = text(a, "symbol");
  s.exchange = text(a, "exchange");
  s.storeKey = text(a, "storeKey");
  s.generation = a.at("generation").get<std::uint64_t>();
  s.owner = opt_text(a, "owner");
  // Absent login fields become empty strings, which resolve_fresh_creds reads as "not typed". An
  // absent password therefore leads to the saved login.
  s.login.user = opt_text(a, "user").value_or("");
  s.login.password = opt_text(a, "password").value_or("");
  s.login.system_name = opt_text(a, "systemName").value_or("");
  s.login.url = opt_text(a, "url");
  // Has three states: true asks to save, false asks to forget, and unset leaves the saved login as
  // it is.
  if (a.contains("remember") && !a["remember"].is_null()) s.login.remember = a["remember"].get<bool>();
  co_return co_await rth_live_start(&app, app.state<RthLiveState>(), std::move(s));
}

asio::awaitable<Json> cmd_rth_live_subscribe(webview::AppHandle& app, Json a, std::string) {
  co_return co_await rth_live_subscribe(app.state<RthLiveState>(), text(a, "symbol"), text(a, "exchange"),
                                        text(a, "storeKey"), a.at("generation").get<std::uint64_t>());
}

asio::awaitable<Json> cmd_rth_live_release(webview::AppHandle& app, Json a, std::string) {
  co_return Json(co_await release_owner(app.state<RthLiveState>(), trim(text(a, "owner"))));
}

asio::awaitable<Json> cmd_rth_live_status(webview::AppHandle& app, Json, std::string) {
  co_return co_await rth_live_status(app.state<RthLiveState>());
}

asio::awaitable<Json> cmd_rth_live_stop(webview::AppHandle& app, Json, std::string) {
  co_return co_await rth_live_stop(app.state<RthLiveState>());
}

asio::awaitable<Json> cmd_rth_front_month(webview::AppHandle& app, Json a, std::string) {
  co_return co_await rth_front_month(app.state<RthLiveState>(), text(a, "symbol"), text(a, "exchange"));
}

asio::awaitable<Json> cmd_rth_list_systems(webview::AppHandle& app, Json a, std::string) {
  auto& st = app.state<RthLiveState>();
  // Same precedence as in rth_live_start: a gateway set in the state wins over the configured one.
  std::string gateway = st.test_gateway.empty() ? app.config().rithmic_test_gateway : st.test_gateway;
  co_return co_await rth_list_systems(st, opt_text(a, "url"), std::move(gateway));
}

// The bounds are passed on as signed milliseconds; window_secs later rejects empty or out-of-range
// windows.
asio::awaitable<Json> cmd_rth_load_ticks(webview::AppHandle& app, Json a, std::string) {
  co_return co_await rth_load_ticks(app.state<RthLiveState>(), text(a, "symbol"), text(a, "exchange"),
                                    a.at("startMs").get<std::int64_t>(), a.at("endMs").get<std::int64_t>());
}

asio::awaitable<Json> cmd_rth_load_time_bars(webview::AppHandle& app, Json a, std::string) {
  co_return co_await rth_load_time_bars(app.state<RthLiveState>(), text(a, "symbol"), text(a, "exchange"),
                                        a.at("startMs").get<std::int64_t>(), a.at("endMs").get<std::int64_t>());
}

}  // namespace rithmic_live
