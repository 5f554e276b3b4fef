/*
 * Serves one connection at a time on a single thread: accept, read the two request lines, answer,
 * close. Setters store the script under `mu_`, and the thread copies it once a request has been
 * read, so later changes apply to the next connection. Without scripted lines, the bars are
 * generated from the interval and day count in the request. A pipe is polled beside the sockets so
 * that the destructor can interrupt a wait.
 */
#include "fake_iqconnect.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "tws/timezone.hpp"

namespace fakes {
namespace {

// Loops because send may take part of the data. MSG_NOSIGNAL turns a vanished client into an error
// instead of a SIGPIPE that would kill the test process; the rest of the data is then dropped.
void send_all(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

// Takes seconds already shifted to local time, so no zone is applied here. A second of day of
// 34200 prints as 09:30:00.
std::string wall_clock(std::int64_t local) {
  std::int64_t days = local / 86400, sod = local % 86400;
  std::int64_t y;
  unsigned m, d;
  tws::civil_from_days(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                static_cast<long long>(sod % 60));
  return buf;
}

}  // namespace

// Finds "HID," anywhere in the bytes and splits up to the line end: "HID,ABC,60,5" gives symbol
// ABC, interval 60 and 5 days. Missing fields keep their defaults.
HidRequest parse_hid(const std::string& bytes) {
  HidRequest r;
  auto at = bytes.find("HID,");
  if (at == std::string::npos) return r;
  std::vector<std::string> f;
  std::string cur;
  for (std::size_t i = at + 4; i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n'; ++i) {
    if (bytes[i] == ',')
      f.push_back(cur), cur.clear();
    else
      cur += bytes[i];
  }
  f.push_back(cur);
  if (!f.empty()) r.symbol = f[0];
  // At least 1, because the interval is the step of the bar loop and zero would never end it.
  if (f.size() > 1) r.interval_seconds = std::max(1, std::atoi(f[1].c_str()));
  if (f.size() > 2) r.days = std::atoi(f[2].c_str());
  return r;
}

std::vector<std::string> canned_iqfeed_lines(int interval_seconds, int days, std::int64_t now_utc_s) {
  std::vector<std::string> out;
  if (days <= 0 || interval_seconds <= 0) return out;
  // Falls back to UTC-5 when the zone lookup gives nothing.
  int off = tws::zone_offset_at_utc("America/New_York", now_utc_s).value_or(-5 * 3600);
  std::int64_t today = (now_utc_s + off) / 86400;
  std::vector<std::int64_t> day_list;
  // Starts from yesterday, so the current Eastern date is left out. Days are found newest first
  // and inserted at the front, which leaves the list oldest first.
  for (std::int64_t d = today - 1; static_cast<int>(day_list.size()) < days; --d) {
    int weekday = static_cast<int>(((d % 7) + 11) % 7);  // 0 Monday … 6 Sunday (1970-01-01 was a Thursday)
    if (weekday < 5) day_list.insert(day_list.begin(), d);
  }
  // The fixed seed gives the same prices and volumes for the same interval and day count; only the
  // dates move with the clock.
  std::mt19937 rng(9100);
  std::normal_distribution<double> step(0.0, 1.0);
  double price = 6000.0;
  long total = 0;
  for (std::int64_t d : day_list) {
    // 16:00 itself is excluded: an interval of 60 gives 390 bars a day, stamped 09:30 to 15:59.
    for (std::int64_t t = d * 86400 + 9 * 3600 + 30 * 60; t < d * 86400 + 16 * 3600; t += interval_seconds) {
      double open = price;
      // Rounds to quarters: 6000.37 * 4 = 24001.48, which rounds to 24001 and gives 6000.25.
      double close = std::round((price + step(rng)) * 4.0) / 4.0;
      double high = std::max(open, close) + 0.25 * (1 + static_cast<int>(std::fabs(step(rng))));
      double low = std::min(open, close) - 0.25 * (1 + static_cast<int>(std::fabs(step(rng))));
      long volume = 200 + static_cast<long>(std::fabs(step(rng)) * 400);
      total += volume;
      price = close;
      char buf[160];
      // The field order is high, low, open, close, then the running total, which carries on across
      // days, then the bar's own volume.
      std::snprintf(buf, sizeof buf, "TP,LH,%s,%.2f,%.2f,%.2f,%.2f,%ld,%ld,%ld,", wall_clock(t).c_str(), high, low,
                    open, close, total, volume, volume / 3 + 1);
      out.emplace_back(buf);
    }
  }
  return out;
}

FakeIqConnect::FakeIqConnect(std::uint16_t port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(listen_fd_, 8) < 0)
    throw std::runtime_error("fake IQConnect: cannot listen on port " + std::to_string(port));
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The pipe must exist before the thread starts, as serve() polls it at once.
  if (::pipe(wake_) < 0) throw std::runtime_error("fake IQConnect: pipe");
  thread_ = std::thread([this] { serve(); });
}

FakeIqConnect::~FakeIqConnect() {
  // The flag is set before the byte is written. The byte is never read, so the pipe stays readable
  // and ends later polls too, whether in serve() or answer().
  stop_ = true;
  (void)!::write(wake_[1], "x", 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

// An empty list still counts as scripted: the client then gets the protocol line and, if enabled,
// the end marker.
void FakeIqConnect::set_lines(std::vector<std::string> lines) {
  std::lock_guard lock(mu_);
  lines_ = std::move(lines);
  custom_lines_ = true;
}
void FakeIqConnect::set_end_marker(bool on) {
  std::lock_guard lock(mu_);
  end_marker_ = on;
}
void FakeIqConnect::set_silent(bool on) {
  std::lock_guard lock(mu_);
  silent_ = on;
}
void FakeIqConnect::set_close_early(bool on) {
  std::lock_guard lock(mu_);
  close_early_ = on;
}
std::string FakeIqConnect::received() const {
  std::lock_guard lock(mu_);
  return received_;
}
int FakeIqConnect::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

void FakeIqConnect::serve() {
  while (!stop_) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) <= 0) continue;
    if (p[1].revents) break;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    answer(fd);
    ::close(fd);
  }
}

void FakeIqConnect::answer(int fd) {
  std::string got;
  char buf[1024];
  // The request is two lines; read until both are in (or the client goes).
  auto lines_in = [&] {
    std::size_t n = 0;
    for (char c : got) n += c == '\n';
    return n;
  };
  while (lines_in() < 2 && !stop_) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // Five seconds without data ends the read, and whatever has arrived is answered.
    if (::poll(p, 2, 5000) <= 0 || p[1].revents) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  std::vector<std::string> lines;
  bool silent, close_early, end_marker, custom;
  {
    std::lock_guard lock(mu_);
    // Counted after the request is read and together with `received_`, so a test that sees the new
    // count also sees its bytes.
    ++connections_;
    received_ = got;
    silent = silent_, close_early = close_early_, end_marker = end_marker_;
    custom = custom_lines_;
    if (custom) lines = lines_;
  }
  if (silent) {
    // Hold the line open until the client gives up or the fake goes.
    while (!stop_) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Incoming bytes are read and discarded; a close by the client or the wake pipe ends the
      // wait.
      if (::poll(p, 2, -1) <= 0) continue;
      if (p[1].revents || ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    return;
  }
  HidRequest req = parse_hid(got);
  // Bars need both lines complete. A partial request gets none, and neither does one without a HID
  // line, since its days stay 0.
  if (!custom && lines_in() >= 2) {
    lines = canned_iqfeed_lines(req.interval_seconds, req.days, std::time(nullptr));
  }
  std::string out = "S,CURRENT PROTOCOL,6.2\r\n";
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
    // Sends in pieces of about 64 KiB, so a long history is not held in `out` a second time.
    if (out.size() > 64 * 1024) {
      send_all(fd, out);
      out.clear();
    }
  }
  // An early close wins over the end marker when both are set.
  if (end_marker && !close_early) out += "TP,!ENDMSG!,\r\n";
  send_all(fd, out);
  ::shutdown(fd, SHUT_WR);
}

}  // namespace fakes
