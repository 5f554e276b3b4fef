/*
 * Each accepted socket gets a number, a shared Conn and a thread that runs serve: greeting,
 * version answer, then one record call per frame. record stores the message, wakes waiters, then
 * offers it to the grid market, the canned answers and the test's callback, in that order, until
 * one takes it. Answers go out through send, which frames text fields and writes them to the
 * newest connection. Settings, the message log and the connection list share mu_, which is
 * released before callbacks and socket writes. Settings are read when a connection greets or a
 * message arrives, so a test makes them beforehand.
 */
#include "fake_tws.hpp"
#include "fake_tws_grid.hpp"

#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fakes {

// Held by shared pointer in conns_, in its serve thread and briefly by senders. The descriptor
// closes only when the last holder lets go, so a sender cannot write to a number the system has
// reused.
struct FakeTws::Conn {
  int fd;
  std::atomic<bool> open{true};  // until its reading ends
  // The connection's thread and the test's thread may both write; the lock keeps their frames from
  // interleaving.
  std::mutex write_mu;
  explicit Conn(int f) : fd(f) {}
  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  bool write_all(const std::string& data) {
    std::lock_guard lock(write_mu);
    return send_all(fd, data);
  }
  // Loops because TCP may deliver a frame in pieces. Both a hang-up (0) and an error (negative)
  // return false, and bytes read so far are dropped.
  bool read_exact(char* p, std::size_t n) {
    while (n > 0) {
      ssize_t got = ::recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  // The length is big-endian and excludes its own four bytes: 00 00 01 02 announces 258 bytes. A
  // zero length gives an empty payload, which is not the same as nullopt.
  std::optional<std::string> read_frame() {
    unsigned char len[4];
    if (!read_exact(reinterpret_cast<char*>(len), 4)) return std::nullopt;
    std::uint32_t n =
        (std::uint32_t(len[0]) << 24) | (std::uint32_t(len[1]) << 16) | (std::uint32_t(len[2]) << 8) | len[3];
    // Refuses more than 64 MiB before allocating. serve takes the nullopt as the end of the
    // connection, since the stream position is lost.
    if (n > (64u << 20)) return std::nullopt;
    std::string payload(n, '\0');
    if (!read_exact(payload.data(), n)) return std::nullopt;
    return payload;
  }
};

namespace {

// Ends every field, the last included, with a NUL: {"4", "2"} becomes the length 4 followed by the
// bytes 4 NUL 2 NUL.
std::string frame(const std::vector<std::string>& fields) {
  std::string body;
  for (const auto& f : fields) {
    body += f;
    body.push_back('\0');
  }
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::string out;
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  return out + body;
}

// The inverse of frame's body. Empty fields between NULs are kept so positions hold, the final NUL
// adds no extra field, and an unterminated tail still counts as one.
std::vector<std::string> split(const std::string& payload) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < payload.size()) {
    auto nul = payload.find('\0', start);
    if (nul == std::string::npos) nul = payload.size();
    out.push_back(payload.substr(start, nul - start));
    start = nul + 1;
  }
  return out;
}

}  // namespace

// Shortest text that reads back as the same double, independent of locale: 6000.25 stays
// "6000.25", while 1e6 comes out as "1e+06".
std::string num(double v) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

// The port is left 0 so the system picks one, and getsockname reads it back. Nothing reserves it
// after the close, so another process could take it later.
std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), n);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// These four requests carry a version field before the id, which moves it from position 1 to 2. A
// missing or non-numeric field throws.
int req_id_of(const Received& r) {
  switch (r.msg_id()) {
    case 1:
    case 2:
    case 9:
    case 25: return r.field_int(2);
    default: return r.field_int(1);
  }
}

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns.
FakeTws::FakeTws(std::uint16_t port) {
  listen_fd_ = listen_loopback(port, port_, "fake TWS");
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Passes drop along because serve threads block in recv, and shutting their sockets down is what
// ends that.
FakeTws::~FakeTws() {
  stop_serving(mu_, stopping_, listen_fd_, acceptor_, threads_, [this] { drop(); });
}

void FakeTws::set_handshake(Handshake h) {
  std::lock_guard lock(mu_);
  handshake_ = h;
}
void FakeTws::set_handshake_for(int number, Handshake h) {
  std::lock_guard lock(mu_);
  handshake_for_.emplace_back(number, h);
}
void FakeTws::set_handshake_delay(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  handshake_delay_ = d;
}
void FakeTws::set_server_version(int v) {
  std::lock_guard lock(mu_);
  server_version_ = v;
}
void FakeTws::set_connection_time(std::string text) {
  std::lock_guard lock(mu_);
  connection_time_ = std::move(text);
}
void FakeTws::on_message(std::function<void(FakeTws&, const Received&)> fn) {
  std::lock_guard lock(mu_);
  on_message_ = std::move(fn);
}

int FakeTws::greeted() const {
  std::lock_guard lock(mu_);
  return greeted_;
}

int FakeTws::accepted() const {
  std::lock_guard lock(mu_);
  return accepted_;
}

std::vector<Received> FakeTws::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

// Messages already received count too, as the predicate runs before the first wait. With nth = 1
// it skips one match and copies the second; on timeout the result is empty.
std::optional<Received> FakeTws::wait_for(int msg_id, std::chrono::milliseconds timeout, std::size_t nth) const {
  std::unique_lock lock(mu_);
  std::optional<Received> found;
  cv_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const auto& r : received_)
      if (r.msg_id() == msg_id && seen++ == nth) {
        found = r;
        return true;
      }
    return false;
  });
  return found;
}

std::size_t FakeTws::count(int msg_id) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& r : received_) n += r.msg_id() == msg_id;
  return n;
}

// Runs on the connection's thread. The handlers are copied under the lock and called without it,
// because they send, and send takes mu_, which is not recursive.
void FakeTws::record(int number, std::vector<std::string> fields) {
  std::function<void(FakeTws&, const Received&)> fn;
  std::shared_ptr<const GridMarket> grid;
  Received r{number, std::move(fields)};
  {
    std::lock_guard lock(mu_);
    received_.push_back(r);
    fn = on_message_;
    grid = grid_;
  }
  // Waiters wake before any answer is sent, so wait_for returning does not mean the reply has gone
  // out.
  cv_.notify_all();
  if (grid && grid->answer(*this, r)) return;
  if (answer_canned(r)) return;
  if (fn) fn(*this, r);
}

void FakeTws::set_canned(bool on) {
  std::lock_guard lock(mu_);
  canned_ = on;
}
void FakeTws::set_head_timestamp(std::string text) {
  std::lock_guard lock(mu_);
  head_ = std::move(text);
}
void FakeTws::set_dated_contracts(std::vector<std::pair<std::string, std::string>> months) {
  std::lock_guard lock(mu_);
  dated_ = std::move(months);
}
void FakeTws::set_grid_market(std::shared_ptr<const GridMarket> market) {
  std::lock_guard lock(mu_);
  grid_ = std::move(market);
}
void FakeTws::set_silent(int msg_id, bool silent) {
  std::lock_guard lock(mu_);
  if (silent)
    silent_.insert(msg_id);
  else
    silent_.erase(msg_id);
}
// A failure is looked up, not used up: it answers every such request until replaced. It needs
// canned answers switched on, and set_silent for the same id wins over it.
void FakeTws::set_failure(int msg_id, int code, std::string text) {
  std::lock_guard lock(mu_);
  failures_[msg_id] = {code, std::move(text)};
}
void FakeTws::set_clock(std::int64_t now_s) {
  std::lock_guard lock(mu_);
  clock_ = now_s;
}

namespace {

// Days since 1970-01-01 to YYYYMMDD in the Gregorian calendar. Years are counted from 1 March so
// the leap day falls last, in eras of 400 years (146097 days). Day 0 gives era 4, year 369 of it,
// day 306, which is 19700101.
std::string ymd_of_days(std::int64_t d) {
  std::int64_t z = d + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = yoe + era * 400 + (month <= 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day));
  return buf;
}

// The inverse of ymd_of_days: January and February belong to the year before. 20150102 becomes
// year 2014, day 307 from March, and so day 16437. Expects eight digits.
std::int64_t days_of_ymd(const std::string& t) {
  std::int64_t y = std::atoll(t.substr(0, 4).c_str()), m = std::atoll(t.substr(4, 2).c_str()),
               d = std::atoll(t.substr(6, 2).c_str());
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
  std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

}  // namespace

// Both ends are included, and an end before the start gives no bars. The close rises per bar, not
// per calendar day, so Friday to Monday is one step of 1.25.
std::vector<FakeBar> daily_bars(std::int64_t first_day, std::int64_t last_day) {
  std::vector<FakeBar> out;
  double close = 2046.25;
  for (std::int64_t d = first_day; d <= last_day; ++d) {
    // Adding 7 keeps days before 1970 from giving a negative remainder. Day 16437 gives 5, a
    // Friday; 0 is Sunday and 6 Saturday.
    std::int64_t weekday = ((d % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday (4)
    if (weekday == 0 || weekday == 6) continue;
    out.push_back({ymd_of_days(d), close - 1, close + 4, close - 5, close, 1.5e6});
    close += 1.25;
  }
  return out;
}

// True means the message is dealt with, even by silence, and the callback does not see it. Id 1 is
// let in only so that it can be silenced or failed.
bool FakeTws::answer_canned(const Received& r) {
  int id = r.msg_id();
  if (id != 20 && id != 87 && id != 9 && id != 1) return false;
  std::string head;
  std::vector<std::pair<std::string, std::string>> dated;
  std::optional<std::pair<int, std::string>> failure;
  std::int64_t now;
  {
    std::lock_guard lock(mu_);
    if (!canned_) return false;
    // Comes before the daily-history test, so silencing id 20 swallows every history request, not
    // just the canned kind.
    if (silent_.count(id)) return true;
    if (auto it = failures_.find(id); it != failures_.end()) failure = it->second;
    // requests other than a continuous future's daily history, the head timestamp and contract
    // details are the script's
    bool daily = id == 20 && r.fields.size() > kHistBarSize && r.fields[kHistBarSize] == "1 day" &&
                 r.fields[kHistSecType] == "CONTFUT";
    if (!failure && id != 87 && id != 9 && !daily) return false;
    head = head_;
    dated = dated_;
    now = clock_ ? clock_
                 : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                       .count();
  }
  int req = req_id_of(r);
  if (failure) {
    send_error(req, failure->first, failure->second);
    return true;
  }
  if (id == 87) {
    send_head_timestamp(req, head);
  } else if (id == 9) {
    for (const auto& [month, local] : dated) send_contract_details(req, r.fields.at(4), month, local);
    send_contract_details_end(req);
  } else {
    // "2 Y" reaches back 730 days and "30 D" 30 days, but not beyond the head timestamp. A count
    // that does not parse, or is below 1, becomes 1.
    const std::string& duration = r.fields.at(kHistDuration);
    std::int64_t n = std::max(1, std::atoi(duration.c_str()));
    bool years = duration.find('Y') != std::string::npos;
    std::int64_t today = now / 86400;
    // Eight characters mean YYYYMMDD; anything else is read as epoch seconds, so "1420156800" is
    // day 16437.
    std::int64_t head_day = head.size() == 8 ? days_of_ymd(head) : std::atoll(head.c_str()) / 86400;
    std::int64_t first = std::max(head_day, today - (years ? n * 365 : n));
    send_history(req, daily_bars(first, today - 1));
  }
  return true;
}

void FakeTws::accept_loop() {
  for (;;) {
    int fd = accept_connection(listen_fd_);
    if (fd < 0) return;
    // One lock covers the stopping check, the list and the new thread, so none is added once
    // stopping_ is set, and conns_ stays in order of acceptance.
    std::lock_guard lock(mu_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    auto c = std::make_shared<Conn>(fd);
    conns_.push_back(c);
    int number = ++accepted_;
    threads_.emplace_back([this, c, number] { serve(c, number); });
  }
}

void FakeTws::serve(std::shared_ptr<Conn> c, int number) {
  // Marks the connection ended on every way out of serve, early returns included; the Conn itself
  // stays in conns_ until drop.
  struct Ended {
    Conn& c;
    ~Ended() { c.open = false; }
  } ended{*c};
  char api[4];
  // The greeting is four raw bytes without a length; the version range after it is the first real
  // frame, and its content is not examined.
  if (!c->read_exact(api, 4) || std::memcmp(api, "API\0", 4) != 0) return;
  auto range = c->read_frame();
  if (!range) return;
  Handshake mode;
  int sv;
  std::string when;
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    // Counted apart from the accepted number, so a bare TCP knock does not shift which connection
    // set_handshake_for hits. If a number was set twice, the later entry wins.
    int greeting = ++greeted_;
    mode = handshake_;
    for (const auto& [n, h] : handshake_for_)
      if (n == greeting) mode = h;
    sv = server_version_;
    when = connection_time_;
    delay = handshake_delay_;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (mode == Handshake::Stall) {
    // Keeps reading so the connection stays up without an answer until the client hangs up or drop
    // is called.
    while (c->read_frame()) {
    }
    return;
  }
  c->write_all(frame({std::to_string(sv), when}));
  auto start = c->read_frame();
  if (!start) return;
  // The client's first message after the version answer is logged even when the client id is then
  // refused.
  record(number, split(*start));
  if (mode == Handshake::RefuseClientId) {
    c->write_all(frame({"4", "2", "-1", "326",
                        "Unable to connect as the client id is already in use. Retry with a unique client id."}));
    ::shutdown(c->fd, SHUT_RDWR);
    return;
  }
  // What a gateway sends on its own after the start: the accounts, the next valid order id, and a
  // notice with id -1 because it belongs to no request.
  c->write_all(frame({"15", "1", "DU1234567"}));
  c->write_all(frame({"9", "1", "1"}));
  c->write_all(frame({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm"}));
  while (auto f = c->read_frame()) record(number, split(*f));
}

int FakeTws::open_connections() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(conns_.begin(), conns_.end(), [](const auto& c) { return c->open.load(); }));
}

void FakeTws::send(const std::vector<std::string>& fields) {
  std::shared_ptr<Conn> c;
  {
    std::lock_guard lock(mu_);
    if (conns_.empty()) return;
    c = conns_.back();
    // Falls back to the newest connection when none is open. The write happens outside mu_, so a
    // slow client does not hold up the other threads.
    for (auto it = conns_.rbegin(); it != conns_.rend(); ++it)
      if ((*it)->open) {
        c = *it;
        break;
      }
  }
  c->write_all(frame(fields));
}

// Five leading fields, then eight per bar, so two bars make 21. The start and end dates are fixed
// and do not follow the bars.
void FakeTws::send_history(int req_id, const std::vector<FakeBar>& bars) {
  std::vector<std::string> f{"17", std::to_string(req_id), "20261216 00:00:00", "20261221 00:00:00",
                             std::to_string(bars.size())};
  for (const auto& b : bars) {
    for (const auto& v : {b.time, num(b.open), num(b.high), num(b.low), num(b.close), num(b.volume),
                          num((b.high + b.low) / 2), std::string("10")})
      f.push_back(v);
  }
  send(f);
}

// The order differs from send_history: close comes before high and low, and volume is last.
// send_updates writes the same layout and must change with it.
void FakeTws::send_update(int req_id, const FakeBar& b) {
  send({"90", std::to_string(req_id), "10", b.time, num(b.open), num(b.close), num(b.high), num(b.low),
        num((b.high + b.low) / 2), num(b.volume)});
}

// Builds frames in one buffer to save a write per update. bar_at runs on the caller's thread
// without mu_ held.
void FakeTws::send_updates(int req_id, std::size_t n, const std::function<FakeBar(std::size_t)>& bar_at) {
  std::string out;
  out.reserve(1 << 20);
  std::string head = "90";
  head.push_back('\0');
  head += std::to_string(req_id);
  head.push_back('\0');
  head += "10";
  // Prices in hundredths (every price a flood uses) are written from their integer, which costs
  // a fraction of the shortest-form writer; any other value takes that writer.
  auto add = [&out](double v) {
    out.push_back('\0');
    const double n = std::nearbyint(v * 100);
    // Takes the quick path only if the hundredths give back exactly v: 6000.25 does, 6000.125 does
    // not. The bound stays below 2^53, where doubles still hold every integer.
    if (std::fabs(n) < 9e15 && n / 100 == v) {
      auto cents = static_cast<std::int64_t>(n);
      // The sign is written apart because -25 / 100 is 0 and would lose it; -0.25 must not come
      // out as 0.25.
      if (cents < 0) {
        out.push_back('-');
        cents = -cents;
      }
      char buf[24];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, cents / 100);
      (void)ec;
      out.append(buf, end);
      if (int frac = int(cents % 100); frac != 0) {
        out.push_back('.');
        out.push_back(char('0' + frac / 10));
        // Drops a trailing zero, so 50 hundredths print as ".5", while 5 hundredths keep their
        // leading zero as ".05".
        if (frac % 10) out.push_back(char('0' + frac % 10));
      }
      return;
    }
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
  };
  for (std::size_t i = 0; i < n; ++i) {
    FakeBar b = bar_at(i);
    std::size_t at = out.size();
    // Holds the place of the length, which is known only once the fields are written. The loop
    // below fills it in big-endian: 300 becomes 00 00 01 2C.
    out.append(4, '\0');
    out += head;
    out.push_back('\0');
    out += b.time;
    for (double v : {b.open, b.close, b.high, b.low, (b.high + b.low) / 2, b.volume}) add(v);
    out.push_back('\0');
    auto len = static_cast<std::uint32_t>(out.size() - at - 4);
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<char>(len >> (24 - 8 * k));
    // Flushes 256 bytes short of the reserved 1 MiB, so a frame of ordinary size fits without the
    // buffer growing.
    if (out.size() >= (1u << 20) - 256) {
      send_raw(out);
      out.clear();
    }
  }
  if (!out.empty()) send_raw(out);
}

void FakeTws::send_raw(const std::string& bytes) {
  std::shared_ptr<Conn> c;
  {
    std::lock_guard lock(mu_);
    if (conns_.empty()) return;
    c = conns_.back();
  }
  c->write_all(bytes);
}

void FakeTws::send_error(int id, int code, const std::string& text) {
  send({"4", "2", std::to_string(id), std::to_string(code), text});
}

// The version field tells the client what follows: 6 brings a size and an attribute mask, 1 ends
// after the price.
void FakeTws::send_tick_price(int req_id, int type, double price, std::optional<double> size) {
  if (size)
    send({"1", "6", std::to_string(req_id), std::to_string(type), num(price), num(*size), "0"});
  else
    send({"1", "1", std::to_string(req_id), std::to_string(type), num(price)});
}

void FakeTws::send_tick_size(int req_id, int type, double size) {
  send({"2", "6", std::to_string(req_id), std::to_string(type), num(size)});
}

void FakeTws::send_head_timestamp(int req_id, const std::string& text) {
  send({"88", std::to_string(req_id), text});
}

// The client reads these fields by position according to the server version it was told, so each
// optional field must appear exactly from its version on. At 151 the record has 38 fields, at 120
// it has 33. Month "202612" gives the last trade date "20261219".
void FakeTws::send_contract_details(int req_id, const std::string& symbol, const std::string& month,
                                    const std::string& local_symbol) {
  int sv;
  {
    std::lock_guard lock(mu_);
    sv = server_version_;
  }
  std::vector<std::string> f{"10",  "8",   std::to_string(req_id), symbol, "FUT",  month + "19", "0",   "",
                             "CME", "USD", local_symbol,           symbol, symbol, "495512563",  "0.25"};
  if (sv >= 110) f.push_back("1");
  for (const auto& v : {std::string("50"), std::string("ACTIVETIM,LMT"), std::string("CME"), std::string("1"),
                        std::string("11004968"), std::string("E-mini S&P 500"), std::string(""), month, std::string(""),
                        std::string(""), std::string(""), std::string("US/Central"), std::string(""), std::string(""),
                        std::string(""), std::string(""), std::string("0")})
    f.push_back(v);
  if (sv >= 121) f.push_back("0");
  if (sv >= 122) {
    f.push_back("ES");
    f.push_back("IND");
  }
  if (sv >= 126) f.push_back("67");
  if (sv >= 134) f.push_back(month + "19");
  send(f);
}

void FakeTws::send_contract_details_end(int req_id) {
  send({"52", "1", std::to_string(req_id)});
}

// Emptying the list first makes open_connections report 0 at once. The shutdown ends each serve
// thread's recv, and listening goes on, so clients can reconnect.
void FakeTws::drop() {
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard lock(mu_);
    conns.swap(conns_);
  }
  for (auto& c : conns) ::shutdown(c->fd, SHUT_RDWR);
}

}  // namespace fakes
