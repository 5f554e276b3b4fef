#pragma once
// An IQConnect lookup port on loopback: it reads the client's protocol and history lines and
// answers them as the test scripts — canned bars in the protocol 6.2 layout with US Eastern
// times, chosen lines, an error line, silence, or a close before the end marker.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

class FakeIqConnect {
 public:
  /// Listens on 127.0.0.1:`port` (0 picks a free one).
  explicit FakeIqConnect(std::uint16_t port = 0);
  ~FakeIqConnect();
  FakeIqConnect(const FakeIqConnect&) = delete;
  FakeIqConnect& operator=(const FakeIqConnect&) = delete;

  std::uint16_t port() const { return port_; }

  /// The answer's lines (sent with "\r\n"); by default the canned bars of the request.
  void set_lines(std::vector<std::string> lines);
  /// Whether "TP,!ENDMSG!," follows the lines (default true).
  void set_end_marker(bool on);
  /// Reads the request and answers nothing, holding the connection open.
  void set_silent(bool on);
  /// Sends the answer and closes the connection without the end marker.
  void set_close_early(bool on);

  /// Bytes the client sent on the last connection.
  std::string received() const;
  int connections() const;

 private:
  void serve();
  void answer(int fd);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  bool custom_lines_ = false, end_marker_ = true, silent_ = false, close_early_ = false;
  std::string received_;
  int connections_ = 0;
  std::thread thread_;
};

/// Canned protocol 6.2 answer lines: bars of `interval_seconds` over the `days` weekdays before
/// the Eastern date of `now_utc_s`, 09:30 to 16:00 New York, oldest first.
std::vector<std::string> canned_iqfeed_lines(int interval_seconds, int days, std::int64_t now_utc_s);

/// The HID request's fields (symbol, interval, days) from the client's bytes; days 0 when absent.
struct HidRequest {
  std::string symbol;
  int interval_seconds = 60;
  int days = 0;
};
HidRequest parse_hid(const std::string& bytes);

}  // namespace fakes
