#pragma once
// A Databento live gateway stand-in on loopback that speaks the real protocol: the greeting and
// challenge, the check of the client's answer against a test key, subscription lines, the start
// of the session and a DBN stream of a chosen version. It takes `start` only before the session
// starts and within the last 24 h (or 0), as the gateway does, and answers anything else with an
// error record and a close. Tests script the rest: records, raw bytes, silence, drops, refusals.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

enum class DbAuth { Accept, Refuse, Stall };

struct DbSubscription {
  std::string schema;
  std::string stype_in;
  std::string symbols;
  std::optional<std::string> start;
};

/// What one connection asked for.
struct DbSession {
  int connection = 0;  // 1 for the first accepted connection
  std::string auth_line;
  bool authenticated = false;
  std::vector<DbSubscription> subscriptions;  // before the start
  std::vector<DbSubscription> live_adds;      // after the start
  bool started = false;
};

class FakeDatabento {
 public:
  /// Listens on 127.0.0.1:`port` (0 picks a free one) and accepts `key`.
  explicit FakeDatabento(std::string key, std::uint16_t port = 0);
  ~FakeDatabento();
  FakeDatabento(const FakeDatabento&) = delete;
  FakeDatabento& operator=(const FakeDatabento&) = delete;

  std::uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  void set_auth(DbAuth a);
  /// The error text of a refused login.
  void set_refusal_text(std::string text);
  void set_version(std::uint8_t v);
  /// Sends these bytes in place of the stream's metadata.
  void set_metadata(std::optional<std::string> bytes);
  /// Wall clock of the 24 h check (UTC epoch ms); null: the system clock.
  void set_clock(std::function<std::int64_t()> wall_ms);
  /// Called on the connection's thread once the metadata has gone out. The default sends one
  /// symbol mapping per subscribed symbol (instrument ids 100, 101, ... in order).
  void on_start(std::function<void(FakeDatabento&, const DbSession&)> fn);

  int accepted() const;
  std::vector<DbSession> sessions() const;
  /// Waits until `n` sessions have started (or, with `started` false, connected).
  bool wait_sessions(std::size_t n, bool started = true,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  /// Waits until the newest connection has `n` live additions.
  bool wait_live_adds(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  std::uint8_t version() const;

  // Sent on the newest connection, once its session started.
  bool send(const std::string& bytes);
  bool send_trade(std::uint32_t instrument_id, std::uint64_t ts_event, double price, std::uint32_t size, char side);
  bool send_mapping(std::uint32_t instrument_id, const std::string& symbol);
  bool send_system(std::uint8_t code, const std::string& text = "");
  bool send_error(const std::string& text);
  /// Closes every open connection.
  void drop();

 private:
  struct Conn;
  void accept_loop();
  void serve(std::shared_ptr<Conn> c, int number);
  std::shared_ptr<Conn> newest() const;

  std::string key_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  DbAuth auth_ = DbAuth::Accept;
  std::string refusal_ = "Authentication failed.";
  std::uint8_t version_ = 2;
  std::optional<std::string> metadata_;
  std::function<std::int64_t()> wall_ms_;
  std::function<void(FakeDatabento&, const DbSession&)> on_start_;
  std::vector<DbSession> sessions_;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::vector<std::thread> threads_;
  int accepted_ = 0;
};

/// A key of the gateway's form for tests.
inline constexpr const char* kTestKey = "db-TEST0123456789abcdefghijKLMNO";

}  // namespace fakes
