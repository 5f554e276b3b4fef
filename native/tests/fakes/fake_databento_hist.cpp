/*
 * Runs a blocking HTTPS server with one accept thread and one thread per connection. A connection
 * does its TLS handshake, then loops: read a request, record it and copy the scripted settings
 * under `mu`, build the answer, write it. A setter therefore affects requests read after it, not
 * one already being answered. Stalling is decided first, then the key check, then a fixed answer,
 * then the path. CSV rows are computed from their timestamps. The destructor shuts down raw
 * sockets to wake blocked threads, then joins them.
 */
#include "fake_databento_hist.hpp"

#include <sys/socket.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <random>

#include "test_ca.hpp"

namespace fakes {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Packs three bytes into 24 bits and emits them as four 6-bit indexes. "a:" leaves two bytes over:
// v = 0x613A00 gives indexes 24, 19 and 40, so the result is "YTo=".
std::string base64(const std::string& s) {
  static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= s.size(); i += 3) {
    unsigned v =
        (unsigned(std::uint8_t(s[i])) << 16) | (unsigned(std::uint8_t(s[i + 1])) << 8) | std::uint8_t(s[i + 2]);
    out += {a[v >> 18], a[(v >> 12) & 63], a[(v >> 6) & 63], a[v & 63]};
  }
  // One leftover byte yields two characters and "==", two yield three characters and "=", so the
  // output length stays a multiple of four.
  if (std::size_t r = s.size() - i) {
    unsigned v = unsigned(std::uint8_t(s[i])) << 16;
    if (r == 2) v |= unsigned(std::uint8_t(s[i + 1])) << 8;
    out += a[v >> 18];
    out += a[(v >> 12) & 63];
    out += r == 2 ? a[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The value of a hex digit in either case, or -1, which unescape uses to leave a malformed escape
// as it is.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes form encoding: '+' is a space and "%41" is 'A'. A '%' without two hex digits after it,
// such as a trailing "%4", is copied literally.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+')
      out += ' ';
    else if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits before unescaping, so an encoded '&' or '=' stays inside its value. A name without '='
// maps to an empty string, and the last of repeated names wins.
std::map<std::string, std::string> parse_form(std::string_view s) {
  std::map<std::string, std::string> out;
  while (!s.empty()) {
    auto amp = s.find('&');
    std::string_view pair = s.substr(0, amp);
    auto eq = pair.find('=');
    out[unescape(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : unescape(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    s.remove_prefix(amp + 1);
  }
  return out;
}

// "2026-12-21T14:30:00Z", "2026-12-21T14:30:00.000000000Z", "2026-12-21T14:30Z" or ns digits.
std::optional<std::int64_t> parse_instant_s(const std::string& s) {
  // A digits-only string is taken as nanoseconds and cut to whole seconds, so this test has to
  // come before the date pattern.
  if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::stoll(s) / 1000000000LL;
  int y, mo, d, h = 0, mi = 0, se = 0;
  // Three fields are enough: a bare date means midnight, and "14:30Z" stops after the minutes with
  // seconds left at 0. An empty string fails here, which is how a missing parameter becomes
  // nullopt. Fractions are ignored.
  if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &se) < 3) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = se;
  // timegm reads the fields as UTC, whatever the machine's time zone.
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string iso(std::int64_t s) {
  std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[48];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000000000Z", &tm);
  return buf;
}

bool weekday_minute(std::int64_t t) {
  int wd = static_cast<int>(((t / 86400) % 7 + 11) % 7);  // 0 Monday
  int hour = static_cast<int>(t % 86400 / 3600);
  return wd < 5 && hour != 22;  // the daily maintenance hour is quiet
}

// The canned market: a price walk fixed by the minute, so repeated asks agree.
double price_at(std::int64_t minute) {
  // Seeding from the minute makes the price a pure function of it, so bars and trades agree
  // without shared state. The result stays within 5996 to 6004: up to 2 from the draw and up to 2
  // from the sine.
  std::mt19937 rng(static_cast<std::uint32_t>(minute * 2654435761u));
  std::uniform_int_distribution<int> d(-8, 8);
  return 6000.0 + 0.25 * static_cast<double>(d(rng)) + 2.0 * std::sin(static_cast<double>(minute) / 90.0);
}

// One-minute bars from `start` up to but excluding `end`, at most 20000 rows. The open is the
// previous minute's price, so consecutive bars join up: each opens where the one before closed.
std::string ohlcv_csv(std::int64_t start, std::int64_t end, const std::string& symbol) {
  std::string out = "ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol\n";
  int rows = 0;
  // Rounds the start up to a whole minute: 61 becomes 120, while 60 stays 60.
  for (std::int64_t t = (start + 59) / 60 * 60; t < end && rows < 20000; t += 60) {
    if (!weekday_minute(t)) continue;
    double o = price_at(t / 60 - 1), c = price_at(t / 60);
    char buf[200];
    std::snprintf(buf, sizeof buf, "%lld000000000,33,1,4916,%.2f,%.2f,%.2f,%.2f,%d,%s\n", static_cast<long long>(t), o,
                  std::max(o, c) + 0.25, std::min(o, c) - 0.25, c, 300 + static_cast<int>(t / 60 % 97), symbol.c_str());
    out += buf;
    ++rows;
  }
  return out;
}

// Three trades a minute, at 0, 15 and 30 seconds. They use the price that closes the same minute's
// bar, and the middle one is 0.25 higher, which still lies within the bar's high.
std::string trades_csv(std::int64_t start, std::int64_t end, const std::string& symbol) {
  std::string out =
      "ts_recv,ts_event,rtype,publisher_id,instrument_id,action,side,depth,price,size,flags,ts_in_delta,"
      "sequence,symbol\n";
  int rows = 0;
  for (std::int64_t t = (start + 59) / 60 * 60; t < end && rows < 60000; t += 60) {
    if (!weekday_minute(t)) continue;
    for (int k = 0; k < 3; ++k, ++rows) {
      std::int64_t ns = t * 1000000000LL + k * 15000000000LL + 123456;
      double p = price_at(t / 60) + (k == 1 ? 0.25 : 0.0);
      char buf[240];
      // The sequence number is minute * 3 + k, so it rises by one within a minute and never
      // repeats between minutes, and a repeated request gets the same numbers.
      std::snprintf(buf, sizeof buf, "%lld,%lld,0,1,4916,T,%c,0,%.2f,%d,0,1500,%lld,%s\n",
                    static_cast<long long>(ns + 900), static_cast<long long>(ns), k == 1 ? 'A' : 'B', p, 1 + k,
                    static_cast<long long>(t / 60 * 3 + k), symbol.c_str());
      out += buf;
    }
  }
  return out;
}

// Adds whole rows until the size is reached, so the body may overshoot by part of a row. The 128
// spare bytes reserved cover that overshoot without a reallocation.
std::string large_csv(std::size_t bytes) {
  std::string out = "ts_event,rtype,publisher_id,instrument_id,open,high,low,close,volume,symbol\n";
  out.reserve(bytes + 128);
  std::int64_t t = 1766000000;
  while (out.size() < bytes) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%lld000000000,33,1,4916,6001.25,6002.00,6000.75,6001.50,%d,ESH7\n",
                  static_cast<long long>(t), static_cast<int>(t % 997));
    out += buf;
    t += 60;
  }
  return out;
}

}  // namespace

struct FakeDatabentoHist::Impl {
  std::string key;
  TestCertificates certs = make_test_certificates();
  asio::io_context io;
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  // Guards the scripted settings, `large_body`, `seen`, `conns` and `fds`. The key, port and TLS
  // context are set before the accept thread starts and only read afterwards, so they need no
  // lock.
  mutable std::mutex mu;
  HistMode mode = HistMode::Answer;
  std::optional<std::pair<int, std::string>> answer;
  std::size_t large = 0;
  std::string large_body;
  std::vector<HistRequest> seen;
  std::list<std::thread> conns;
  // Raw handles are kept because the sockets themselves move into the connection threads, out of
  // the destructor's reach.
  std::vector<int> fds;
  std::thread accept_thread;

  void serve(tcp::socket sock) {
    ssl::stream<tcp::socket> s(std::move(sock), tls);
    boost::system::error_code ec;
    s.handshake(ssl::stream_base::server, ec);
    if (ec) return;
    // Lives outside the loop because a read may take in bytes of the next request on a kept-alive
    // connection; a fresh buffer each time would lose them.
    boost::beast::flat_buffer buf;
    while (!stop) {
      http::request<http::string_body> req;
      http::read(s, buf, req, ec);
      if (ec) return;
      HistRequest r{std::string(req.method_string()), std::string(req.target()), req.body(),
                    std::string(req[http::field::authorization]), std::string(req[http::field::content_type])};
      HistMode m;
      std::optional<std::pair<int, std::string>> fixed;
      std::size_t big;
      {
        std::lock_guard lock(mu);
        seen.push_back(r);
        m = mode;
        fixed = answer;
        big = large;
        // Built once and reused, since generating a large body for each request would be slow.
        if (big && large_body.size() < big) large_body = large_csv(big);
      }
      if (m == HistMode::Stall) {
        // Hold the connection without answering until the client goes or the fake stops.
        char c;
        // Reads beneath the TLS layer, so this blocks until raw bytes arrive or the socket closes.
        // The destructor's shutdown of the handle also ends it.
        s.next_layer().read_some(asio::buffer(&c, 1), ec);
        return;
      }
      http::response<http::string_body> res;
      res.version(11);
      res.keep_alive(req.keep_alive());
      // The key is the user name and the password is empty, hence the colon: key "a" must arrive
      // as "Basic YTo=". Checking this before `fixed` means a wrong key gets 401 even when an
      // answer has been scripted.
      if (r.authorization != "Basic " + base64(key + ":")) {
        res.result(401);
        res.set(http::field::content_type, "application/json");
        res.body() = R"({"detail":"Authentication failed."})";
      } else if (fixed) {
        res.result(static_cast<unsigned>(fixed->first));
        res.body() = fixed->second;
      } else {
        std::string target = r.target;
        std::string query;
        // The query must be copied out before `target` is cut down to the bare path used for
        // matching.
        if (auto q = target.find('?'); q != std::string::npos) query = target.substr(q + 1), target.resize(q);
        auto params = parse_form(req.method() == http::verb::post ? std::string_view(r.body) : std::string_view(query));
        std::int64_t now = std::time(nullptr);
        if (target == "/v0/metadata.get_dataset_range") {
          res.result(200);
          res.set(http::field::content_type, "application/json");
          // The range ends ten minutes before the current whole minute: at epoch second 1000 the
          // end is 960 - 600 = 360, or 00:06:00.
          res.body() = "{\"start\":\"2010-06-06T00:00:00.000000000Z\",\"end\":\"" + iso(now / 60 * 60 - 600) + "\"}";
        } else if (target == "/v0/metadata.get_cost") {
          res.result(200);
          res.set(http::field::content_type, "application/json");
          res.body() = "0.0";
        } else if (target == "/v0/timeseries.get_range" && req.method() == http::verb::post) {
          auto start = parse_instant_s(params["start"]), end = parse_instant_s(params["end"]);
          std::string symbol = params.count("symbols") ? params["symbols"] : "ESH7";
          res.set(http::field::content_type, "text/csv");
          // Comes before the start and end check, so the large body is sent whatever range was
          // asked for.
          if (big) {
            res.result(200);
            // Locked again because another connection may be growing `large_body` at this moment.
            std::lock_guard lock(mu);
            res.body() = large_body;
          } else if (!start || !end) {
            res.result(422);
            res.body() = R"({"detail":"start and end are required"})";
          } else {
            res.result(200);
            res.body() =
                params["schema"] == "trades" ? trades_csv(*start, *end, symbol) : ohlcv_csv(*start, *end, symbol);
          }
        } else {
          res.result(404);
          res.body() = R"({"detail":"Not found"})";
        }
      }
      if (m == HistMode::DropMidBody) {
        // Replaces whatever response was built above, even a 401. The head promises 100000 bytes
        // but 16 follow, so the client is left waiting for the rest when the connection goes.
        std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: 100000\r\n\r\nts_event,open\n1,";
        asio::write(s, asio::buffer(head), ec);
        ::shutdown(s.next_layer().native_handle(), SHUT_RDWR);
        return;
      }
      // Sets Content-Length from the body, so it has to follow the last change to the body.
      res.prepare_payload();
      http::write(s, res, ec);
      if (ec || !req.keep_alive()) break;
    }
    s.shutdown(ec);
  }
};

FakeDatabentoHist::FakeDatabentoHist(std::string key, std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  impl_->key = std::move(key);
  impl_->tls.use_certificate_chain(asio::buffer(impl_->certs.cert_pem));
  impl_->tls.use_private_key(asio::buffer(impl_->certs.key_pem), ssl::context::pem);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // Read back after binding, since port 0 lets the system choose. Listening has begun by now, so a
  // client can connect as soon as the constructor returns.
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept_thread = std::thread([this] {
    auto& im = *impl_;
    while (!im.stop) {
      boost::system::error_code ec;
      tcp::socket sock(im.io);
      im.acceptor.accept(sock, ec);
      if (ec || im.stop) break;
      // The handle is stored before the socket is moved away, under the lock that connection
      // threads also take.
      std::lock_guard lock(im.mu);
      im.fds.push_back(sock.native_handle());
      im.conns.emplace_back([&im, s = std::move(sock)]() mutable { im.serve(std::move(s)); });
    }
  });
}

FakeDatabentoHist::~FakeDatabentoHist() {
  auto& im = *impl_;
  // Set before the acceptor is shut down, so the accept thread sees it on waking and leaves its
  // loop.
  im.stop = true;
  ::shutdown(im.acceptor.native_handle(), SHUT_RDWR);
  boost::system::error_code ec;
  im.acceptor.close(ec);
  // Joined first, so no connection can be added while the handles and threads below are walked.
  im.accept_thread.join();
  {
    std::lock_guard lock(im.mu);
    for (int fd : im.fds) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without holding `mu`, because a connection thread may still need it to finish its
  // request; holding it here could deadlock.
  for (auto& t : im.conns) t.join();
}

std::uint16_t FakeDatabentoHist::port() const {
  return impl_->port;
}
std::string FakeDatabentoHist::origin() const {
  return "https://127.0.0.1:" + std::to_string(impl_->port);
}
// The reference is valid as long as the fake lives.
const std::string& FakeDatabentoHist::ca_pem() const {
  return impl_->certs.ca_pem;
}

void FakeDatabentoHist::set_mode(HistMode mode) {
  std::lock_guard lock(impl_->mu);
  impl_->mode = mode;
}
// Stays in force for later requests; another call replaces it, and nothing here clears it.
void FakeDatabentoHist::set_answer(int status, std::string body) {
  std::lock_guard lock(impl_->mu);
  impl_->answer = std::make_pair(status, std::move(body));
}
void FakeDatabentoHist::set_large_csv(std::size_t bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->large = bytes;
}
std::vector<HistRequest> FakeDatabentoHist::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

}  // namespace fakes
