#include "tws/client.hpp"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "tws/timezone.hpp"

namespace tws {

namespace asio = boost::asio;
using asio::ip::tcp;

// Inboxes hold what the reader has decoded until the request's task takes it; a stream of ticks
// is never throttled by the reader. Bar updates do not queue one by one: they wait in their
// request's mailbox, one per bar start, and one marker item in the inbox tells the task to take
// them. What still fills an inbox (or more distinct bars than kMaxPendingBars) ends the request
// with kOverflowText rather than losing items silently. One place of each inbox is kept for the
// item that ends it.
constexpr std::size_t kInboxCapacity = 1u << 16;
constexpr std::size_t kMaxPendingBars = 1u << 18;

struct BarKey {
  std::int64_t value;  // seconds, or days for a date alone
  bool date_only;
  bool operator==(const BarKey&) const = default;
};
struct BarKeyHash {
  std::size_t operator()(const BarKey& k) const { return std::hash<std::int64_t>{}(k.value) ^ (k.date_only ? 1 : 0); }
};
BarKey key_of(const BarTime& t) {
  return {t.date_only ? std::int64_t(t.days) : t.seconds, t.date_only};
}

struct Mailbox {
  explicit Mailbox(asio::any_io_executor ex) : inbox(std::move(ex), kInboxCapacity) {}
  Inbox inbox;
  std::atomic<std::size_t> queued{0};  // items sent and not yet taken

  std::mutex mu;  // guards the pending updates
  std::vector<Bar> updates;
  std::unordered_map<BarKey, std::size_t, BarKeyHash> slot;  // bar start -> position in updates
  bool marked = false;                                       // a marker waits in the inbox

  /// Queues an item unless only the place kept for the end is left.
  bool push(Item&& item) {
    if (queued.fetch_add(1) >= kInboxCapacity - 1) {
      --queued;
      return false;
    }
    if (inbox.try_send(boost::system::error_code{}, std::move(item))) return true;
    --queued;
    return false;
  }
  /// The item that ends the request; it takes the kept place.
  void finish(Item&& item) {
    ++queued;
    if (!inbox.try_send(boost::system::error_code{}, std::move(item))) --queued;
  }
  /// Keeps the newest update of each bar; answers false when too many bars wait. `mark` says
  /// that the task must be told (no marker waits for it yet).
  bool coalesce(const std::vector<Bar>& bars, bool& mark) {
    std::lock_guard lock(mu);
    for (const Bar& bar : bars) {
      BarKey k = key_of(bar.time);
      // The forming bar is almost always the last one pending.
      if (!updates.empty() && key_of(updates.back().time) == k) {
        updates.back() = bar;
      } else if (auto it = slot.find(k); it != slot.end()) {
        updates[it->second] = bar;
      } else {
        if (updates.size() >= kMaxPendingBars) return false;
        slot.emplace(k, updates.size());
        updates.push_back(bar);
      }
    }
    mark = !std::exchange(marked, true);
    return true;
  }
  std::vector<Bar> take_updates() {
    std::lock_guard lock(mu);
    marked = false;
    slot.clear();
    return std::exchange(updates, {});
  }
};

struct Conn : std::enable_shared_from_this<Conn> {
  explicit Conn(asio::any_io_executor ex) : strand(asio::make_strand(ex)), socket(strand) {}

  asio::strand<asio::any_io_executor> strand;
  tcp::socket socket;
  std::string rbuf;
  std::size_t rpos = 0;
  std::atomic<bool> connected{false};
  int server_version = 0;
  int client_id = 0;
  std::optional<std::string> connection_time;

  struct Route {
    std::shared_ptr<Mailbox> box;
    std::shared_ptr<const Tap> tap;
  };
  std::mutex mu;
  std::unordered_map<int, Route> routes;
  std::atomic<std::uint64_t> routes_changed{0};  // raised by every change of `routes`
  // The reader's copy of the route it delivered to last, good while routes_changed stays the
  // same: a flood for one request takes no lock and no reference count per item. Strand only.
  int last_id = -1;
  std::uint64_t last_seen = ~std::uint64_t(0);
  Route last_route;
  // Updates the reader has decoded since its last read from the socket, all for one request:
  // handed to its mailbox under one lock before the reader waits again, or before anything
  // else is delivered. Strand only.
  int staged_id = -1;
  std::shared_ptr<Mailbox> staged_box;
  std::vector<Bar> staged;
  bool ended = false;
  std::atomic<int> next_id{1};
  std::deque<std::string> wq;  // strand only

  std::shared_ptr<Mailbox> open_route(int id, Tap tap) {
    auto box = std::make_shared<Mailbox>(strand.get_inner_executor());
    std::lock_guard lock(mu);
    if (ended) throw Error(std::string(kConnectionLost));
    routes.emplace(id, Route{box, tap ? std::make_shared<const Tap>(std::move(tap)) : nullptr});
    ++routes_changed;
    return box;
  }

  void close_route(int id) {
    std::lock_guard lock(mu);
    routes.erase(id);
    ++routes_changed;
  }

  void deliver(int id, Item&& item) {
    if (id != last_id || routes_changed.load() != last_seen) {
      std::lock_guard lock(mu);
      last_seen = routes_changed.load();
      auto it = routes.find(id);
      if (it == routes.end()) {
        last_id = -1;
        last_route = {};
        return;
      }
      last_id = id;
      last_route = it->second;
    }
    const Route& route = last_route;
    if (route.tap && (*route.tap)(item)) return;
    if (auto* up = std::get_if<BarUpdate>(&item)) {
      if (staged_box && staged_id != id) flush_staged();
      staged_id = id;
      staged_box = route.box;
      staged.push_back(up->bar);
      return;
    }
    flush_staged();
    if (!route.box->push(std::move(item))) overflow(id, *route.box);
  }

  void flush_staged() {
    if (!staged_box) return;
    auto box = std::move(staged_box);
    bool mark = false;
    bool ok = box->coalesce(staged, mark);
    staged.clear();
    if (ok && mark) ok = box->push(Item(BarUpdates{}));
    if (!ok) overflow(staged_id, *box);
  }

  // The request's task falls too far behind: nothing more is routed to it, and it learns why.
  void overflow(int id, Mailbox& box) {
    {
      std::lock_guard lock(mu);
      if (routes.erase(id) == 0) return;
      ++routes_changed;
    }
    box.finish(Item(Failure{kOverflowCode, std::string(kOverflowText)}));
  }

  void end(const std::string& text) {
    connected = false;
    std::unordered_map<int, Route> gone;
    {
      std::lock_guard lock(mu);
      if (ended) return;
      ended = true;
      gone.swap(routes);
      ++routes_changed;
    }
    for (auto& [id, route] : gone) route.box->finish(Item(Closed{text}));
  }

  void send(std::string frame) {
    asio::post(strand, [self = shared_from_this(), f = std::move(frame)]() mutable {
      if (!self->socket.is_open()) return;
      self->wq.push_back(std::move(f));
      if (self->wq.size() == 1) self->write_next();
    });
  }

  void write_next() {
    asio::async_write(
        socket, asio::buffer(wq.front()),
        asio::bind_executor(strand, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
          if (ec) {
            self->wq.clear();
            self->end(std::string(kConnectionLost));
            return;
          }
          self->wq.pop_front();
          if (!self->wq.empty()) self->write_next();
        }));
  }

  void close() {
    end("The connection to TWS was closed.");
    asio::post(strand, [self = shared_from_this()] {
      boost::system::error_code ec;
      self->socket.shutdown(tcp::socket::shutdown_both, ec);
      self->socket.close(ec);
    });
  }

  // Reads until one whole frame is buffered and answers its payload (valid until the next read).
  asio::awaitable<std::optional<std::string_view>> read_frame() {
    for (;;) {
      std::string_view rest(rbuf.data() + rpos, rbuf.size() - rpos);
      std::size_t before = rest.size();
      if (auto f = next_frame(rest)) {
        rpos += before - rest.size();
        co_return f;
      }
      flush_staged();  // what was decoded goes out before the reader waits
      if (rpos > 0) {
        rbuf.erase(0, rpos);
        rpos = 0;
      }
      std::size_t have = rbuf.size();
      rbuf.resize(have + 64 * 1024);
      auto [ec, n] = co_await socket.async_read_some(asio::buffer(rbuf.data() + have, 64 * 1024),
                                                     asio::as_tuple(asio::use_awaitable));
      rbuf.resize(have + n);
      if (ec) co_return std::nullopt;
    }
  }

  static asio::awaitable<void> read_loop(std::shared_ptr<Conn> self) {
    try {
      for (;;) {
        auto frame = co_await self->read_frame();
        if (!frame) break;
        Decoded d = decode(*frame, self->server_version);
        if (d.item && d.req_id >= 0) {
          self->deliver(d.req_id, std::move(*d.item));
          if (d.then) self->deliver(d.req_id, std::move(*d.then));
        }
      }
    } catch (const std::exception&) {
      // a malformed stream ends the connection like a drop does
    }
    self->flush_staged();
    self->end(std::string(kConnectionLost));
    boost::system::error_code ec;
    self->socket.close(ec);
  }
};

Subscription::Subscription(std::shared_ptr<Conn> conn, int id, Kind kind, bool streaming, Tap tap)
    : conn_(std::move(conn)),
      box_(conn_->open_route(id, std::move(tap))),
      id_(id),
      kind_(kind),
      streaming_(streaming) {}

Subscription::~Subscription() {
  conn_->close_route(id_);
  if (ended_ || !conn_->connected) return;
  switch (kind_) {
    case Kind::History: conn_->send(encode_cancel_historical_data(id_)); break;
    case Kind::MarketData: conn_->send(encode_cancel_mkt_data(id_)); break;
    case Kind::HeadTimestamp: conn_->send(encode_cancel_head_timestamp(id_)); break;
    case Kind::Details: break;
  }
}

asio::awaitable<Item> Subscription::next() {
  Item item = co_await box_->inbox.async_receive(asio::use_awaitable);
  --box_->queued;
  if (auto* ups = std::get_if<BarUpdates>(&item)) ups->bars = box_->take_updates();
  // An overflow leaves the request running with TWS: dropping the subscription cancels it.
  auto* failure = std::get_if<Failure>(&item);
  bool terminal = (failure && failure->code != kOverflowCode) || std::holds_alternative<Closed>(item) ||
                  std::holds_alternative<DetailsEnd>(item) || std::holds_alternative<HeadTimestamp>(item) ||
                  (!streaming_ && std::holds_alternative<HistoryEnd>(item));
  if (terminal) ended_ = true;
  co_return item;
}

namespace {

std::pair<std::string, std::string> split_address(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return {address, "7497"};
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, address.substr(colon + 1)};
}

}  // namespace

asio::awaitable<std::shared_ptr<Client>> Client::connect(std::string address, int client_id) {
  auto ex = co_await asio::this_coro::executor;
  auto conn = std::make_shared<Conn>(ex);
  conn->client_id = client_id;
  auto [host, port] = split_address(address);

  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
  if (rec) throw Error(rec.message());
  auto [cec, ep] = co_await asio::async_connect(conn->socket, endpoints, asio::as_tuple(asio::use_awaitable));
  if (cec) throw Error(cec.message());
  conn->socket.set_option(tcp::no_delay(true));

  std::string hello = greeting();
  auto [wec, wn] = co_await asio::async_write(conn->socket, asio::buffer(hello), asio::as_tuple(asio::use_awaitable));
  if (wec) throw Error(wec.message());

  auto first = co_await conn->read_frame();
  if (!first) throw Error("TWS closed the connection during the handshake.");
  {
    Reader r(*first);
    conn->server_version = r.integer();
    if (r.more()) {
      std::string_view when = r.text();
      if (auto t = parse_tws_time(when)) conn->connection_time = format_zoned(*t);
    }
  }
  if (conn->server_version < kMinClientVersion)
    throw Error("TWS answered with server version " + std::to_string(conn->server_version) +
                ", older than this client supports.");

  std::string start = encode_start_api(client_id);
  auto [sec, sn] = co_await asio::async_write(conn->socket, asio::buffer(start), asio::as_tuple(asio::use_awaitable));
  if (sec) throw Error(sec.message());

  for (;;) {
    auto frame = co_await conn->read_frame();
    if (!frame) throw Error("TWS closed the connection during the handshake.");
    Decoded d = decode(*frame, conn->server_version);
    if (d.msg_id == in::kNextValidId) break;
    if (d.msg_id == in::kError && !is_notice(d.error_code) && d.req_id < 0)
      throw Error(error_text(d.error_code, d.error_text), d.error_code);
  }
  conn->connected = true;
  asio::co_spawn(conn->strand, Conn::read_loop(conn), asio::detached);
  co_return std::make_shared<Client>(conn);
}

Client::Client(std::shared_ptr<Conn> conn) : conn_(std::move(conn)) {}
Client::~Client() {
  conn_->close();
}

bool Client::is_connected() const {
  return conn_->connected;
}
int Client::server_version() const {
  return conn_->server_version;
}
int Client::client_id() const {
  return conn_->client_id;
}
std::optional<std::string> Client::connection_time() const {
  return conn_->connection_time;
}
std::weak_ptr<const void> Client::lifetime() const {
  return conn_;
}
void Client::close() {
  conn_->close();
}

std::unique_ptr<Subscription> Client::historical_data(const HistoryRequest& r) {
  int id = conn_->next_id++;
  auto sub = std::make_unique<Subscription>(conn_, id, Subscription::Kind::History, r.keep_up_to_date);
  conn_->send(encode_historical_data(conn_->server_version, id, r));
  return sub;
}

std::unique_ptr<Subscription> Client::market_data(const Contract& c, std::string_view generic, bool snapshot,
                                                  bool regulatory, Tap tap) {
  int id = conn_->next_id++;
  auto sub = std::make_unique<Subscription>(conn_, id, Subscription::Kind::MarketData, true, std::move(tap));
  conn_->send(encode_mkt_data(conn_->server_version, id, c, generic, snapshot, regulatory));
  return sub;
}

std::unique_ptr<Subscription> Client::head_timestamp_request(const Contract& c, std::string_view what, bool rth) {
  int id = conn_->next_id++;
  auto sub = std::make_unique<Subscription>(conn_, id, Subscription::Kind::HeadTimestamp, false);
  conn_->send(encode_head_timestamp(id, c, what, rth));
  return sub;
}

std::unique_ptr<Subscription> Client::contract_details_request(const Contract& c) {
  int id = conn_->next_id++;
  auto sub = std::make_unique<Subscription>(conn_, id, Subscription::Kind::Details, false);
  conn_->send(encode_contract_details(id, c));
  return sub;
}

asio::awaitable<std::vector<Bar>> Client::historical_bars(HistoryRequest r) {
  r.keep_up_to_date = false;
  auto sub = historical_data(r);
  std::vector<Bar> bars;
  for (;;) {
    Item item = co_await sub->next();
    if (auto* b = std::get_if<HistoryBatch>(&item)) {
      if (bars.empty())
        bars = std::move(b->bars);
      else
        bars.insert(bars.end(), b->bars.begin(), b->bars.end());
    } else if (std::holds_alternative<HistoryEnd>(item)) {
      co_return bars;
    } else if (auto* f = std::get_if<Failure>(&item)) {
      throw Error(f->text, f->code);
    } else if (auto* c = std::get_if<Closed>(&item)) {
      throw Error(c->text);
    }
  }
}

asio::awaitable<std::int64_t> Client::head_timestamp(Contract c, std::string what, bool rth) {
  auto sub = head_timestamp_request(c, what, rth);
  for (;;) {
    Item item = co_await sub->next();
    if (auto* h = std::get_if<HeadTimestamp>(&item)) co_return h->seconds;
    if (auto* f = std::get_if<Failure>(&item)) throw Error(f->text, f->code);
    if (auto* cl = std::get_if<Closed>(&item)) throw Error(cl->text);
  }
}

asio::awaitable<std::vector<ContractDetails>> Client::contract_details(Contract c) {
  auto sub = contract_details_request(c);
  std::vector<ContractDetails> out;
  for (;;) {
    Item item = co_await sub->next();
    if (auto* d = std::get_if<DetailsItem>(&item)) out.push_back(std::move(d->details));
    if (std::holds_alternative<DetailsEnd>(item)) co_return out;
    if (auto* f = std::get_if<Failure>(&item)) throw Error(f->text, f->code);
    if (auto* cl = std::get_if<Closed>(&item)) throw Error(cl->text);
  }
}

}  // namespace tws
