#include "fake_tws.hpp"

#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace fakes {

struct FakeTws::Conn {
  int fd;
  std::mutex write_mu;
  explicit Conn(int f) : fd(f) {}
  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  bool write_all(const std::string& data) {
    std::lock_guard lock(write_mu);
    return send_all(fd, data);
  }
  bool read_exact(char* p, std::size_t n) {
    while (n > 0) {
      ssize_t got = ::recv(fd, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::optional<std::string> read_frame() {
    unsigned char len[4];
    if (!read_exact(reinterpret_cast<char*>(len), 4)) return std::nullopt;
    std::uint32_t n =
        (std::uint32_t(len[0]) << 24) | (std::uint32_t(len[1]) << 16) | (std::uint32_t(len[2]) << 8) | len[3];
    if (n > (64u << 20)) return std::nullopt;
    std::string payload(n, '\0');
    if (!read_exact(payload.data(), n)) return std::nullopt;
    return payload;
  }
};

namespace {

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

std::string num(double v) {
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

int req_id_of(const Received& r) {
  switch (r.msg_id()) {
    case 1:
    case 2:
    case 9:
    case 25: return r.field_int(2);
    default: return r.field_int(1);
  }
}

FakeTws::FakeTws(std::uint16_t port) {
  listen_fd_ = listen_loopback(port, port_, "fake TWS");
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeTws::~FakeTws() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  acceptor_.join();
  drop();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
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

void FakeTws::record(int number, std::vector<std::string> fields) {
  std::function<void(FakeTws&, const Received&)> fn;
  Received r{number, std::move(fields)};
  {
    std::lock_guard lock(mu_);
    received_.push_back(r);
    fn = on_message_;
  }
  cv_.notify_all();
  if (fn) fn(*this, r);
}

void FakeTws::accept_loop() {
  for (;;) {
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
  char api[4];
  if (!c->read_exact(api, 4) || std::memcmp(api, "API\0", 4) != 0) return;
  auto range = c->read_frame();
  if (!range) return;
  Handshake mode;
  int sv;
  std::string when;
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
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
    while (c->read_frame()) {
    }
    return;
  }
  c->write_all(frame({std::to_string(sv), when}));
  auto start = c->read_frame();
  if (!start) return;
  record(number, split(*start));
  if (mode == Handshake::RefuseClientId) {
    c->write_all(frame({"4", "2", "-1", "326",
                        "Unable to connect as the client id is already in use. Retry with a unique client id."}));
    ::shutdown(c->fd, SHUT_RDWR);
    return;
  }
  c->write_all(frame({"15", "1", "DU1234567"}));
  c->write_all(frame({"9", "1", "1"}));
  c->write_all(frame({"4", "2", "-1", "2104", "Market data farm connection is OK:usfarm"}));
  while (auto f = c->read_frame()) record(number, split(*f));
}

void FakeTws::send(const std::vector<std::string>& fields) {
  std::shared_ptr<Conn> c;
  {
    std::lock_guard lock(mu_);
    if (conns_.empty()) return;
    c = conns_.back();
  }
  c->write_all(frame(fields));
}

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

void FakeTws::send_update(int req_id, const FakeBar& b) {
  send({"90", std::to_string(req_id), "10", b.time, num(b.open), num(b.close), num(b.high), num(b.low),
        num((b.high + b.low) / 2), num(b.volume)});
}

void FakeTws::send_error(int id, int code, const std::string& text) {
  send({"4", "2", std::to_string(id), std::to_string(code), text});
}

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

void FakeTws::drop() {
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard lock(mu_);
    conns.swap(conns_);
  }
  for (auto& c : conns) ::shutdown(c->fd, SHUT_RDWR);
}

}  // namespace fakes
