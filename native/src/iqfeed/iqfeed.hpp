#pragma once
// IQFeed history: one interval-bar download from IQConnect's lookup port on this machine. The
// call blocks its thread for the whole exchange (connect, two request lines, the answer up to its
// end marker) and keeps nothing between calls. Free of JSON and of the shell.
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace iqfeed {

struct IqfeedRequest {
  std::string symbol;
  std::uint32_t interval_seconds = 0;
  std::uint32_t days = 0;
};

/// One bar; `time` in UTC epoch milliseconds. The same shape as the IB connector's ChartBar.
struct RawBar {
  std::int64_t time = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

/// Where IQConnect listens and how long one read may wait. Only the port moves (tests); the host
/// is always this machine.
struct Endpoint {
  std::uint16_t port = 9100;
  std::chrono::milliseconds read_limit{20000};
};

/// A failure whose text the page shows as it stands.
class IqfeedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The two request lines, as written to the socket.
std::string request_text(const IqfeedRequest& req);

/// Refuses a symbol that could carry a second lookup command or field into the request line.
/// Answers the failure text, or nothing when the symbol may be sent.
std::optional<std::string> symbol_problem(std::string_view symbol);

/// Reads IQFeed's US Eastern wall-clock times as instants. The November hour that happens twice
/// is read by arrival order: daylight time first, standard time once the clock has gone back.
class EasternClock {
 public:
  /// `local_seconds`: the wall-clock time as seconds since 1970-01-01 as if it were UTC.
  std::int64_t to_utc(std::int64_t local_seconds);

 private:
  std::optional<std::int64_t> last_;
  // The offset of the last wall-clock hour read, while that hour had only one reading.
  std::int64_t hour_ = INT64_MIN;
  std::int64_t hour_offset_ = 0;
};

/// What one answer line is.
enum class LineKind { Skip, Bar, End, Error };

/// Reads one answer line (with or without its line ending). A bar goes into `bar`; an error
/// line's trimmed text into `error`.
LineKind read_line(std::string_view line, EasternClock& clock, RawBar& bar, std::string& error);

/// Downloads the bars of one request, in the order their lines arrive. Throws IqfeedError with the
/// page's texts ("Cannot reach IQFeed on 127.0.0.1:9100. Is IQConnect running? (…)", "IQFeed
/// error: …", the system's text for a failed or timed-out read).
std::vector<RawBar> iqfeed_history(const IqfeedRequest& req, const Endpoint& endpoint = {});

/// The endpoint of this process: port 9100 unless the test-only setting BX_TEST_IQFEED_PORT
/// names another, and the read limit scaled by BX_TEST_IQFEED_READ_MS.
Endpoint endpoint_from_env();

}  // namespace iqfeed
