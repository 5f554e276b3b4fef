#pragma once
// Our TWS API client: one socket to TWS or IB Gateway, the version handshake, start-API with a
// client id, and requests whose answers are routed by request id into per-request inboxes.
// Every method may be called from any thread of the task runtime. The connection closes when the
// last shared reference to the Client goes.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tws/messages.hpp"
#include "tws/types.hpp"

namespace tws {

struct Conn;
struct Mailbox;
/// Sees each item of a request on the reading thread as it is decoded; answers true when it has
/// consumed the item, false to queue it in the inbox. Must be quick and must not block.
using Tap = std::function<bool(const Item&)>;
using Inbox = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Item)>;

/// One request's answers. Dropping it cancels the request with TWS unless it has already ended.
class Subscription {
 public:
  enum class Kind { History, MarketData, HeadTimestamp, Details };
  Subscription(std::shared_ptr<Conn> conn, int id, Kind kind, bool streaming, Tap tap = nullptr);
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  int id() const { return id_; }
  /// The next item; after Failure or Closed nothing more comes. Bar updates come as BarUpdates,
  /// each bar's newest since the last call.
  boost::asio::awaitable<Item> next();

 private:
  std::shared_ptr<Conn> conn_;
  std::shared_ptr<Mailbox> box_;
  int id_;
  Kind kind_;
  bool streaming_;
  bool ended_ = false;
};

class Client {
 public:
  /// Dials `address` ("host:port"), greets, and starts the API with `client_id`. Completes when
  /// TWS has accepted the client (its first order id arrived); throws Error with the reason.
  static boost::asio::awaitable<std::shared_ptr<Client>> connect(std::string address, int client_id);

  explicit Client(std::shared_ptr<Conn> conn);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool is_connected() const;
  int server_version() const;
  int client_id() const;
  /// The connection time TWS reported, as RFC 3339 text; nothing when its zone is unknown.
  std::optional<std::string> connection_time() const;
  /// Watches the connection's lifetime: it expires once the connection is wholly gone, its
  /// reading stopped and no request or task holding it any more.
  std::weak_ptr<const void> lifetime() const;
  /// Ends the connection now, though others still hold the client: every request under way
  /// ends with Closed and no new one can start.
  void close();

  /// Starts a request; throws Error when the connection has ended.
  std::unique_ptr<Subscription> historical_data(const HistoryRequest& request);
  /// With a tap, ticks are handled on the reading thread without a hop to the request's task;
  /// the inbox then carries only what the tap leaves (the end of the stream).
  std::unique_ptr<Subscription> market_data(const Contract& contract, std::string_view generic_ticks, bool snapshot,
                                            bool regulatory_snapshot, Tap tap = nullptr);
  std::unique_ptr<Subscription> head_timestamp_request(const Contract& contract, std::string_view what_to_show,
                                                       bool regular_hours_only);
  std::unique_ptr<Subscription> contract_details_request(const Contract& contract);

  /// Whole answers; a failure throws Error with TWS's text.
  boost::asio::awaitable<std::vector<Bar>> historical_bars(HistoryRequest request);
  boost::asio::awaitable<std::int64_t> head_timestamp(Contract contract, std::string what_to_show,
                                                      bool regular_hours_only);
  boost::asio::awaitable<std::vector<ContractDetails>> contract_details(Contract contract);

 private:
  std::shared_ptr<Conn> conn_;
};

/// The text a request gets when the connection ends under it.
inline constexpr std::string_view kConnectionLost = "The connection to TWS was lost.";
/// The failure a request gets when its answers pile up faster than its task takes them.
inline constexpr int kOverflowCode = -2;
inline constexpr std::string_view kOverflowText =
    "TWS sent answers to this request faster than they could be taken; the request was ended.";

}  // namespace tws
