#pragma once
// A TWS / IB Gateway stand-in on loopback that speaks the real socket protocol: the greeting and
// version handshake (or a stall, or a refused client id), then whatever the test scripts: history
// batches and updates, ticks, head timestamps, contract details, errors by request id, silence
// and drops. It records every message it receives.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

class GridMarket;

enum class Handshake { Accept, Stall, RefuseClientId };

struct FakeBar {
  std::string time;  // epoch seconds, or YYYYMMDD for a daily bar
  double open, high, low, close, volume;
};

struct Received {
  int connection;                   // 1 for the first accepted connection
  std::vector<std::string> fields;  // fields[0] is the message id
  int msg_id() const { return fields.empty() ? -1 : std::stoi(fields[0]); }
  int field_int(std::size_t i) const { return std::stoi(fields.at(i)); }
};

class FakeTws {
 public:
  /// Listens on 127.0.0.1:`port` (0 picks a free one).
  explicit FakeTws(std::uint16_t port = 0);
  ~FakeTws();
  FakeTws(const FakeTws&) = delete;
  FakeTws& operator=(const FakeTws&) = delete;

  std::uint16_t port() const { return port_; }

  void set_handshake(Handshake h);
  /// Overrides the handshake of the `number`th greeting connection (1-based).
  void set_handshake_for(int number, Handshake h);
  /// Waits this long before answering the greeting.
  void set_handshake_delay(std::chrono::milliseconds d);
  void set_server_version(int v);
  void set_connection_time(std::string text);
  /// Called on the connection's thread for each message after the handshake that the canned
  /// answers (below) leave to it.
  void on_message(std::function<void(FakeTws&, const Received&)> fn);

  // Canned answers, off until set_canned(true): a continuous future's daily history ("N Y" or
  // "N D": one bar per weekday from the head timestamp's day on, up to yesterday), the head
  // timestamp and the dated contracts. Any request kind (message id) can
  // be left unanswered or failed with an error sent to its request id.
  void set_canned(bool on);
  /// As TWS writes it: epoch seconds, or YYYYMMDD.
  void set_head_timestamp(std::string text);
  /// Contract month and local symbol of each contract-details record, sent in this order
  /// (expired months and repeats as given).
  void set_dated_contracts(std::vector<std::pair<std::string, std::string>> months);
  /// Answers the daily history and contract details of the grid market's roots before anything else.
  void set_grid_market(std::shared_ptr<const GridMarket> market);
  void set_silent(int msg_id, bool silent = true);
  void set_failure(int msg_id, int code, std::string text);
  /// The canned answers' clock (UTC epoch seconds); 0 follows the wall clock.
  void set_clock(std::int64_t now_s);

  int accepted() const;
  /// Connections that sent the API greeting (a bare TCP knock is accepted but never greets).
  int greeted() const;
  std::vector<Received> received() const;
  /// The `nth` (0-based) received message with that id, waiting up to `timeout` for it.
  std::optional<Received> wait_for(int msg_id, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                   std::size_t nth = 0) const;
  /// How many messages with that id have arrived.
  std::size_t count(int msg_id) const;

  /// Connections whose client has not hung up yet.
  int open_connections() const;

  // Sent on the newest connection that is still open.
  void send(const std::vector<std::string>& fields);
  void send_history(int req_id, const std::vector<FakeBar>& bars);
  void send_update(int req_id, const FakeBar& bar);
  /// Streams `n` updates, the i-th being `bar_at(i)`, in writes of many frames each (a flood).
  void send_updates(int req_id, std::size_t n, const std::function<FakeBar(std::size_t)>& bar_at);
  /// Writes bytes as they are, framed or not (half a frame, a broken length).
  void send_raw(const std::string& bytes);
  void send_error(int id, int code, const std::string& text);
  void send_tick_price(int req_id, int type, double price, std::optional<double> size);
  void send_tick_size(int req_id, int type, double size);
  void send_head_timestamp(int req_id, const std::string& text);
  void send_contract_details(int req_id, const std::string& symbol, const std::string& contract_month,
                             const std::string& local_symbol);
  void send_contract_details_end(int req_id);
  /// Closes every open connection.
  void drop();

 private:
  struct Conn;
  void accept_loop();
  void serve(std::shared_ptr<Conn> c, int number);
  void record(int number, std::vector<std::string> fields);
  bool answer_canned(const Received& r);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  Handshake handshake_ = Handshake::Accept;
  std::vector<std::pair<int, Handshake>> handshake_for_;
  std::chrono::milliseconds handshake_delay_{0};
  int server_version_ = 151;
  std::string connection_time_ = "20261221 09:30:00 EST";
  std::function<void(FakeTws&, const Received&)> on_message_;
  std::vector<Received> received_;
  bool canned_ = false;
  std::shared_ptr<const GridMarket> grid_;
  std::string head_ = "1420156800";  // 2015-01-02
  std::vector<std::pair<std::string, std::string>> dated_{
      {"201503", "ESH5"}, {"202603", "ESH6"}, {"202606", "ESM6"}, {"202609", "ESU6"}, {"202612", "ESZ6"}};
  std::set<int> silent_;
  std::map<int, std::pair<int, std::string>> failures_;
  std::int64_t clock_ = 0;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::vector<std::thread> threads_;
  int accepted_ = 0;
  int greeted_ = 0;
};

std::string num(double v);

/// A loopback port with nothing listening on it: bound once to pick it, then closed.
std::uint16_t closed_port();

/// Daily bars as a gateway answers a continuous future: one per weekday (YYYYMMDD) from
/// `first_day` to `last_day` (days since 1970-01-01), closes rising from 2046.25 by 1.25.
std::vector<FakeBar> daily_bars(std::int64_t first_day, std::int64_t last_day);

/// The request id a client message carries (historical data, market data, head timestamp,
/// contract details and their cancels, as this client writes them for server version 124+).
int req_id_of(const Received& r);

// Positions of fields in the requests, for server version 124 and later.
inline constexpr std::size_t kHistSymbol = 3, kHistExchange = 9, kHistMonth = 5, kHistSecType = 4, kHistEnd = 15,
                             kHistBarSize = 16, kHistDuration = 17, kHistRth = 18, kHistWhat = 19, kHistKeepUp = 21;

}  // namespace fakes
