/*
 * Plays the gateway's side of a Databento live session on a loopback socket. One thread accepts
 * connections and gives each its own thread, which sends a challenge, checks the answer, collects
 * subscriptions and switches from text lines to binary records at the start line. What each client
 * did is kept under mu_, and changes wake the wait functions. Records sent by a test go to the
 * newest connection, once its session has started. The login mode, refusal text, version and
 * metadata are copied when a connection begins to be served, so they have to be set before the
 * client connects.
 */
#include "fake_databento.hpp"

#include "loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

#include "dbn/records.hpp"

namespace fakes {

namespace {

std::string sha256_hex(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  // High half first: the byte 0xAF becomes "af", and the 32 bytes of the digest give 64
  // characters.
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(hex[d[i] >> 4]);
    out.push_back(hex[d[i] & 15]);
  }
  return out;
}

// Splits "a=1|b=2" into a map. A part without '=' is dropped, only the first '=' separates so a
// value may contain more, and a repeated name keeps its last value.
std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  while (start <= line.size()) {
    auto bar = line.find('|', start);
    if (bar == std::string::npos) bar = line.size();
    std::string part = line.substr(start, bar - start);
    auto eq = part.find('=');
    if (eq != std::string::npos) out[part.substr(0, eq)] = part.substr(eq + 1);
    // After the last part this is one past the line's length, which ends the loop.
    start = bar + 1;
  }
  return out;
}

std::int64_t system_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Shared by the connection list and the serving thread; the descriptor is closed when the last
// holder lets go, so its number can't be reused under a thread still using it. The read buffer has
// no lock because only the serving thread reads.
struct FakeDatabento::Conn {
  int fd;
  int number;
  std::mutex write_mu;
  bool started = false;  // under write_mu
  std::string buf;
  Conn(int f, int n) : fd(f), number(n) {}
  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  bool write_all(const std::string& data) {
    std::lock_guard lock(write_mu);
    return write_locked(data);
  }
  // For callers that already hold write_mu and must do something else in the same step as the
  // write.
  bool write_locked(const std::string& data) { return send_all(fd, data); }
  // Bytes after the newline stay in the buffer for the next call. An end of stream or an error
  // gives nullopt, and an unfinished line is lost.
  std::optional<std::string> read_line() {
    for (;;) {
      auto nl = buf.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        return line;
      }
      char tmp[4096];
      ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
      if (n <= 0) return std::nullopt;
      buf.append(tmp, static_cast<std::size_t>(n));
    }
  }
  // Shuts down without closing, which wakes a thread blocked in recv while the descriptor stays
  // reserved.
  void close_now() { ::shutdown(fd, SHUT_RDWR); }
};

FakeDatabento::FakeDatabento(std::string key, std::uint16_t port) : key_(std::move(key)) {
  listen_fd_ = listen_loopback(port, port_, "fake Databento");
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeDatabento::~FakeDatabento() {
  stop_serving(mu_, stopping_, listen_fd_, acceptor_, threads_, [this] { drop(); });
}

void FakeDatabento::set_auth(DbAuth a) {
  std::lock_guard lock(mu_);
  auth_ = a;
}
void FakeDatabento::set_refusal_text(std::string text) {
  std::lock_guard lock(mu_);
  refusal_ = std::move(text);
}
void FakeDatabento::set_version(std::uint8_t v) {
  std::lock_guard lock(mu_);
  version_ = v;
}
void FakeDatabento::set_metadata(std::optional<std::string> bytes) {
  std::lock_guard lock(mu_);
  metadata_ = std::move(bytes);
}
void FakeDatabento::set_clock(std::function<std::int64_t()> wall_ms) {
  std::lock_guard lock(mu_);
  wall_ms_ = std::move(wall_ms);
}
void FakeDatabento::on_start(std::function<void(FakeDatabento&, const DbSession&)> fn) {
  std::lock_guard lock(mu_);
  on_start_ = std::move(fn);
}

int FakeDatabento::accepted() const {
  std::lock_guard lock(mu_);
  return accepted_;
}
std::vector<DbSession> FakeDatabento::sessions() const {
  std::lock_guard lock(mu_);
  return sessions_;
}
std::uint8_t FakeDatabento::version() const {
  std::lock_guard lock(mu_);
  return version_;
}

bool FakeDatabento::wait_sessions(std::size_t n, bool started, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] {
    std::size_t k = 0;
    // With `started` false every accepted connection counts, otherwise only those whose session
    // has started.
    for (const auto& s : sessions_) k += !started || s.started;
    return k >= n;
  });
}

bool FakeDatabento::wait_live_adds(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // Looks at the newest session alone, so the count begins again at zero after a reconnect.
  return cv_.wait_for(lock, limit, [&] { return !sessions_.empty() && sessions_.back().live_adds.size() >= n; });
}

std::shared_ptr<FakeDatabento::Conn> FakeDatabento::newest() const {
  std::lock_guard lock(mu_);
  return conns_.empty() ? nullptr : conns_.back();
}

bool FakeDatabento::send(const std::string& bytes) {
  auto c = newest();
  if (!c) return false;
  // The check and the write share one lock, so a record can't slip in ahead of the metadata that
  // serve() writes.
  std::lock_guard lock(c->write_mu);
  return c->started && c->write_locked(bytes);
}

bool FakeDatabento::send_trade(std::uint32_t id, std::uint64_t ts, double price, std::uint32_t size, char side) {
  // Prices travel in units of 1e-9: 6000.25 becomes 6000250000000. Rounding matters because the
  // floating-point product can land just beside the whole number.
  return send(dbn::encode_trade(id, ts, std::llround(price * 1e9), size, side));
}
bool FakeDatabento::send_mapping(std::uint32_t id, const std::string& symbol) {
  return send(dbn::encode_mapping(version(), id, symbol, std::to_string(id)));
}
bool FakeDatabento::send_system(std::uint8_t code, const std::string& text) {
  return send(dbn::encode_system(version(), text.empty() ? (code == 0 ? "Heartbeat" : "System") : text, code));
}
bool FakeDatabento::send_error(const std::string& text) {
  return send(dbn::encode_error(version(), text));
}

void FakeDatabento::drop() {
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard lock(mu_);
    // The list is copied so that the sockets are shut down without holding mu_. Connections stay
    // listed afterwards, so newest() still returns a dropped one until another client connects.
    conns = conns_;
  }
  for (auto& c : conns) c->close_now();
}

void FakeDatabento::accept_loop() {
  for (;;) {
    int fd = accept_connection(listen_fd_);
    if (fd < 0) return;
    std::lock_guard lock(mu_);
    // Stopping may have begun while accept was returning; checking under the lock keeps a new
    // serving thread from being added after that.
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Numbers start at 1 and sessions are only appended, so connection 3 is found at index 2 for
    // as long as the fake lives.
    auto c = std::make_shared<Conn>(fd, ++accepted_);
    conns_.push_back(c);
    sessions_.push_back(DbSession{c->number, {}, false, {}, {}, false});
    threads_.emplace_back([this, c] { serve(c, c->number); });
    cv_.notify_all();
  }
}

void FakeDatabento::serve(std::shared_ptr<Conn> c, int number) {
  DbAuth auth;
  std::string refusal;
  std::uint8_t version;
  std::optional<std::string> metadata;
  {
    std::lock_guard lock(mu_);
    metadata = metadata_;
    auth = auth_;
    refusal = refusal_;
    version = version_;
  }
  // Looks the session up afresh each time, because the vector may move its elements when another
  // client connects. `fn` runs with mu_ held and must not take it again.
  auto session = [&](auto&& fn) {
    std::lock_guard lock(mu_);
    fn(sessions_[static_cast<std::size_t>(number - 1)]);
    cv_.notify_all();
  };
  auto now_ms = [&] {
    std::lock_guard lock(mu_);
    // A clock set by the test is called with mu_ held, so it must not call back into this object.
    return wall_ms_ ? wall_ms_() : system_ms();
  };
  std::string challenge = "fake" + std::to_string(std::random_device{}() % 1000000);
  if (!c->write_all("lsg_version=0.0.0-fake\n")) return;
  if (auth == DbAuth::Stall) {
    // The greeting has gone out but no challenge follows. Input is read and discarded, which keeps
    // the connection open until the client leaves or drop() ends it.
    while (c->read_line()) {
    }
    return;
  }
  if (!c->write_all("cram=" + challenge + "\n")) return;
  auto line = c->read_line();
  if (!line) return;
  auto f = fields(*line);
  // The expected answer is the hash of "challenge|key", a dash and the key's last five characters.
  // With the key "abc12345" it ends in "-12345"; a key shorter than five is appended whole.
  std::string want = sha256_hex(challenge + "|" + key_) + "-" + key_.substr(key_.size() >= 5 ? key_.size() - 5 : 0);
  session([&](DbSession& s) { s.auth_line = *line; });
  if (auth == DbAuth::Refuse || f["auth"] != want) {
    c->write_all("success=0|error=" + refusal + "\n");
    c->close_now();
    return;
  }
  session([&](DbSession& s) { s.authenticated = true; });
  c->write_all("success=1|session_id=" + std::to_string(number) + "\n");

  std::optional<std::string> refuse;  // why the session ends at its start
  bool started = false;
  while (auto l = c->read_line()) {
    // Lines ending in CRLF are accepted too.
    if (!l->empty() && l->back() == '\r') l->pop_back();
    if (*l == "start_session" || l->rfind("start_session=", 0) == 0) {
      {
        // Metadata has to be the first binary data. Setting `started` under the same lock holds
        // back records from the test's thread until it is written.
        std::lock_guard lock(c->write_mu);
        c->write_locked(metadata ? *metadata : dbn::encode_metadata(version, "GLBX.MDP3"));
        c->started = true;
      }
      started = true;
      session([&](DbSession& s) { s.started = true; });
      // A subscription refused earlier is reported only now, as an error record after the
      // metadata, because the exchange before the start line is plain text.
      if (refuse) {
        c->write_all(dbn::encode_error(version, *refuse));
        c->close_now();
        return;
      }
      std::function<void(FakeDatabento&, const DbSession&)> fn;
      DbSession copy;
      {
        // The hook and the session are copied so that the hook runs without mu_: it may call
        // send_mapping(), which takes that lock itself.
        std::lock_guard lock(mu_);
        fn = on_start_;
        copy = sessions_[static_cast<std::size_t>(number - 1)];
      }
      if (fn) {
        fn(*this, copy);
      } else {
        // Without a hook, subscriptions are numbered from 100 in the order they came, so two of
        // them get 100 and 101.
        std::uint32_t id = 100;
        for (const auto& sub : copy.subscriptions) {
          c->write_all(dbn::encode_mapping(version, id, sub.symbols, std::to_string(id)));
          ++id;
        }
      }
      continue;
    }
    auto sf = fields(*l);
    // Lines that carry no schema are not subscriptions and are ignored.
    if (!sf.count("schema")) continue;
    DbSubscription sub{sf["schema"], sf["stype_in"], sf["symbols"], std::nullopt};
    if (sf.count("start")) sub.start = sf["start"];
    std::optional<std::string> why;
    if (sub.start && started) why = "start is only accepted before the session starts";
    // "0" skips the time checks. Otherwise the whole text must be a number, so "12x" and an empty
    // value are refused, and it may lie at most 86,400,000 ms back: at 1,766,000,000,000 ms the
    // oldest accepted start is 1,765,913,600,000,000,000 ns.
    if (sub.start && !why && *sub.start != "0") {
      char* end = nullptr;
      unsigned long long ns = std::strtoull(sub.start->c_str(), &end, 10);
      if (!end || *end != '\0' || sub.start->empty())
        why = "start is not a time in nanoseconds";
      else if (static_cast<long double>(ns) < (static_cast<long double>(now_ms()) - 86'400'000.0L) * 1e6L)
        why = "start is older than the 24 hours of intraday replay";
    }
    // Once the session runs, a bad addition is recorded and ends it at once. Before the start the
    // reason is only kept for later.
    if (why && started) {
      session([&](DbSession& s) { s.live_adds.push_back(sub); });
      c->write_all(dbn::encode_error(version, *why));
      c->close_now();
      return;
    }
    if (started) {
      // The mapping goes out before the addition is seen, so a test's next trade finds it.
      std::uint32_t id;
      {
        std::lock_guard lock(mu_);
        const auto& s = sessions_[static_cast<std::size_t>(number - 1)];
        // Continues the default numbering: with two subscriptions and one earlier addition, this
        // one gets 103.
        id = static_cast<std::uint32_t>(100 + s.subscriptions.size() + s.live_adds.size());
      }
      c->write_all(dbn::encode_mapping(version, id, sub.symbols, std::to_string(id)));
    }
    session([&](DbSession& s) { (started ? s.live_adds : s.subscriptions).push_back(sub); });
    // The first reason is kept; later bad subscriptions don't replace it.
    if (why && !refuse) refuse = why;
  }
}

}  // namespace fakes
