/*
 * Talks to the gateway over one TCP socket, first in text lines and then in binary records.
 * connect() dials and authenticates, subscribe() sends its request line, and start() must run
 * before next() because it consumes the metadata and learns the version used for decoding.
 * Incoming bytes pass through buf_, with pos_ marking what has been used, so bytes that arrive
 * behind a line or the metadata stay for the next reader. fill() alone reads the socket.
 */
#include "dbn/live_client.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstring>
#include <map>

#include "chart_feed/async.hpp"

namespace dbn {

namespace asio = boost::asio;
using asio::ip::tcp;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr std::size_t kKeyLength = 32;
// This many characters from the end of the key go into the authentication reply in clear.
constexpr std::size_t kBucketLength = 5;
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds how much unfinished line is buffered while waiting for its newline.
constexpr std::size_t kMaxLine = 4096;

Error io_error(const std::string& what) {
  return Error(ErrorKind::Io, "I/O error: " + what);
}

Error bad_argument(std::string_view name, const std::string& why) {
  return Error(ErrorKind::BadArgument, "bad argument `" + std::string(name) + "`: " + why);
}

// A "|" would end the field early in the text that is hashed, and control characters could break
// the line.
void check_key(std::string_view key) {
  if (key.size() != kKeyLength) throw bad_argument("key", "expected to be 32 characters long");
  for (unsigned char c : key)
    if (c < 0x21 || c > 0x7E || c == '|') throw bad_argument("key", "expected printable ASCII characters only");
}

// The name is placed in the authentication line, so it must not contain the protocol's separators.
void check_dataset(std::string_view dataset) {
  if (dataset.empty()) throw bad_argument("dataset", "expected a dataset name");
  if (!symbol_is_safe(dataset)) throw bad_argument("dataset", "holds a character the gateway cannot take");
}

// Two lower-case digits per byte, high half first: 0xA7 becomes "a7", and the 32-byte digest 64
// characters.
std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha256(), nullptr) != 1)
    throw Error(ErrorKind::Internal, "internal error: SHA-256 is unavailable");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// "success=1|session_id=7" gives two entries. A part without "=" is skipped, only the first "="
// splits so a value may contain more, and a repeated name keeps its first value.
std::map<std::string, std::string> fields(std::string_view line) {
  std::map<std::string, std::string> out;
  while (!line.empty()) {
    auto bar = line.find('|');
    std::string_view part = line.substr(0, bar);
    auto eq = part.find('=');
    if (eq != std::string_view::npos) out.emplace(part.substr(0, eq), part.substr(eq + 1));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return out;
}

// The last colon splits, so an IPv6 host needs brackets and a port: "[::1]:9000" gives "::1" and
// "9000". Without a colon the default port is used.
std::pair<std::string, std::string> split_address(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return {address, "13000"};
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, address.substr(colon + 1)};
}

}  // namespace

// Dots become hyphens and letters lower case: "GLBX.MDP3" turns into "glbx-mdp3".
std::string gateway_address(std::string_view dataset) {
  std::string host;
  for (char c : dataset)
    host.push_back(c == '.' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return host + ".lsg.databento.com:13000";
}

// An empty text passes, so callers check for that themselves. The refused characters would split a
// field, a symbol list or the line itself.
bool symbol_is_safe(std::string_view symbol) {
  for (unsigned char c : symbol)
    if (c < 0x20 || c == 0x7F || c == '|' || c == ',' || c == '=') return false;
  return true;
}

std::string duration_text(milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

LiveClient::LiveClient(tcp::socket socket) : socket_(std::move(socket)) {}

// The error_code overloads keep a socket that is already closed from throwing out of the
// destructor.
LiveClient::~LiveClient() {
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
}

// The key and dataset are checked before anything goes over the network. The result is a client
// ready for subscribe(); each failure is thrown, and the socket closes with its owner.
asio::awaitable<std::unique_ptr<LiveClient>> LiveClient::connect(ClientOptions o) {
  check_key(o.key);
  check_dataset(o.dataset);
  auto ex = co_await asio::this_coro::executor;
  std::string address = o.address.empty() ? gateway_address(o.dataset) : o.address;
  auto [host, port] = split_address(address);

  // The host and port are copied into the coroutine. Name lookup and connecting share one limit,
  // and an empty result means it ran out.
  auto dial = [](asio::any_io_executor ex, std::string host,
                 std::string port) -> asio::awaitable<std::unique_ptr<tcp::socket>> {
    tcp::resolver resolver(ex);
    auto [rec, endpoints] = co_await resolver.async_resolve(host, port, asio::as_tuple(asio::use_awaitable));
    if (rec) throw io_error(rec.message());
    auto socket = std::make_unique<tcp::socket>(ex);
    auto [cec, ep] = co_await asio::async_connect(*socket, endpoints, asio::as_tuple(asio::use_awaitable));
    if (cec) throw io_error(cec.message());
    co_return socket;
  };
  auto socket = co_await chart_feed::with_timeout(dial(ex, host, port), o.connect_limit);
  if (!socket)
    throw Error(ErrorKind::ConnectTimeout,
                "connect timeout: failed to connect within " + duration_text(o.connect_limit));
  // fill() relies on non-blocking mode: a read without data must report would_block, not stall the
  // thread.
  boost::system::error_code ec;
  (*socket)->set_option(tcp::no_delay(true), ec);
  (*socket)->non_blocking(true, ec);
  auto client = std::make_unique<LiveClient>(std::move(**socket));

  // Greeting, challenge, our answer, the verdict: all within the auth limit.
  auto deadline = steady_clock::now() + o.auth_limit;
  // Lines without a challenge, such as the greeting, are read and passed over until one arrives or
  // the deadline ends the wait.
  std::string challenge;
  while (challenge.empty()) {
    auto f = fields(co_await client->read_line(deadline, o.auth_limit));
    if (auto it = f.find("cram"); it != f.end()) challenge = it->second;
  }
  // The hash covers the challenge, "|" and the key, so the whole key is never sent. The reply has
  // 64 digits, "-" and 5 characters, 70 in all.
  std::string reply = sha256_hex(challenge + "|" + o.key) + "-" + o.key.substr(o.key.size() - kBucketLength);
  co_await client->send("auth=" + reply + "|dataset=" + o.dataset +
                        "|encoding=dbn|ts_out=0|heartbeat_interval_s=" + std::to_string(o.heartbeat_s) + "\n");
  // Lines that carry no verdict are skipped; anything but "1" is a refusal.
  for (;;) {
    auto f = fields(co_await client->read_line(deadline, o.auth_limit));
    auto ok = f.find("success");
    if (ok == f.end()) continue;
    if (ok->second != "1") {
      auto why = f.find("error");
      throw Error(
          ErrorKind::AuthFailed,
          "authentication failed: " + (why != f.end() ? why->second : std::string("the gateway refused the key")));
    }
    if (auto id = f.find("session_id"); id != f.end()) client->session_id_ = id->second;
    break;
  }
  co_return client;
}

// Taking the line by value keeps its bytes alive in the coroutine frame until the write is
// complete.
asio::awaitable<void> LiveClient::send(std::string line) {
  auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(line), asio::as_tuple(asio::use_awaitable));
  if (ec) throw io_error(ec.message());
}

// Reads what the socket has, waiting at most `limit` for it to become readable. False when the
// time ran out; eof_ once the gateway has closed.
asio::awaitable<bool> LiveClient::fill(milliseconds limit) {
  // Used bytes are dropped once all are used or more than 64 KiB of them have piled up, which
  // avoids shifting the buffer on every read. Pointers into buf_ do not survive a call to fill().
  if (pos_ > 0 && (pos_ == buf_.size() || pos_ > kReadChunk)) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
  for (;;) {
    // The buffer grows by a full chunk and is then cut back to what came: 100 bytes held and 40
    // read leave 140, and a failed read leaves 100.
    std::size_t have = buf_.size();
    buf_.resize(have + kReadChunk);
    boost::system::error_code ec;
    std::size_t n = socket_.read_some(asio::buffer(buf_.data() + have, kReadChunk), ec);
    buf_.resize(have + n);
    if (!ec) co_return true;
    // End of stream still answers true, so that callers use up the buffered bytes before they act
    // on eof_.
    if (ec == asio::error::eof) {
      eof_ = true;
      co_return true;
    }
    if (ec != asio::error::would_block && ec != asio::error::try_again) throw io_error(ec.message());
    // Waiting for readiness, unlike waiting for a read, loses no bytes when the time runs out.
    bool ready = false;
    try {
      ready = co_await chart_feed::with_timeout(socket_.async_wait(tcp::socket::wait_read, asio::use_awaitable), limit);
    } catch (const boost::system::system_error& e) {
      // Cancellation keeps its own type. As an Io error it would look like a gateway failure, and
      // the session would reconnect instead of ending.
      if (e.code() == asio::error::operation_aborted) throw;
      throw io_error(e.code().message());
    }
    if (!ready) co_return false;
  }
}

// The deadline covers the whole exchange, so each fill() gets only the time left and slow drips
// cannot extend it. `limit` serves the error text alone.
asio::awaitable<std::string> LiveClient::read_line(steady_clock::time_point deadline, milliseconds limit) {
  for (;;) {
    auto begin = buf_.begin() + static_cast<std::ptrdiff_t>(pos_);
    auto nl = std::find(begin, buf_.end(), '\n');
    if (nl != buf_.end()) {
      std::string line(begin, nl);
      // The length is taken before the "\r" is removed: "abc\r\n" moves pos_ by 5 and returns
      // "abc".
      pos_ += line.size() + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      co_return line;
    }
    if (buf_.size() - pos_ > kMaxLine) throw io_error("the gateway sent an overlong control line");
    // Checked after the search for a newline, so a complete line received just before the close is
    // still returned.
    if (eof_) throw io_error("the gateway closed the connection during authentication");
    auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0 || !co_await fill(left))
      throw Error(ErrorKind::AuthTimeout,
                  "auth timeout: authentication did not complete within " + duration_text(limit));
  }
}

asio::awaitable<void> LiveClient::subscribe(std::string_view symbol, std::optional<std::uint64_t> start_ns) {
  if (symbol.empty() || !symbol_is_safe(symbol))
    throw bad_argument("symbols", "a symbol cannot be empty or hold control characters, \"|\", \",\" or \"=\"");
  std::string line = "schema=trades|stype_in=raw_symbol|symbols=" + std::string(symbol);
  // A start of 0 is sent as such; only an absent value leaves the field out.
  if (start_ns) line += "|start=" + std::to_string(*start_ns);
  co_await send(line + "\n");
}

asio::awaitable<void> LiveClient::start(milliseconds limit) {
  co_await send("start_session\n");
  auto deadline = steady_clock::now() + limit;
  // Waits until `n` unread bytes are buffered, under a deadline shared by the prefix and the body.
  auto need = [&](std::size_t n) -> asio::awaitable<void> {
    while (buf_.size() - pos_ < n) {
      if (eof_) throw io_error("the gateway closed the connection before the stream's metadata");
      auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0 || !co_await fill(left))
        throw Error(ErrorKind::HeartbeatTimeout, "heartbeat timeout: no data received for " + duration_text(limit));
    }
  };
  co_await need(kMetadataPrefix);
  MetadataPrefix m;
  try {
    m = read_metadata_prefix(buf_.data() + pos_);
  } catch (const DbnError& e) {
    throw Error(ErrorKind::Decode, std::string("DBN error: ") + e.what());
  }
  // The body is awaited in full and then skipped; only its length and version are used. pos_ moves
  // once everything is there, leaving the next byte at the first record.
  co_await need(kMetadataPrefix + m.length);
  pos_ += kMetadataPrefix + m.length;
  version_ = m.version;
}

// Buffered records are handed out without touching the socket. A partial one stays in the buffer
// across a Timeout and is completed by a later call, but is dropped if the stream ends. `limit`
// applies to each wait, so a record that arrives in pieces can take longer.
asio::awaitable<LiveClient::Next> LiveClient::next(milliseconds limit, Record& out) {
  for (;;) {
    std::size_t avail = buf_.size() - pos_;
    if (avail > 0) {
      const unsigned char* p = buf_.data() + pos_;
      std::size_t len;
      try {
        len = record_length(p);
      } catch (const DbnError& e) {
        throw Error(ErrorKind::Decode, std::string("DBN error: ") + e.what());
      }
      if (avail >= len) {
        // Moving pos_ does not disturb `p`: the buffer itself changes only in fill(), after
        // decoding is over.
        pos_ += len;
        Trade t;
        if (decode_trade(p, len, t))
          out = t;
        else
          out = decode(p, len, version_);
        co_return Next::Record;
      }
    }
    if (eof_) co_return Next::End;
    if (!co_await fill(limit)) co_return Next::Timeout;
  }
}

}  // namespace dbn
