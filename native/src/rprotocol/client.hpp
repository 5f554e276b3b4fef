#pragma once
// Our R | Protocol client: one secure WebSocket connection to a Rithmic plant, binary frames each
// holding one protobuf message. Requests carry a `user_msg` that their answers echo; everything
// the plant sends on its own (trades, rejects, forced logouts) and what the connection itself
// notices (heartbeats unanswered, a dropped socket) arrives through a bounded update channel.
// The layer knows nothing of JSON, windows or the connector's state.
#include <array>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rprotocol {

// Template ids of the messages this client knows.
namespace tid {
inline constexpr int kLoginRequest = 10, kLoginResponse = 11, kLogoutRequest = 12, kLogoutResponse = 13,
                     kSystemInfoRequest = 16, kSystemInfoResponse = 17, kHeartbeatRequest = 18, kHeartbeatResponse = 19,
                     kReject = 75, kForcedLogout = 77, kMarketDataRequest = 100, kMarketDataResponse = 101,
                     kFrontMonthRequest = 113, kFrontMonthResponse = 114, kLastTrade = 150, kTimeBarReplayRequest = 202,
                     kTimeBarReplayResponse = 203, kTickBarReplayRequest = 206, kTickBarReplayResponse = 207;
}

enum class ErrorKind {
  ConnectionFailed,
  ConnectionClosed,
  SendFailed,
  EmptyResponse,
  RequestTimedOut,
  RequestRejected,
  ProtocolError,
  InvalidArgument,
  NoTradeRoute,
  HeartbeatTimeout,
  ForcedLogout,
};

struct Error {
  ErrorKind kind = ErrorKind::ProtocolError;
  std::string text;
  /// For RequestRejected: the gateway's own reason (may be empty).
  std::string rejection;
  /// Connection failed or closed, send failed, heartbeat timeout, forced logout.
  bool transient() const;
};

/// A client operation that failed.
class Failure : public std::runtime_error {
 public:
  explicit Failure(Error e) : std::runtime_error(e.text), error_(std::move(e)) {}
  const Error& error() const { return error_; }

 private:
  Error error_;
};

enum class Environment { Test, PaperTrading, Live };
enum class Plant { Ticker = 1, History = 3 };

/// Where a wss:// address points.
struct Endpoint {
  std::string host;
  std::string port;    // "443" unless the address names one
  std::string target;  // "/" unless the address names a path
};
std::optional<Endpoint> parse_wss(std::string_view url);

struct Config {
  Environment environment = Environment::Test;
  std::string url;
  std::string beta_url;
  std::string user;
  std::string password;
  std::string system_name;
  std::string app_name;
  std::string app_version;
  /// A PEM file of one more certificate authority to trust beside the system's (tests only).
  std::string extra_ca_file;
  /// Updates the channel holds before the oldest are skipped.
  std::size_t update_capacity = 16384;
  /// Limit of each step of opening the connection (TCP, TLS, WebSocket).
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(20)};
  /// Heartbeat interval when the login answer names none.
  std::chrono::milliseconds default_heartbeat{std::chrono::seconds(60)};
};

/// A configuration, or throws std::invalid_argument with the reason it cannot be one.
Config make_config(Environment environment, std::string url, std::string beta_url, std::string user,
                   std::string password, std::string system_name, std::string app_name, std::string app_version);

/// One answer to a request.
struct Answer {
  int template_id = 0;
  std::vector<std::string> rp_code;
  /// Present when the plant answered with a failure code.
  std::optional<Error> error;
  /// The whole frame, for callers that read more of a particular answer.
  std::string frame;
  // Of a login response:
  bool is_login_response = false;
  std::optional<std::string> fcm_id, ib_id, unique_user_id;
  std::optional<double> heartbeat_interval;

  // Of a front-month contract answer:
  std::optional<std::string> symbol, exchange, trading_symbol;
  std::optional<bool> is_front_month;
  // Of a system-information answer:
  std::vector<std::string> system_names;
  std::vector<bool> has_aggregated_quotes;

  /// The second entry of the response-code list, when there is one.
  std::optional<std::string> code_text() const;
};

/// One answer to a replay (tick bars or time bars), decoded as it arrives. Replays run to
/// hundreds of thousands of answers, so this keeps only what a caller reads of them.
struct ReplayAnswer {
  static constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();
  int template_id = 0;
  std::vector<std::string> rp_code;
  /// Present when the plant answered with a failure code.
  std::shared_ptr<const Error> error;
  // Of a time-bar answer: the bar's end, seconds since 1970-01-01 UTC.
  std::optional<std::int32_t> marker;
  // Prices read as NaN and volumes as 0 when the answer has none: what a caller does with a
  // price that is not a number, and with no volume, is the same as with none.
  double open = kNoPrice, high = kNoPrice, low = kNoPrice, close = kNoPrice;
  std::uint64_t volume = 0, bid_volume = 0, ask_volume = 0;
  // Of a tick-bar answer: the first two entries of the data-bar seconds and microseconds lists
  // (a tick answer's lists hold the bar's open and close), and how many each list held.
  std::array<std::int32_t, 2> seconds{}, usecs{};
  std::uint32_t seconds_count = 0, usecs_count = 0;

  std::optional<std::string> code_text() const;
};

enum class TimeBarType { Second = 1, Minute = 2, Daily = 3, Weekly = 4 };

/// Decodes one frame of a replay's answers; false when the frame is not the message it claims
/// to be. The answer that ends a replay is the one with a response code and no handler code.
bool decode_replay_answer(std::string_view frame, ReplayAnswer& out, bool& last);
/// The same when the template id has been read already.
bool decode_replay_answer(int template_id, std::string_view frame, ReplayAnswer& out, bool& last);

struct LastTrade {
  std::optional<std::string> symbol, exchange;
  std::optional<double> price;
  std::optional<std::int32_t> size, aggressor;
  std::optional<std::int32_t> source_ssboe, source_usecs, source_nsecs, ssboe, usecs;
};

enum class UpdateKind { ForcedLogout, LastTrade, Reject, ConnectionError, HeartbeatTimeout, Other };

struct Update {
  UpdateKind kind = UpdateKind::Other;
  int template_id = 0;
  std::optional<Error> error;
  LastTrade trade;                   // LastTrade
  std::vector<std::string> rp_code;  // Reject
};

/// What one wait on the update channel gives.
struct Received {
  enum class Kind { Update, Lagged, Closed };
  Kind kind = Kind::Closed;
  rprotocol::Update update;
  std::uint64_t skipped = 0;  // Lagged
};

/// Decodes one frame the plant sent on its own into `out` (reused between calls). Answers false
/// when the frame is not a message at all; `out` then carries a protocol error.
bool decode_update(std::string_view frame, Update& out);
/// The template id of a frame, without decoding the rest.
std::optional<int> peek_template_id(std::string_view frame);

struct Session;

/// Sees each update on the connection's reading strand as it is decoded; answers true when it
/// has consumed it, false to queue it on the update channel. Must be quick and must not block.
using Tap = std::function<bool(const Update&)>;

/// A copyable handle of an open connection, usable from any task.
class Handle {
 public:
  Handle() = default;
  explicit Handle(std::shared_ptr<Session> s) : s_(std::move(s)) {}

  /// Logs in to the connection's plant with the configuration's login. On an accepted answer the
  /// connection starts sending heartbeats at the interval the answer names.
  boost::asio::awaitable<Answer> login();
  /// Asks for last-trade updates of the pair.
  boost::asio::awaitable<Answer> subscribe(std::string symbol, std::string exchange);
  boost::asio::awaitable<Answer> logout();
  boost::asio::awaitable<Answer> system_info();
  /// The front-month contract of a root symbol, without updates.
  boost::asio::awaitable<Answer> front_month(std::string symbol, std::string exchange);
  /// Every trade of [start, end] (seconds since 1970-01-01 UTC) as one-tick bars, in the order
  /// received, the answer that ends the replay included. Throws Failure as a request does; a
  /// frame of the replay that does not decode ends it with a protocol error.
  boost::asio::awaitable<std::vector<ReplayAnswer>> tick_replay(std::string symbol, std::string exchange,
                                                                std::int32_t start, std::int32_t end);
  /// The same for time bars of `type` and `period`.
  boost::asio::awaitable<std::vector<ReplayAnswer>> time_bar_replay(std::string symbol, std::string exchange,
                                                                    TimeBarType type, std::int32_t period,
                                                                    std::int32_t start, std::int32_t end);
  /// Sends `message` (a serialized request whose `user_msg` this call fills) and waits for its
  /// first answer; for requests added by later parts of the connector.
  boost::asio::awaitable<Answer> request(int template_id, std::string body_without_user_msg);
  /// The same for a request answered many times over (replays): every answer, in order, up to
  /// and including the first that `last` accepts or that carries an error.
  boost::asio::awaitable<std::vector<Answer>> request_many(std::string body_without_user_msg,
                                                           std::function<bool(const Answer&)> last);
  /// Ends the connection at once, without a logout.
  void abort() const;
  bool open() const;
  explicit operator bool() const { return s_ != nullptr; }
  const void* id() const { return s_.get(); }

 private:
  std::shared_ptr<Session> s_;
};

class Connection {
 public:
  /// Opens the secure WebSocket to the configuration's gateway for `plant`. Throws Failure
  /// (connection failed) with the reason, a certificate that does not verify included.
  static boost::asio::awaitable<std::unique_ptr<Connection>> connect(Config config, Plant plant);

  explicit Connection(std::shared_ptr<Session> s);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Handle handle() const { return Handle(s_); }
  /// The next update, a report of skipped ones, or the end of the channel; nothing when `wait`
  /// passes first.
  boost::asio::awaitable<std::optional<Received>> next(std::chrono::milliseconds wait);
  /// Installs (or with null removes) the tap. Removing waits for a running call of the tap to
  /// end, so nothing of it runs afterwards; the destructor removes it.
  void set_tap(Tap tap);

 private:
  std::shared_ptr<Session> s_;
};

}  // namespace rprotocol
