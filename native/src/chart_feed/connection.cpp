/*
 * Opens, reports and ends the single TWS connection kept in ChartFeedState. A connect runs under
 * connect_lock but holds the client slot only for short checks, so status and disconnect are not
 * blocked while it dials. Disconnect and exit raise `generation` first, which tells a dial in
 * progress that its result is no longer wanted, then empty the holds, the bar and tick registries
 * and the client slot.
 */
#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <stdexcept>

#include "chart_feed/commands.hpp"
#include "chart_feed/contract.hpp"

namespace chart_feed {

namespace asio = boost::asio;
using asio::ip::tcp;

// The locks all run on the one executor given. An empty `wall` falls back to now_ms, so wall_ms
// can be called without a check.
ChartFeedState::ChartFeedState(Timing t, std::function<std::int64_t()> wall, asio::any_io_executor ex)
    : client(ex),
      connect_lock(ex),
      holds(ex),
      bars(ex),
      ticks(std::make_shared<TickRegistry>(ex)),
      timing(t),
      wall_ms(wall ? std::move(wall) : std::function<std::int64_t()>(now_ms)),
      lock_executor(ex) {}

Json to_json(const DirectStatus& s) {
  Json j = Json::object();
  j["connected"] = s.connected;
  j["server_version"] = s.server_version ? Json(*s.server_version) : Json(nullptr);
  j["connection_time"] = s.connection_time ? Json(*s.connection_time) : Json(nullptr);
  j["feeds"] = s.feeds;
  j["tickers"] = s.tickers;
  return j;
}

DirectStatus status_of(const tws::Client& c) {
  DirectStatus s;
  s.connected = c.is_connected();
  s.server_version = c.server_version();
  s.connection_time = c.connection_time();
  return s;
}

// Copies the pointer and frees the slot on return, so the caller can use the client without
// blocking others. The result is null when there is no client.
asio::awaitable<ClientPtr> take_client(ChartFeedState& st) {
  auto slot = co_await st.client.lock();
  co_return *slot;
}

namespace {

// Opens and at once closes a TCP connection; a refusal or other failure is not this stage's to report.
asio::awaitable<void> knock(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(host, std::to_string(port), asio::as_tuple(asio::use_awaitable));
  // A failed lookup ends the knock normally, which counts as an answer; the connection attempt
  // that follows meets the failure and reports it.
  if (rec) co_return;
  tcp::socket s(ex);
  auto [cec, ep] = co_await asio::async_connect(s, endpoints, asio::as_tuple(asio::use_awaitable));
  (void)cec;
  boost::system::error_code ignored;
  s.close(ignored);
}

std::runtime_error could_not(const std::string& address, const std::string& why) {
  return std::runtime_error("Could not connect to " + address + ": " + why);
}

asio::awaitable<ClientPtr> dial_ib(const Timing& timing, const std::string& host, std::uint16_t port,
                                   const std::string& address, std::int32_t client_id) {
  // False only when the time runs out. A refused port comes back quickly as true, and the
  // handshake stage then gives the actual reason.
  bool answered = co_await with_timeout(knock(host, port), timing.probe);
  if (!answered) throw could_not(address, "No answer within 3 seconds (timed out)");
  std::optional<ClientPtr> shake;
  std::string failure;
  try {
    shake = co_await with_timeout(tws::Client::connect(address, client_id), timing.handshake);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) throw could_not(address, failure);
  // An empty optional with no failure text means the time limit ended the handshake.
  if (!shake)
    throw could_not(address, "It answered, but the IB handshake did not finish within 30 seconds (timed out)");
  co_return std::move(*shake);
}

}  // namespace

asio::awaitable<Json> ib_direct_connect(ChartFeedState& st, std::string host, std::uint16_t port,
                                        std::int32_t client_id) {
  {
    // A live connection is reported at once, without queueing behind another attempt and whatever
    // host or port was asked for.
    auto slot = co_await st.client.lock();
    if (*slot && (*slot)->is_connected()) co_return to_json(status_of(**slot));
  }
  auto attempt = co_await st.connect_lock.lock();
  std::uint64_t snapshot;
  {
    auto slot = co_await st.client.lock();
    // Checked again because another call may have connected while this one waited for
    // connect_lock. A client that has lost its connection is dropped here.
    if (*slot) {
      if ((*slot)->is_connected()) co_return to_json(status_of(**slot));
      slot->reset();
    }
    snapshot = st.generation.load();
  }
  std::string address = host + ":" + std::to_string(port);
  ClientPtr fresh = co_await dial_ib(st.timing, host, port, address, client_id);
  {
    auto slot = co_await st.client.lock();
    // If the count was 4 at the snapshot and a disconnect made it 5 during the dial, the new
    // client is discarded. Disconnect raises the count before it locks the slot, so either this
    // check sees the change or the disconnect finds the new client in the slot and removes it.
    // Moving either step outside that order would let a connection survive a disconnect.
    if (st.generation.load() != snapshot) {
      slot.unlock();
      fresh.reset();
      throw std::runtime_error("Disconnected while connecting");
    }
    // Taken while `fresh` is still ours, as it is moved away below. Feeds and tickers stay empty
    // in this reply; ib_direct_status is what fills them.
    DirectStatus s = status_of(*fresh);
    *slot = fresh;
    // Freed before the streams restart, so other commands can reach the client meanwhile.
    // connect_lock stays held until the end.
    slot.unlock();
    // Back after the gateway went: the windows' tick streams died with the old connection.
    co_await resume_ticks(st, std::move(fresh));
    co_return to_json(s);
  }
}

asio::awaitable<Json> ib_direct_status(ChartFeedState& st) {
  // The three locks are taken one after another and never together, so the parts of the reply may
  // come from slightly different moments.
  DirectStatus s;
  {
    auto slot = co_await st.client.lock();
    if (*slot) s = status_of(**slot);
  }
  {
    auto reg = co_await st.bars.lock();
    for (const auto& [k, e] : *reg) s.feeds.push_back(k);
  }
  {
    auto reg = co_await st.ticks->lock();
    for (const auto& [k, e] : *reg) s.tickers.push_back(k);
  }
  // std::map keeps keys in byte order already; sorting states the contract.
  std::sort(s.feeds.begin(), s.feeds.end());
  std::sort(s.tickers.begin(), s.tickers.end());
  co_return to_json(s);
}

asio::awaitable<Json> ib_direct_disconnect(ChartFeedState& st) {
  st.generation.fetch_add(1);
  // A chosen disconnect ends every stream: the windows ask again when they connect.
  auto holds = co_await st.holds.lock();
  // `holds` stays locked until both registries are empty. The order is holds first, then a
  // registry; code that nests them the other way round could deadlock with this.
  holds->clear();
  {
    auto reg = co_await st.bars.lock();
    // The entries are moved out and aborted after the unlock, so no task is cancelled under the
    // registry lock. A moved-from map has no promised content, hence the clear().
    auto taken = std::move(*reg);
    reg->clear();
    reg.unlock();
    for (auto& [k, e] : taken) e.task.abort();
  }
  {
    auto reg = co_await st.ticks->lock();
    auto taken = std::move(*reg);
    reg->clear();
    reg.unlock();
    for (auto& [k, t] : taken) t.abort();
  }
  holds.unlock();
  ClientPtr gone;
  {
    auto slot = co_await st.client.lock();
    gone = std::move(*slot);
    slot->reset();
  }
  // Released outside the slot lock. Work that still holds its own copy of the pointer keeps the
  // client alive until it finishes.
  gone.reset();
  co_return nullptr;
}

asio::awaitable<void> ib_stop_on_exit(ChartFeedState& st, milliseconds limit) {
  st.generation.fetch_add(1);
  std::vector<TaskHandle> tasks;
  {
    auto holds = co_await st.holds.lock();
    holds->clear();
  }
  {
    auto reg = co_await st.bars.lock();
    // Handles are copied and kept, unlike in a disconnect, because the wait below asks each one
    // whether its task has finished.
    for (auto& [k, e] : *reg) tasks.push_back(e.task);
    reg->clear();
  }
  {
    auto reg = co_await st.ticks->lock();
    for (auto& [k, t] : *reg) tasks.push_back(t);
    reg->clear();
  }
  std::weak_ptr<const void> connection;
  ClientPtr client;
  {
    auto slot = co_await st.client.lock();
    client = std::move(*slot);
    slot->reset();
  }
  for (auto& t : tasks) t.abort();
  // The connection ends now, its reading (where ticks are sent on) with it: history requests
  // still waiting for TWS hold the client, and they end with it rather than holding the exit.
  if (client) {
    // A weak pointer watches the connection without prolonging it. If there was no client it stays
    // empty, counts as expired, and only the tasks are waited for.
    connection = client->lifetime();
    client->close();
    client.reset();
  }
  auto stopped = [&] {
    return connection.expired() &&
           std::all_of(tasks.begin(), tasks.end(), [](const TaskHandle& t) { return t.finished(); });
  };
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto end = std::chrono::steady_clock::now() + limit;
  // Looks every 5 ms, and not at all if everything has already stopped. Past the deadline it
  // returns without an error, even if something is still running.
  while (!stopped() && std::chrono::steady_clock::now() < end) {
    timer.expires_after(milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
  }
}

}  // namespace chart_feed
