#pragma once
// Our client of the Databento live gateway: plain TCP, a line-based control exchange (greeting,
// challenge, authentication, subscriptions, start), then a DBN stream. It knows nothing of the
// page or of JSON. One client is one gateway session; dropping it closes the connection.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbn/records.hpp"

namespace dbn {

enum class ErrorKind { BadArgument, AuthFailed, AuthTimeout, Io, Internal, Decode, HeartbeatTimeout, ConnectTimeout };

/// A failure of the client; its text is what the session shows.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  ErrorKind kind() const { return kind_; }
  /// A bad argument or a refused or unfinished login: trying again cannot help.
  bool fatal() const {
    return kind_ == ErrorKind::BadArgument || kind_ == ErrorKind::AuthFailed || kind_ == ErrorKind::AuthTimeout;
  }

 private:
  ErrorKind kind_;
};

struct ClientOptions {
  std::string key;
  std::string dataset;
  std::uint64_t heartbeat_s = 10;
  /// "host:port" of the gateway; empty: the dataset's own gateway.
  std::string address;
  std::chrono::milliseconds connect_limit{10000};
  std::chrono::milliseconds auth_limit{30000};
};

/// "<dataset lower-cased, '.' as '-'>.lsg.databento.com:13000".
std::string gateway_address(std::string_view dataset);

/// A symbol can go on the control line: no control character, "|", "," or "=".
bool symbol_is_safe(std::string_view symbol);

/// "12s", or "250ms" when not whole seconds.
std::string duration_text(std::chrono::milliseconds d);

class LiveClient {
 public:
  /// Checks the key and dataset, connects within the connect limit and authenticates within the
  /// auth limit. Throws Error.
  static boost::asio::awaitable<std::unique_ptr<LiveClient>> connect(ClientOptions options);

  explicit LiveClient(boost::asio::ip::tcp::socket socket);
  ~LiveClient();
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  /// One trades subscription of one raw symbol, replayed from `start_ns` when given.
  boost::asio::awaitable<void> subscribe(std::string_view symbol, std::optional<std::uint64_t> start_ns);
  /// Starts the session and reads the stream's metadata, within `limit`.
  boost::asio::awaitable<void> start(std::chrono::milliseconds limit);

  enum class Next { Record, Timeout, End };
  /// The next record, waiting at most `limit` for bytes; End when the gateway closed the stream.
  boost::asio::awaitable<Next> next(std::chrono::milliseconds limit, Record& out);

  std::uint8_t version() const { return version_; }
  const std::string& session_id() const { return session_id_; }

 private:
  boost::asio::awaitable<bool> fill(std::chrono::milliseconds limit);
  boost::asio::awaitable<std::string> read_line(std::chrono::steady_clock::time_point deadline,
                                                std::chrono::milliseconds limit);
  boost::asio::awaitable<void> send(std::string line);

  boost::asio::ip::tcp::socket socket_;
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  std::uint8_t version_ = 0;
  std::string session_id_;
};

}  // namespace dbn
