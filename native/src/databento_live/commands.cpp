/*
 * Serves the page's commands for a single live Databento session held in a locked slot. The cmd_
 * functions unpack JSON and call the db_live_ functions, which take the slot's async lock first
 * and, to change the symbol list, subs_mu second. A start spawns run_live or edits the running
 * session's list and raises a flag in the state shared with that task. Start, subscribe and status
 * answer with a snapshot taken while the slot is locked.
 */
#include "databento_live/commands.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

#include "chart_feed/contract.hpp"
#include "databento_live/session.hpp"
#include "dbn/live_client.hpp"
#include "runtime/owners.hpp"

namespace databento_live {

namespace asio = boost::asio;

namespace {

constexpr std::uint64_t kDefaultHeartbeat = 10, kMinHeartbeat = 5, kMaxHeartbeat = 1800;

std::runtime_error fail(std::string text) {
  return std::runtime_error(std::move(text));
}

// Trimmed and upper-cased; a symbol goes on the gateway's control line as it stands, so one that
// could add fields or lines to it is refused.
std::string clean_symbol(const std::string& symbol) {
  std::string s = chart_feed::clean_upper(symbol);
  if (s.empty()) throw fail("No symbol to subscribe.");
  if (!dbn::symbol_is_safe(s)) throw fail("A Databento symbol cannot hold control characters, \"|\", \",\" or \"=\".");
  return s;
}

std::optional<__int128> replay_start(std::optional<std::int64_t> ms) {
  if (!ms) return std::nullopt;
  return replay_start_ns(*ms);
}

SubState new_entry(std::string symbol, std::string store_key, std::uint64_t generation,
                   std::optional<std::string> owner, std::optional<__int128> start) {
  SubState s;
  s.symbol = std::move(symbol);
  s.store_key = std::move(store_key);
  s.generation = generation;
  s.owner = std::move(owner);
  s.replay_start = start;
  return s;
}

// The entries stay in the list; only the owner's claim on them goes, which leaves them free for
// another chart to take.
void disown(std::vector<SubState>& subs, const std::string& owner) {
  for (auto& s : subs)
    if (s.owner == owner) s.owner.reset();
}

// An absent key and a JSON null both count as not given.
std::optional<std::string> opt_text(const Json& a, const char* k) {
  if (!a.contains(k) || a[k].is_null()) return std::nullopt;
  return a[k].get<std::string>();
}
template <class T>
std::optional<T> opt_num(const Json& a, const char* k) {
  if (!a.contains(k) || a[k].is_null()) return std::nullopt;
  return a[k].get<T>();
}
std::string text(const Json& a, const char* k) {
  return a.at(k).get<std::string>();
}

}  // namespace

// No request gives 10; a request of 2 is raised to 5 and one of 5000 is cut to 1800.
std::uint64_t heartbeat_of(std::optional<std::uint64_t> asked) {
  if (!asked) return kDefaultHeartbeat;
  return std::clamp(*asked, kMinHeartbeat, kMaxHeartbeat);
}

__int128 replay_start_ns(std::int64_t ms) {
  // Rounds down, also for times before 1970, where division rounds toward zero: -1500 ms gives -1
  // and a remainder of -500, so -2. An exact -2000 ms has no remainder and stays at -2.
  std::int64_t secs = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  if (secs < chart_feed::kMinSeconds || secs > chart_feed::kMaxSeconds)
    throw fail("Bad replay start (" + std::to_string(ms) + " ms): timestamp was not in range");
  // Widened before multiplying, because from about 9.2 trillion ms the product no longer fits in
  // 64 bits.
  return __int128(ms) * 1'000'000;
}

asio::awaitable<Json> db_live_start(webview::AppHandle* app, DbLiveState& st, StartArgs a) {
  // The arguments are checked before the slot is locked, so a bad request leaves a running session
  // untouched.
  std::string symbol = clean_symbol(a.symbol);
  if (chart_feed::trim(a.key).empty()) throw fail("No Databento key on file.");
  std::string dataset = chart_feed::trim(a.dataset);
  if (dataset.empty()) throw fail("No dataset named.");
  auto start = replay_start(a.replay_start_ms);
  std::string owner = a.owner.value_or("main");

  auto slot = co_await st.slot.lock();
  // A task that has ended by itself still fills the slot. It is cleared here so that this start
  // spawns a new session instead of adding symbols to a dead one.
  if (*slot && (*slot)->task.finished()) {
    (*slot)->task.abort();
    slot->reset();
  }
  // A running session keeps the key, dataset and heartbeat it was started with; the request only
  // changes its symbols.
  if (*slot) {
    Shared& sh = *(*slot)->shared;
    {
      std::lock_guard lock(sh.subs_mu);
      auto it = std::find_if(sh.subs.begin(), sh.subs.end(), [&](const SubState& s) { return s.symbol == symbol; });
      if (it != sh.subs.end()) {
        // An entry without an owner can be taken over, and so can the caller's own. Another
        // owner's entry is refused before anything has changed.
        if (it->owner && *it->owner != owner)
          throw fail(symbol + " is already being used by another chart. Pick a different ticker.");
        std::size_t at = static_cast<std::size_t>(it - sh.subs.begin());
        sh.subs[at].retarget(a.store_key, a.generation, owner, start);
        // An owner keeps one symbol at a time, so its claims on the other entries are dropped and
        // those entries stay in the list.
        for (std::size_t i = 0; i < sh.subs.size(); ++i)
          if (i != at && sh.subs[i].owner == owner) sh.subs[i].owner.reset();
        // A symbol already in the list raises restart, while a new one raises pending.
        sh.restart.exchange(true);
      } else {
        // Must come before the push, or the new entry would lose its owner too.
        disown(sh.subs, owner);
        sh.subs.push_back(new_entry(symbol, a.store_key, a.generation, owner, start));
        sh.pending.exchange(true);
      }
    }
    co_return snapshot(sh, (*slot)->task);
  }

  auto shared = std::make_shared<Shared>(dataset, new_entry(symbol, a.store_key, a.generation, owner, start));
  auto ex = co_await asio::this_coro::executor;
  TaskHandle task =
      TaskHandle::spawn(ex, run_live(app, a.key, dataset, shared, heartbeat_of(a.heartbeat_secs), st.settings));
  // The slot is still locked, so no other command can see the task before it has been stored.
  Json reply = snapshot(*shared, task);
  *slot = LiveSession{task, shared};
  co_return reply;
}

asio::awaitable<Json> db_live_subscribe(DbLiveState& st, std::string symbol_in, std::string store_key,
                                        std::uint64_t generation, std::optional<std::int64_t> replay_start_ms) {
  std::string symbol = clean_symbol(symbol_in);
  auto start = replay_start(replay_start_ms);
  auto slot = co_await st.slot.lock();
  // Unlike a start, this does not create a session.
  if (!*slot || (*slot)->task.finished()) throw fail("No running Databento session.");
  Shared& sh = *(*slot)->shared;
  bool created = false;
  {
    std::lock_guard lock(sh.subs_mu);
    auto it = std::find_if(sh.subs.begin(), sh.subs.end(), [&](const SubState& s) { return s.symbol == symbol; });
    // A symbol already listed is left as it is: the given store key, generation and replay start
    // are dropped and created stays false. A new entry gets no owner.
    if (it == sh.subs.end()) {
      sh.subs.push_back(new_entry(symbol, std::move(store_key), generation, std::nullopt, start));
      sh.pending.exchange(true);
      created = true;
    }
  }
  Json reply = Json::object();
  reply["created"] = created;
  reply["status"] = snapshot(sh, (*slot)->task);
  co_return reply;
}

std::uint64_t release_subs(std::vector<SubState>& subs, const std::string& name) {
  return runtime::release_owned(subs, name);
}

asio::awaitable<std::uint64_t> release_owner(DbLiveState& st, std::string name) {
  auto slot = co_await st.slot.lock();
  if (!*slot) co_return 0;
  Shared& sh = *(*slot)->shared;
  // A std::mutex must be unlocked by the thread that locked it, so no co_await may follow while
  // this is held: the coroutine could resume on another thread.
  std::lock_guard lock(sh.subs_mu);
  co_return release_subs(sh.subs, name);
}

asio::awaitable<Json> db_live_release(DbLiveState& st, std::string owner) {
  co_return co_await release_owner(st, chart_feed::trim(owner));
}

asio::awaitable<Json> db_live_stop(DbLiveState& st) {
  auto slot = co_await st.slot.lock();
  // Stopping with no session is no error and gives the same null reply.
  if (*slot) {
    (*slot)->task.abort();
    slot->reset();
  }
  co_return nullptr;
}

asio::awaitable<Json> db_live_status(DbLiveState& st) {
  auto slot = co_await st.slot.lock();
  if (!*slot) co_return empty_status();
  co_return snapshot(*(*slot)->shared, (*slot)->task);
}

asio::awaitable<void> db_stop_on_exit(DbLiveState& st, std::chrono::milliseconds limit) {
  TaskHandle task;
  {
    auto slot = co_await st.slot.lock();
    if (!*slot) co_return;
    // The task handle is copied out and the slot freed before the wait, so other commands are not
    // held up by it.
    task = (*slot)->task;
    slot->reset();
  }
  task.abort();
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto end = std::chrono::steady_clock::now() + limit;
  // Aborting only asks the task to end, so its state is polled every 5 ms. After the limit this
  // returns even if the task is still running.
  while (!task.finished() && std::chrono::steady_clock::now() < end) {
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

asio::awaitable<Json> cmd_db_live_start(webview::AppHandle& app, Json a, std::string) {
  // The values fill StartArgs by position, so their order must follow its fields.
  StartArgs s{text(a, "key"),
              text(a, "dataset"),
              text(a, "symbol"),
              text(a, "storeKey"),
              a.at("generation").get<std::uint64_t>(),
              opt_num<std::int64_t>(a, "replayStartMs"),
              opt_num<std::uint64_t>(a, "heartbeatSecs"),
              opt_text(a, "owner")};
  // The app's address is passed on to run_live, which goes on after this command returns, so the
  // app must outlive the session.
  co_return co_await db_live_start(&app, app.state<DbLiveState>(), std::move(s));
}

asio::awaitable<Json> cmd_db_live_subscribe(webview::AppHandle& app, Json a, std::string) {
  co_return co_await db_live_subscribe(app.state<DbLiveState>(), text(a, "symbol"), text(a, "storeKey"),
                                       a.at("generation").get<std::uint64_t>(),
                                       opt_num<std::int64_t>(a, "replayStartMs"));
}

asio::awaitable<Json> cmd_db_live_release(webview::AppHandle& app, Json a, std::string) {
  co_return co_await db_live_release(app.state<DbLiveState>(), text(a, "owner"));
}

asio::awaitable<Json> cmd_db_live_stop(webview::AppHandle& app, Json, std::string) {
  co_return co_await db_live_stop(app.state<DbLiveState>());
}

asio::awaitable<Json> cmd_db_live_status(webview::AppHandle& app, Json, std::string) {
  co_return co_await db_live_status(app.state<DbLiveState>());
}

}  // namespace databento_live
