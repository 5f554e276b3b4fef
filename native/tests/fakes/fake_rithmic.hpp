#pragma once
// A Rithmic gateway stand-in on loopback that speaks R | Protocol over secure WebSocket: a
// certificate authority and a server certificate made at start-up (the authority's PEM file is
// what a client trusts), logins and subscriptions accepted or refused, heartbeats answered or
// not, and whatever the test pushes: trades, rejects, forced logouts, malformed frames, a clean
// close, a dropped socket, a stall. It counts what it receives.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakes {

struct RithmicTrade {
  std::optional<std::string> symbol = "ESH7", exchange = "CME";
  std::optional<double> price = 6000.25;
  std::optional<std::int32_t> size = 1, aggressor = 1;
  std::optional<std::int32_t> source_ssboe, source_usecs, source_nsecs, ssboe, usecs;
};

struct RithmicReceived {
  int connection = 0;  // 1 for the first accepted connection
  int template_id = 0;
  std::string user, password, system_name, symbol, exchange;
  int infra_type = 0;
  // Of a replay request:
  int bar_type = 0, period = 0, start = 0, finish = 0;
  // Of a front-month request:
  bool need_updates = true;
  std::chrono::steady_clock::time_point at;  // when it arrived
};

/// One answer of a time-bar replay.
struct RithmicBar {
  std::optional<std::int32_t> marker;
  std::optional<double> open, high, low, close;
  std::optional<std::uint64_t> volume, bid_volume, ask_volume;
  /// A failure code list instead of data (the answer then carries no handler code).
  std::vector<std::string> rp_code;
};

/// One answer of a tick replay.
struct RithmicTick {
  std::optional<double> close;
  std::vector<std::int32_t> seconds, usecs;
  std::optional<std::uint64_t> volume, bid_volume, ask_volume;
  std::vector<std::string> rp_code;
};

/// How a replay ends after its answers.
enum class ReplayEnd {
  Final,      // the closing answer (response code "0", no handler code)
  Silent,     // no closing answer
  Drop,       // the socket is dropped
  Malformed,  // a frame that echoes the request but does not decode
};

struct RithmicFrontMonth {
  std::optional<std::string> symbol, exchange, trading_symbol;
  std::optional<bool> is_front_month;
  std::vector<std::string> rp_code = {"0"};
  int template_id = 114;
  bool silent = false;
};

class FakeRithmic {
 public:
  enum class Login { Accept, Refuse, Silent };
  enum class Logout { Answer, Never };

  /// Listens on 127.0.0.1:`port` (0 picks a free one) with a certificate for `cert_names`
  /// ("IP:127.0.0.1,DNS:localhost" unless named).
  explicit FakeRithmic(std::uint16_t port = 0, std::string cert_names = "IP:127.0.0.1,DNS:localhost");
  ~FakeRithmic();
  FakeRithmic(const FakeRithmic&) = delete;
  FakeRithmic& operator=(const FakeRithmic&) = delete;

  std::uint16_t port() const;
  std::string url() const;  // wss://127.0.0.1:<port>
  /// The PEM file of the authority that signed the server's certificate.
  const std::string& ca_file() const;
  /// Writes the authority's PEM to `path`.
  void write_ca(const std::string& path) const;

  void set_login(Login how, std::string refusal = "permission denied");
  void set_login_for(int connection, Login how);
  void set_login_answer(std::string fcm_id, std::string ib_id, std::string unique_user_id);
  void set_heartbeat_interval(double seconds);
  void set_answer_heartbeats(bool answer);
  void refuse_symbol(std::string symbol, std::string text);
  /// Never answers a subscription of `symbol`.
  void silence_symbol(std::string symbol);
  void set_logout(Logout how, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  /// The same for the connections logged in to one plant (1 ticker, 3 history) only.
  void set_logout_for_plant(int infra_type, Logout how, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  // The history plant. Replays answer with what is set here, in this order.
  void set_bars(std::vector<RithmicBar> bars, ReplayEnd end = ReplayEnd::Final);
  void set_ticks(std::vector<RithmicTick> ticks, ReplayEnd end = ReplayEnd::Final);
  /// Holds each replay's answers back this long.
  void set_replay_delay(std::chrono::milliseconds delay);
  /// Answers replays with a few bars and trades inside the asked window, out of order (by hand).
  void set_canned_history(bool on);
  void set_front_month(RithmicFrontMonth answer);
  /// System list answer; `silent` answers nothing.
  void set_systems(std::vector<std::string> names, std::vector<bool> aggregated, bool silent = false);
  /// Holds back both the TLS handshake and the WebSocket upgrade of each new connection.
  void set_handshake_delay(std::chrono::milliseconds delay);
  /// Reads on but answers nothing.
  void set_stall(bool stall);
  /// Streams a canned session (random walk around 6000) on every subscription, every `every`.
  void set_streaming(std::chrono::milliseconds every);
  /// Called for every trade written to a socket, just before the write, with the trade's index.
  void on_trade_sent(std::function<void(std::uint64_t)> fn);

  // Sent on every connection whose login was accepted.
  void send_trade(const RithmicTrade& t);
  /// Writes every trade in one go, in order.
  void send_trades(const std::vector<RithmicTrade>& trades);
  void send_reject(std::vector<std::string> rp_code);
  void send_forced_logout();
  void send_raw(std::string bytes);
  /// Closes every connection with a WebSocket close.
  void close_all();
  /// Drops every connection's socket without a close.
  void drop_all();

  int accepted() const;
  /// Connections the fake still holds open.
  int open_connections() const;
  int logins() const;
  std::vector<RithmicReceived> received() const;
  std::size_t count(int template_id) const;
  /// Waits until `n` messages with that template id have arrived.
  bool wait_count(int template_id, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

/// The serialized LastTrade frame for `t` (benchmarks build their input with it).
std::string last_trade_frame(const RithmicTrade& t);
/// The serialized answer frame of a tick replay for `t`, echoing `user_msg`.
std::string tick_replay_frame(const RithmicTick& t, const std::string& user_msg);

}  // namespace fakes
