/*
 * Downloads interval bars over a blocking loopback socket and turns their Eastern wall-clock times
 * into UTC. iqfeed_history checks the symbol, connects, sends the request and cuts the received
 * bytes into lines; read_line classifies each line and fills a bar. One EasternClock serves the
 * whole answer and remembers the last time it gave, so lines must reach it in arrival order.
 * Failures on the way leave as IqfeedError, and the Socket object closes the connection on every
 * exit.
 */
#include "iqfeed/iqfeed.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "text/utf8.hpp"
#include "tws/timezone.hpp"

namespace iqfeed {
namespace {

constexpr std::string_view kZone = "America/New_York";
// Used as the first guess when the zone lookup gives no offset.
constexpr std::int64_t kEasternStandard = -5 * 3600;

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// std::isspace would depend on the locale and is undefined for negative char values.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number as the whole field, or nothing. Underflow reads as 0 and overflow as infinity,
// as a correctly rounded reader gives them.
std::optional<double> parse_f64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    // from_chars accepts a minus of its own, so without this test "--5" would read as 5.
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Requires the whole field to be consumed, so "1.5x" is refused rather than read as 1.5.
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Which way it went out of range: a large exponent, or digits before a point that are not
    // all zero, overflow; anything else underflows.
    auto e = s.find_first_of("eE");
    bool big = false;
    if (e != std::string_view::npos) {
      std::string_view exp = s.substr(e + 1);
      big = !exp.empty() && exp.front() != '-';
    } else {
      big = true;
    }
    // from_chars leaves `v` unchanged when out of range, so the value is set here: 1e999 becomes
    // infinity and 1e-999 becomes 0, before the sign is put back.
    v = big ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// The caller guarantees that `at + 1` is inside the text. Non-digits give -1, which falls below
// the lower bound of each range check in parse_wall_clock.
int two_digits(std::string_view s, std::size_t at) {
  char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// "YYYY-MM-DD HH:MM:SS" and nothing more, as seconds since 1970 of that wall-clock time.
std::optional<std::int64_t> parse_wall_clock(std::string_view s) {
  // The length is tested first, which makes the fixed indexes here and below valid.
  if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  int y = 0;
  for (int i = 0; i < 4; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    y = y * 10 + (s[i] - '0');
  }
  int mo = two_digits(s, 5), d = two_digits(s, 8), h = two_digits(s, 11), mi = two_digits(s, 14),
      se = two_digits(s, 17);
  if (mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int month_days = kDays[mo - 1] + (mo == 2 && leap ? 1 : 0);
  if (d > month_days) return std::nullopt;
  std::int64_t days = tws::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // No zone is applied yet: "1970-01-02 00:01:00" gives 86400 + 60 = 86460, and EasternClock does
  // the rest.
  return days * 86400 + h * 3600 + mi * 60 + se;
}

// Sole owner of the descriptor: copying is deleted so that it is closed once, also when an
// exception unwinds the caller.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error code instead of a SIGPIPE that could end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IqfeedError(os_error_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// For symbol AAPL, 60 seconds and 5 days the second line is "HID,AAPL,60,5,,,,1,TP,". The "TP" is
// the request id that read_line expects at the front of an error line.
std::string request_text(const IqfeedRequest& req) {
  std::string out = "S,SET PROTOCOL,6.2\r\nHID,";
  out += req.symbol;
  out += ',';
  out += std::to_string(req.interval_seconds);
  out += ',';
  out += std::to_string(req.days);
  out += ",,,,1,TP,\r\n";
  return out;
}

std::optional<std::string> symbol_problem(std::string_view symbol) {
  // Reading the bytes as unsigned keeps those from 0x80 up, as in UTF-8 letters, from comparing
  // below 0x20.
  for (unsigned char c : symbol)
    if (c == ',' || c < 0x20 || c == 0x7F)
      return std::string("The IQFeed symbol cannot hold commas, line breaks or other control characters.");
  return std::nullopt;
}

// An offset is local minus UTC, so UTC is local minus the offset. The hour is rounded down for
// times before 1970 too: -1 falls in hour -1, not 0.
std::int64_t EasternClock::to_utc(std::int64_t local) {
  // Offsets change on the hour: within an hour already read, the answer is the same.
  const std::int64_t hour = local >= 0 ? local / 3600 : (local - 3599) / 3600;
  if (hour == hour_) {
    // `last_` must move on the short path as well, because the repeated hour is resolved by
    // comparing with it.
    last_ = local - hour_offset_;
    return *last_;
  }
  int guess = tws::zone_offset_at_local(kZone, local).value_or(static_cast<int>(kEasternStandard));
  // Up to two readings fit a wall-clock time near a change of offset: keep the consistent ones.
  std::optional<std::int64_t> early, late;
  // The largest offset comes first and gives the earliest instant. On the night the clock goes
  // back, 01:30 fits both -4 h (05:30 UTC) and -5 h (06:30 UTC), so `early` and `late` are both
  // set.
  for (int off : {guess + 3600, guess, guess - 3600}) {
    auto at = tws::zone_offset_at_utc(kZone, local - off);
    if (!at || *at != off) continue;
    std::int64_t utc = local - off;
    if (!early)
      early = utc;
    else
      late = utc;
  }
  // A time skipped in spring, such as 02:30, fits no offset, and the guess is used as it stands.
  std::int64_t utc = early.value_or(local - guess);
  // Arrival order decides: after 01:30 was read as 05:30 UTC, a following 01:00 would give 05:00,
  // which is not later, so it becomes 06:00 UTC. An equal time counts as repeated too.
  if (late && last_ && utc <= *last_) utc = *late;
  last_ = utc;
  if (late) {
    // An hour with two readings must not be cached, or its second pass would get the offset of the
    // first. No real hour equals INT64_MIN.
    hour_ = INT64_MIN;
  } else {
    hour_ = hour;
    hour_offset_ = local - utc;
  }
  return utc;
}

// `bar` is written only for Bar and `error` only for Error. Lines that do not parse as a bar are
// skipped, not reported.
LineKind read_line(std::string_view line, EasternClock& clock, RawBar& bar, std::string& error) {
  line = trim(line);
  if (line.empty()) return LineKind::Skip;
  if (line.find("!ENDMSG!") != std::string_view::npos) return LineKind::End;
  if (line.starts_with("E,") || line.starts_with("TP,E,")) {
    error = std::string(line);
    return LineKind::Error;
  }
  std::array<std::string_view, 10> f{};
  std::size_t count = 0, pos = 0;
  for (;;) {
    std::size_t comma = line.find(',', pos);
    // Fields past the tenth are counted but not stored; the highest index read below is 8.
    if (count < f.size()) f[count] = line.substr(pos, comma == std::string_view::npos ? comma : comma - pos);
    ++count;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  // Protocol 6.2 puts the message id "LH" after the request id; older answers have none.
  std::size_t at = (count > 1 && f[1] == "LH") ? 2 : 1;
  // With "LH" a bar needs 9 fields, otherwise 8. This keeps `f[at + 6]` within the fields present.
  if (count < at + 7) return LineKind::Skip;
  auto local = parse_wall_clock(trim(f[at]));
  if (!local) return LineKind::Skip;
  // The order on the wire is high, low, open, close.
  auto high = parse_f64(f[at + 1]), low = parse_f64(f[at + 2]), open = parse_f64(f[at + 3]),
       close = parse_f64(f[at + 4]);
  if (!high || !low || !open || !close) return LineKind::Skip;
  // The clock is asked only once the prices have parsed, so a skipped line cannot shift how a
  // repeated hour is read.
  bar.time = clock.to_utc(*local) * 1000;
  bar.high = *high;
  bar.low = *low;
  bar.open = *open;
  bar.close = *close;
  // An unreadable volume becomes 0 and the bar is kept, unlike an unreadable price. The field
  // before it, at `at + 5`, is not read.
  bar.volume = parse_f64(f[at + 6]).value_or(0.0);
  return LineKind::Bar;
}

std::vector<RawBar> iqfeed_history(const IqfeedRequest& req, const Endpoint& endpoint) {
  if (auto problem = symbol_problem(req.symbol)) throw IqfeedError(*problem);
  Socket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const std::string where = "127.0.0.1:" + std::to_string(endpoint.port);
  // Takes the error number as an argument so that errno is captured before building the text can
  // change it.
  auto unreachable = [&](int err) {
    return IqfeedError("Cannot reach IQFeed on " + where + ". Is IQConnect running? (" + os_error_text(err) + ")");
  };
  if (sock.fd() < 0) throw unreachable(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(endpoint.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int rc;
  do rc = ::connect(sock.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) throw unreachable(errno);

  // The limit holds for each recv, not the whole download. 1500 ms splits into 1 s and 500000 µs.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(endpoint.read_limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(endpoint.read_limit.count() % 1000 * 1000);
  (void)::setsockopt(sock.fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  const std::string request = request_text(req);
  // Splits after the first newline, so the protocol line goes out before the history request.
  const std::size_t first_line = request.find('\n') + 1;
  write_all(sock.fd(), std::string_view(request).substr(0, first_line));
  write_all(sock.fd(), std::string_view(request).substr(first_line));

  std::vector<RawBar> bars;
  EasternClock clock;
  RawBar bar;
  std::string error, carry;
  char buf[8192];
  // Answers one complete line; true when the answer has ended.
  auto take = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!text::valid_utf8(line)) throw IqfeedError("stream did not contain valid UTF-8");
    switch (read_line(line, clock, bar, error)) {
      case LineKind::Bar: bars.push_back(bar); return false;
      case LineKind::Skip: return false;
      case LineKind::End: return true;
      case LineKind::Error: throw IqfeedError("IQFeed error: " + error);
    }
    return false;
  };
  for (;;) {
    ssize_t n = ::recv(sock.fd(), buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IqfeedError(os_error_text(errno));
    }
    if (n == 0) {
      // When the peer closes, a last line without a newline is still read, and the bars gathered
      // so far are returned even if no end marker came.
      if (!carry.empty()) take(carry);
      break;
    }
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    bool ended = false;
    // One read can hold many lines or part of one. An unfinished tail waits in `carry` until a
    // later read brings its newline.
    while (!chunk.empty()) {
      auto nl = chunk.find('\n');
      if (nl == std::string_view::npos) {
        carry.append(chunk);
        break;
      }
      if (carry.empty()) {
        ended = take(chunk.substr(0, nl));
      } else {
        carry.append(chunk.substr(0, nl));
        ended = take(carry);
        // Cleared only after `take` returns, since the line it reads is a view into `carry`.
        carry.clear();
      }
      chunk.remove_prefix(nl + 1);
      // Whatever follows the end marker in this chunk is dropped.
      if (ended) break;
    }
    if (ended) break;
  }
  return bars;
}

Endpoint endpoint_from_env() {
  Endpoint e;
  auto number = [](const char* name) -> std::optional<unsigned long> {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    // A value with trailing characters, such as "9100x", counts as unset.
    if (*end) return std::nullopt;
    return n;
  };
  if (auto p = number("BX_TEST_IQFEED_PORT"); p && *p > 0 && *p <= 65535) e.port = static_cast<std::uint16_t>(*p);
  // Zero is ignored because a zero SO_RCVTIMEO means waiting without limit.
  if (auto ms = number("BX_TEST_IQFEED_READ_MS"); ms && *ms > 0) e.read_limit = std::chrono::milliseconds(*ms);
  return e;
}

}  // namespace iqfeed
