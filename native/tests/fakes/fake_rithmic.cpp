#include "fake_rithmic.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "rprotocol.pb.h"

namespace fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
namespace pb = rprotocol::pb;

namespace {

// Owns one EC key and frees it on scope exit. Copying would free the key twice, so helpers take
// the raw pointer instead.
struct Pkey {
  EVP_PKEY* p = nullptr;
  Pkey() : p(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {
    if (!p) throw std::runtime_error("fake_rithmic: key generation failed");
  }
  ~Pkey() { EVP_PKEY_free(p); }
};

// Owns one certificate under construction. As with Pkey, pass it by reference, since a copy would
// free the same X509 again.
struct Cert {
  X509* x = X509_new();
  ~Cert() { X509_free(x); }
};

// Builds an extension from OpenSSL's configuration syntax, where a leading "critical," sets the
// critical flag. The context names issuer and subject for extensions that derive their value from
// them.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("fake_rithmic: bad certificate extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores its own copy, so this one still has to be freed here.
  X509_EXTENSION_free(ext);
}

// Fills in everything but extensions and signature. The caller adds the extensions and signs last,
// because the signature covers the whole body and a later change would invalidate it. A null
// issuer makes the certificate name itself as issuer, as a root does.
void make_cert(Cert& c, EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c.x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.x), serial);
  // Starting an hour in the past keeps the certificate valid for a client whose clock runs
  // slightly behind. It expires seven days after it is made, so a fake left running longer stops
  // being accepted.
  X509_gmtime_adj(X509_getm_notBefore(c.x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.x), 7 * 24 * 3600);
  X509_set_pubkey(c.x, key);
  X509_NAME* name = X509_get_subject_name(c.x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(c.x, issuer ? X509_get_subject_name(issuer) : name);
  (void)issuer_key;
}

std::string pem_of(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* data;
  // The data pointer refers to memory inside the BIO, so the string must be copied out before
  // BIO_free.
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, std::size_t(n));
  BIO_free(b);
  return out;
}

// Writes the private key as unencrypted PEM: with no cipher and no passphrase callback, the TLS
// context can load it without a prompt.
std::string key_pem_of(EVP_PKEY* k) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* data;
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, std::size_t(n));
  BIO_free(b);
  return out;
}

template <class M>
std::string frame_of(M& m) {
  return m.SerializeAsString();
}

}  // namespace

// Encodes one trade as a bare protobuf message with no WebSocket header. Only the optionals that
// hold a value reach the wire, so a test can send a trade that lacks, say, its price or exchange
// and see how the client copes.
std::string last_trade_frame(const RithmicTrade& t) {
  pb::LastTrade m;
  m.set_template_id(150);
  if (t.symbol) m.set_symbol(*t.symbol);
  if (t.exchange) m.set_exchange(*t.exchange);
  if (t.price) m.set_trade_price(*t.price);
  if (t.size) m.set_trade_size(*t.size);
  if (t.aggressor) m.set_aggressor(*t.aggressor);
  if (t.source_ssboe) m.set_source_ssboe(*t.source_ssboe);
  if (t.source_usecs) m.set_source_usecs(*t.source_usecs);
  if (t.source_nsecs) m.set_source_nsecs(*t.source_nsecs);
  if (t.ssboe) m.set_ssboe(*t.ssboe);
  if (t.usecs) m.set_usecs(*t.usecs);
  return m.SerializeAsString();
}

namespace {

// Writes a protobuf varint: seven bits per byte, lowest group first, with the top bit set on all
// but the last byte. For 300 the loop emits 0xAC, leaves 2, and the final push adds 0x02.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(v | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

// The user_msg field (132760, length-delimited) that answers echo.
std::string user_msg_field(const std::string& id) {
  // Protobuf fields may come in any order, so this can simply be appended to an already serialised
  // body. The tag is 132760 * 8 + 2 = 1062082, which put_varint writes as C2 E9 40, followed by
  // the length and the text.
  std::string out;
  put_varint(out, (std::uint64_t(132760) << 3) | 2);
  put_varint(out, id.size());
  out += id;
  return out;
}

// An unmasked binary WebSocket frame (server to client) around `payload`.
void append_ws_frame(std::string& out, std::string_view payload) {
  // 0x82 is the final-fragment bit plus opcode 2, binary. Each frame is therefore a whole message.
  out.push_back(char(0x82));
  if (payload.size() < 126) {
    out.push_back(char(payload.size()));
  } else if (payload.size() < 65536) {
    // Lengths from 126 to 65535 use the marker 126 and two bytes, high byte first. A payload of
    // 300 bytes gives 126, 0x01, 0x2C; larger ones take the marker 127 and eight bytes.
    out.push_back(char(126));
    out.push_back(char(payload.size() >> 8));
    out.push_back(char(payload.size() & 0xff));
  } else {
    out.push_back(char(127));
    for (int i = 7; i >= 0; --i) out.push_back(char((std::uint64_t(payload.size()) >> (8 * i)) & 0xff));
  }
  out.append(payload);
}

// Encodes one bar without its user_msg, which stream_replay appends for each request. This lets
// one encoded body serve any number of replays.
std::string bar_body(const RithmicBar& b) {
  pb::ResponseTimeBarReplay m;
  m.set_template_id(203);
  // A normal record carries its "0" in rq_handler_rp_code, while the closing answer of a replay
  // carries it in rp_code. A test that fills rp_code makes the record itself look like an ending
  // or an error.
  if (b.rp_code.empty())
    m.add_rq_handler_rp_code("0");
  else
    for (auto& c : b.rp_code) m.add_rp_code(c);
  if (b.marker) m.set_marker(*b.marker);
  if (b.open) m.set_open_price(*b.open);
  if (b.high) m.set_high_price(*b.high);
  if (b.low) m.set_low_price(*b.low);
  if (b.close) m.set_close_price(*b.close);
  if (b.volume) m.set_volume(*b.volume);
  if (b.bid_volume) m.set_bid_volume(*b.bid_volume);
  if (b.ask_volume) m.set_ask_volume(*b.ask_volume);
  m.set_type(2);
  m.set_period("1");
  return m.SerializeAsString();
}

// Tick counterpart of bar_body. Seconds and microseconds are separate repeated fields copied as
// given, so a test can make their lengths differ.
std::string tick_body(const RithmicTick& t) {
  pb::ResponseTickBarReplay m;
  m.set_template_id(207);
  if (t.rp_code.empty())
    m.add_rq_handler_rp_code("0");
  else
    for (auto& c : t.rp_code) m.add_rp_code(c);
  if (t.close) m.set_close_price(*t.close);
  for (auto v : t.seconds) m.add_data_bar_ssboe(v);
  for (auto v : t.usecs) m.add_data_bar_usecs(v);
  if (t.volume) m.set_volume(*t.volume);
  if (t.bid_volume) m.set_bid_volume(*t.bid_volume);
  if (t.ask_volume) m.set_ask_volume(*t.ask_volume);
  return m.SerializeAsString();
}

}  // namespace

// Gives the exact message a replay would send for this tick, body first and echo after, without
// the WebSocket header.
std::string tick_replay_frame(const RithmicTick& t, const std::string& user_msg) {
  return tick_body(t) + user_msg_field(user_msg);
}

// Holds all server state. It must be owned by a shared_ptr, because start, handle and write call
// shared_from_this to keep it alive inside coroutines and completion handlers.
struct FakeRithmic::Impl : std::enable_shared_from_this<Impl> {
  using Stream = ws::stream<beast::ssl_stream<tcp::socket>>;
  // State of one client, touched on the io thread only. Running coroutines share ownership, so it
  // can outlive its entry in conns; they look at open to learn that the connection has ended.
  struct Conn {
    int number;
    Stream stream;
    std::deque<std::pair<bool, std::string>> outq;  // (already framed, bytes)
    // True while a write is in flight. It makes send queue instead of starting a second write, and
    // drop_when_written waits for it to clear.
    bool writing = false;
    bool logged_in = false;
    bool open = true;
    // Takes the infra_type of the accepted login and selects the entry in logout_for_plant. It
    // stays 0 until then.
    int plant = 0;
    std::vector<std::pair<std::string, std::string>> subs;
    Conn(int n, tcp::socket s, asio::ssl::context& ctx) : number(n), stream(std::move(s), ctx) {}
  };

  // An io_context whose pending handlers can be destroyed on stop: the coroutines they hold keep
  // this object alive, so they must go before it can.
  struct Io : asio::io_context {
    using asio::io_context::shutdown;
  };
  Io io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io};
  std::thread thread;
  std::string ca_pem, ca_path, dir;

  // Guards the settings, the received list and the accepted count, which test threads share with
  // the io thread. It does not cover conns, the Conn fields or trades_sent; those rely on running
  // on the io thread.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Login login = Login::Accept;
  // Keyed by Conn::number, which starts at 1 for the first accepted connection. An entry here wins
  // over login.
  std::map<int, Login> login_for;
  std::string refusal = "permission denied";
  std::string fcm = "FCM1", ib = "IB1", uid = "uid-1";
  double heartbeat_interval = 60;
  bool answer_heartbeats = true;
  std::map<std::string, std::string> refused_symbols;
  std::set<std::string> silent_symbols;
  Logout logout = Logout::Answer;
  std::chrono::milliseconds logout_delay{0};
  std::map<int, std::pair<Logout, std::chrono::milliseconds>> logout_for_plant;
  // History plant: answer bodies without their user_msg, made when they are set.
  std::shared_ptr<const std::vector<std::string>> bar_bodies = std::make_shared<std::vector<std::string>>(),
                                                  tick_bodies = std::make_shared<std::vector<std::string>>();
  ReplayEnd bar_end = ReplayEnd::Final, tick_end = ReplayEnd::Final;
  std::chrono::milliseconds replay_delay{0};
  bool canned_history = false;
  RithmicFrontMonth front;
  std::vector<std::string> system_names = {"Rithmic Test", "Rithmic Paper Trading"};
  std::vector<bool> system_flags = {false, true};
  bool systems_silent = false;
  bool stall = false;
  std::chrono::milliseconds handshake_delay{0};
  std::chrono::milliseconds stream_every{0};
  std::function<void(std::uint64_t)> trade_sent;
  std::uint64_t trades_sent = 0;
  std::vector<RithmicReceived> received;
  int accepted = 0;
  std::vector<std::shared_ptr<Conn>> conns;  // io thread only

  // Makes a throwaway authority and a server certificate signed by it, writes the authority to a
  // temporary folder for the client to load, then listens. The socket is already listening when
  // this returns, so a client may connect at once.
  void start(std::uint16_t port, const std::string& names) {
    Pkey ca_key, key;
    Cert ca, cert;
    make_cert(ca, ca_key.p, "DevuverUziz test authority", nullptr, nullptr, 1);
    add_ext(ca.x, ca.x, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca.x, ca.x, NID_key_usage, "critical,keyCertSign,cRLSign");
    X509_sign(ca.x, ca_key.p, EVP_sha256());
    make_cert(cert, key.p, "fake rithmic gateway", ca.x, ca_key.p, 2);
    add_ext(cert.x, ca.x, NID_subject_alt_name, names.c_str());
    add_ext(cert.x, ca.x, NID_ext_key_usage, "serverAuth");
    X509_sign(cert.x, ca_key.p, EVP_sha256());
    ca_pem = pem_of(ca.x);
    auto cert_pem = pem_of(cert.x), kp = key_pem_of(key.p);
    tls.use_certificate_chain(asio::buffer(cert_pem));
    tls.use_private_key(asio::buffer(kp), asio::ssl::context::pem);

    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // rather than a string literal.
    char tmpl[] = "/tmp/fake_rithmic.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("fake_rithmic: no temporary folder");
    dir = tmpl;
    ca_path = dir + "/ca.pem";
    std::ofstream(ca_path) << ca_pem;

    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(ep.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(ep);
    acceptor.listen();
    asio::co_spawn(io, accept_loop(shared_from_this()), asio::detached);
    // The accept loop is spawned before the thread starts, so io.run() finds work and does not
    // return at once. The pending accept then keeps it running.
    thread = std::thread([this] { io.run(); });
  }

  void stop() {
    // Sockets are closed on the io thread because that is where they are used. io.stop() then
    // makes run() return even though timers and reads may still be pending.
    asio::post(io, [this] {
      beast::error_code ec;
      acceptor.close(ec);
      for (auto& c : conns) beast::get_lowest_layer(c->stream).close(ec);
      conns.clear();
      io.stop();
    });
    // Join before shutdown, so that no handler is running while the pending ones are destroyed.
    thread.join();
    io.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
    for (;;) {
      auto [ec, sock] = co_await self->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      // Closing the acceptor in stop completes the pending accept with an error, which ends the
      // loop here. as_tuple delivers the error as a value instead of an exception.
      if (ec) co_return;
      int n;
      {
        std::lock_guard lock(self->mu);
        n = ++self->accepted;
      }
      auto c = std::make_shared<Conn>(n, std::move(sock), self->tls);
      self->conns.push_back(c);
      asio::co_spawn(self->io, serve(self, c), asio::detached);
    }
  }

  // Carries one connection from TLS handshake to WebSocket upgrade to the read loop. A failure at
  // any of these steps ends in gone, which takes the connection off the list.
  static asio::awaitable<void> serve(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c) {
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(self->mu);
      delay = self->handshake_delay;
    }
    asio::steady_timer hold(self->io);
    // The delay is applied twice, once before the TLS handshake and again before the WebSocket
    // upgrade. With 500 ms the client waits at least a second in all. It is read once per
    // connection, so a later change affects new connections only.
    hold.expires_after(delay);
    co_await hold.async_wait(asio::as_tuple(asio::use_awaitable));
    auto [hec] = co_await c->stream.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                                 asio::as_tuple(asio::use_awaitable));
    if (hec) co_return self->gone(c);
    hold.expires_after(delay);
    co_await hold.async_wait(asio::as_tuple(asio::use_awaitable));
    auto [aec] = co_await c->stream.async_accept(asio::as_tuple(asio::use_awaitable));
    if (aec) co_return self->gone(c);
    // Makes messages sent through the stream go out as binary rather than text. Packed frames
    // carry their own 0x82 byte and do not depend on this.
    c->stream.binary(true);
    beast::flat_buffer buf;
    for (;;) {
      auto [ec, n] = co_await c->stream.async_read(buf, asio::as_tuple(asio::use_awaitable));
      if (ec) co_return self->gone(c);
      auto data = buf.cdata();
      // flat_buffer keeps the message in one contiguous block, so a single copy takes it all. The
      // buffer must be emptied afterwards, or the next read would append to this message.
      std::string frame(static_cast<const char*>(data.data()), data.size());
      buf.consume(buf.size());
      self->handle(c, frame);
    }
  }

  // Marks the connection closed for coroutines that still hold it, such as a running stream, and
  // removes it from the list that open_connections counts.
  void gone(const std::shared_ptr<Conn>& c) {
    c->open = false;
    std::erase(conns, c);
  }

  // Reads the template id first, then parses the same bytes again as the matching request type to
  // fill in the record. A frame that does not parse even as a head is dropped without being
  // recorded. Unknown template ids are recorded but get no answer.
  void handle(const std::shared_ptr<Conn>& c, const std::string& frame) {
    pb::AnswerHead head;
    if (!head.ParseFromString(frame)) return;
    RithmicReceived r;
    r.connection = c->number;
    r.template_id = head.template_id();
    r.at = std::chrono::steady_clock::now();
    std::string user_msg = head.user_msg_size() ? head.user_msg(0) : "";
    if (r.template_id == 10) {
      pb::RequestLogin m;
      m.ParseFromString(frame);
      r.user = m.user();
      r.password = m.password();
      r.system_name = m.system_name();
      r.infra_type = m.infra_type();
    } else if (r.template_id == 100) {
      pb::RequestMarketDataUpdate m;
      m.ParseFromString(frame);
      r.symbol = m.symbol();
      r.exchange = m.exchange();
    } else if (r.template_id == 113) {
      pb::RequestFrontMonthContract m;
      m.ParseFromString(frame);
      r.symbol = m.symbol();
      r.exchange = m.exchange();
      r.need_updates = m.need_updates();
    } else if (r.template_id == 202) {
      pb::RequestTimeBarReplay m;
      m.ParseFromString(frame);
      r.symbol = m.symbol();
      r.exchange = m.exchange();
      r.bar_type = m.bar_type();
      r.period = m.bar_type_period();
      r.start = m.start_index();
      r.finish = m.finish_index();
    } else if (r.template_id == 206) {
      pb::RequestTickBarReplay m;
      m.ParseFromString(frame);
      r.symbol = m.symbol();
      r.exchange = m.exchange();
      r.bar_type = m.bar_type();
      r.start = m.start_index();
      r.finish = m.finish_index();
    }
    std::unique_lock lock(mu);
    // Recording comes before the stall check and every silent setting, so wait_count and received
    // see requests that are never answered.
    received.push_back(r);
    cv.notify_all();
    if (stall) return;
    switch (r.template_id) {
      case 10: {
        auto it = login_for.find(c->number);
        Login how = it == login_for.end() ? login : it->second;
        if (how == Login::Silent) return;
        pb::ResponseLogin a;
        a.set_template_id(11);
        a.add_user_msg(user_msg);
        if (how == Login::Accept) {
          a.add_rp_code("0");
          a.set_fcm_id(fcm);
          a.set_ib_id(ib);
          a.set_unique_user_id(uid);
          a.set_heartbeat_interval(heartbeat_interval);
          // From here each_logged_in includes this connection, so trades and raw messages sent by
          // the test can reach it.
          c->logged_in = true;
          c->plant = r.infra_type;
        } else {
          // A refusal is two rp_code entries, the code and then its text. The connection stays
          // open and not logged in, so the client may try again on it.
          a.add_rp_code("13");
          a.add_rp_code(refusal);
        }
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 12: {
        auto how = logout;
        auto delay = logout_delay;
        // An entry for the plant replaces both the mode and the delay, not just one of them.
        if (auto it = logout_for_plant.find(c->plant); it != logout_for_plant.end()) std::tie(how, delay) = it->second;
        if (how == Logout::Never) return;
        pb::ResponseLogout a;
        a.set_template_id(13);
        a.add_user_msg(user_msg);
        a.add_rp_code("0");
        lock.unlock();
        // The handler captures the timer's shared_ptr, because destroying the timer at the end of
        // this scope would cancel the wait and send the answer early.
        auto t = std::make_shared<asio::steady_timer>(io, delay);
        t->async_wait(
            [self = shared_from_this(), c, t, bytes = frame_of(a)](beast::error_code) { self->send(c, bytes); });
        return;
      }
      case 16: {
        if (systems_silent) return;
        pb::ResponseRithmicSystemInfo a;
        a.set_template_id(17);
        a.add_user_msg(user_msg);
        a.add_rp_code("0");
        // Names and flags are separate repeated fields, so a test can give lists of different
        // lengths.
        for (auto& n : system_names) a.add_system_name(n);
        for (bool f : system_flags) a.add_has_aggregated_quotes(f);
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 113: {
        if (front.silent) return;
        pb::ResponseFrontMonthContract a;
        // The template id comes from the test's settings, so an answer with an unexpected id can
        // be produced too.
        a.set_template_id(front.template_id);
        a.add_user_msg(user_msg);
        for (auto& code : front.rp_code) a.add_rp_code(code);
        if (front.symbol) a.set_symbol(*front.symbol);
        if (front.exchange) a.set_exchange(*front.exchange);
        if (front.trading_symbol) a.set_trading_symbol(*front.trading_symbol);
        if (front.is_front_month) a.set_is_front_month_symbol(*front.is_front_month);
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 202:
      case 206: {
        bool bars = r.template_id == 202;
        // Taking a shared_ptr under the lock fixes the contents of this replay. set_bars and
        // set_ticks install a new vector instead of changing the old one, so a replay under way is
        // not disturbed. Canned history is built from the requested range and ends with Final
        // whatever the test has set.
        auto bodies = canned_history
                          ? std::make_shared<const std::vector<std::string>>(canned_bodies(bars, r.start, r.finish))
                      : bars ? bar_bodies
                             : tick_bodies;
        auto end = canned_history ? ReplayEnd::Final : bars ? bar_end : tick_end;
        auto delay = replay_delay;
        lock.unlock();
        asio::co_spawn(io, stream_replay(shared_from_this(), c, bodies, end, bars ? 203 : 207, user_msg, delay),
                       asio::detached);
        return;
      }
      case 18: {
        if (!answer_heartbeats) return;
        // Unlike the other answers, this one does not echo the user_msg.
        pb::ResponseHeartbeat a;
        a.set_template_id(19);
        a.add_rp_code("0");
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 100: {
        // Silence is checked before refusal, so a symbol in both sets gets no answer.
        if (silent_symbols.count(r.symbol)) return;
        pb::ResponseMarketDataUpdate a;
        a.set_template_id(101);
        a.add_user_msg(user_msg);
        auto it = refused_symbols.find(r.symbol);
        if (it != refused_symbols.end()) {
          a.add_rp_code("1");
          a.add_rp_code(it->second);
        } else {
          a.add_rp_code("0");
          c->subs.emplace_back(r.symbol, r.exchange);
        }
        auto every = stream_every;
        // Worked out before the unlock, because the iterator is only good while no test thread can
        // change refused_symbols.
        bool streamed = it == refused_symbols.end() && every.count() > 0;
        lock.unlock();
        send(c, frame_of(a));
        if (streamed)
          asio::co_spawn(io, stream_canned(shared_from_this(), c, r.symbol, r.exchange, every), asio::detached);
        return;
      }
      default: return;
    }
  }

  // Sends made-up trades for one symbol until the connection closes. The interval is fixed at
  // subscription time, so a later set_streaming does not alter a stream already running. These
  // trades do not go through the trade_sent callback.
  static asio::awaitable<void> stream_canned(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c, std::string symbol,
                                             std::string exchange, std::chrono::milliseconds every) {
    // Seeding from the symbol gives it the same sequence of price steps and sizes each time it is
    // subscribed within a run.
    std::mt19937 rng(std::hash<std::string>{}(symbol));
    double price = 6000.0;
    asio::steady_timer timer(self->io);
    while (c->open) {
      timer.expires_after(every);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      // rng() % 5 minus 2 lies between -2 and 2, so the price moves by at most 0.50 in steps of
      // 0.25.
      price += 0.25 * (int(rng() % 5) - 2);
      auto now = std::chrono::system_clock::now().time_since_epoch();
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      RithmicTrade t;
      t.symbol = symbol;
      t.exchange = exchange;
      t.price = price;
      t.size = 1 + int(rng() % 10);
      t.aggressor = 1 + int(rng() % 2);
      // Splits one clock reading into parts. If ns ends in 123456789 below the whole second,
      // source_nsecs is 123456789 and usecs is 123456, with the same second in both ssboe fields.
      t.source_ssboe = std::int32_t(ns / 1000000000);
      t.source_nsecs = std::int32_t(ns % 1000000000);
      t.ssboe = t.source_ssboe;
      t.usecs = std::int32_t(ns % 1000000000 / 1000);
      self->send(c, last_trade_frame(t));
    }
  }

  // A few records inside [start, finish], out of order.
  static std::vector<std::string> canned_bodies(bool bars, std::int32_t start, std::int32_t finish) {
    std::vector<std::string> out;
    if (bars) {
      // Bars lie one, two and three minutes after start, sent as 3, 1, 2 so the client has to sort
      // them. With start 0 and finish 120, the bar at 180 is skipped and those at 60 and 120
      // remain.
      for (int k : {3, 1, 2}) {
        RithmicBar b;
        b.marker = start + 60 * k;
        if (*b.marker > finish) continue;
        double p = 6000 + k;
        b.open = p, b.high = p + 1, b.low = p - 1, b.close = p + 0.5;
        b.volume = 100u * k, b.bid_volume = 40u * k, b.ask_volume = 60u * k;
        out.push_back(bar_body(b));
      }
    } else {
      for (int k : {3, 1, 2}) {
        RithmicTick t;
        if (start + k > finish) continue;
        t.close = 6000 + 0.25 * k;
        // Each tick bar has two timestamps in the same second. For k = 3 they are start + 3 at 0
        // and at 750000 microseconds, the close is 6000.75, and the volume of 3 counts as ask
        // volume because k is odd.
        t.seconds = {start + k, start + k};
        t.usecs = {0, 250000 * k};
        t.volume = std::uint64_t(k);
        (k % 2 ? t.ask_volume : t.bid_volume) = std::uint64_t(k);
        out.push_back(tick_body(t));
      }
    }
    return out;
  }

  // Every answer of a replay as WebSocket frames packed together, as a busy gateway sends them,
  // a few thousand to a write so that the client is reading while the rest is made.
  static asio::awaitable<void> stream_replay(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c,
                                             std::shared_ptr<const std::vector<std::string>> bodies, ReplayEnd end,
                                             int template_id, std::string user_msg, std::chrono::milliseconds delay) {
    asio::steady_timer timer(self->io, delay);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    std::string echo = user_msg_field(user_msg);
    std::string payload;
    constexpr std::size_t kChunk = 4096;
    // With 10000 bodies this makes writes of 4096, 4096 and 1808 frames. The echo is added to each
    // body here, since it differs from request to request.
    for (std::size_t at = 0; at < bodies->size(); at += kChunk) {
      std::string out;
      for (std::size_t i = at; i < std::min(bodies->size(), at + kChunk); ++i) {
        payload.assign((*bodies)[i]);
        payload += echo;
        append_ws_frame(out, payload);
      }
      self->send(c, std::move(out), true);
      co_await asio::post(self->io, asio::use_awaitable);  // lets the writes go out meanwhile
    }
    // Only Final and Malformed put anything in this last write. For other endings it stays empty
    // and the client gets no closing answer.
    std::string out;
    if (end == ReplayEnd::Final) {
      pb::AnswerHead last;
      last.set_template_id(template_id);
      last.add_rp_code("0");
      append_ws_frame(out, last.SerializeAsString() + echo);
    } else if (end == ReplayEnd::Malformed) {
      pb::Base head;
      head.set_template_id(template_id);
      // 0x0f is a tag with wire type 7, which protobuf does not define, so parsing the whole
      // message fails although a valid template id comes first.
      append_ws_frame(out, head.SerializeAsString() + echo + "\x0f\x01");
    }
    if (!out.empty()) self->send(c, std::move(out), true);
    if (end == ReplayEnd::Drop) co_await drop_when_written(self, c);
  }

  // Drops the socket once everything queued before has been written.
  static asio::awaitable<void> drop_when_written(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c) {
    asio::steady_timer poll(self->io);
    // writing clears when the queue is empty or a write fails, so this loop ends in both cases.
    while (c->writing) {
      poll.expires_after(std::chrono::milliseconds(1));
      co_await poll.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    // Clearing open first stops further sends from being queued. The close then makes the pending
    // read in serve fail, and that calls gone.
    c->open = false;
    beast::error_code ec;
    beast::get_lowest_layer(c->stream).close(ec);
  }

  // Queues bytes and starts writing if nothing is in flight; call it on the io thread only. With
  // framed set, the bytes must be complete WebSocket frames, otherwise they are one message
  // payload still to be framed. Bytes for a closed connection are dropped silently.
  void send(const std::shared_ptr<Conn>& c, std::string bytes, bool framed = false) {
    if (!c->open) return;
    c->outq.emplace_back(framed, std::move(bytes));
    if (!c->writing) write(c);
  }

  // Sends the front of the queue and calls itself from the completion handler until the queue is
  // empty. Only one write may be outstanding, because framed data goes straight to the TLS layer
  // and would otherwise land in the middle of a frame the WebSocket stream is writing.
  void write(const std::shared_ptr<Conn>& c) {
    c->writing = true;
    auto done = [self = shared_from_this(), c](beast::error_code ec, std::size_t) {
      // The entry is removed only now, because the write used its bytes until it completed. After
      // an error the rest of the queue is discarded too.
      c->outq.pop_front();
      if (ec || c->outq.empty()) {
        c->writing = false;
        if (ec) c->outq.clear();
        return;
      }
      self->write(c);
    };
    // The buffer points into the queue entry. Appending to a deque leaves references to existing
    // elements valid, so send may add more during the write.
    auto& [framed, bytes] = c->outq.front();
    if (framed)  // whole WebSocket frames packed together, as a busy gateway sends them
      asio::async_write(c->stream.next_layer(), asio::buffer(bytes), done);
    else
      c->stream.async_write(asio::buffer(bytes), done);
  }

  // Runs `fn` on the io thread for every logged-in connection.
  void each_logged_in(std::function<void(const std::shared_ptr<Conn>&)> fn) {
    // The caller blocks until fn has run for every connection, which keeps what fn captured by
    // reference alive. Calling this from the io thread would wait for a task that thread could
    // never reach. On return the bytes are queued, not necessarily written.
    std::promise<void> done;
    asio::post(io, [&] {
      for (auto c : std::vector<std::shared_ptr<Conn>>(conns))
        if (c->logged_in && c->open) fn(c);
      done.set_value();
    });
    done.get_future().wait();
  }
};

// start runs after make_shared has finished because shared_from_this needs an existing owner.
FakeRithmic::FakeRithmic(std::uint16_t port, std::string cert_names) : impl_(std::make_shared<Impl>()) {
  impl_->start(port, cert_names);
}
FakeRithmic::~FakeRithmic() {
  impl_->stop();
}

// Asks the socket rather than repeating the constructor argument, so it gives the port the system
// chose when 0 was passed.
std::uint16_t FakeRithmic::port() const {
  return impl_->acceptor.local_endpoint().port();
}
std::string FakeRithmic::url() const {
  return "wss://127.0.0.1:" + std::to_string(port());
}
// The file lives in the temporary folder that stop removes, so the path is good only while this
// object exists. write_ca puts a copy where the caller wants it.
const std::string& FakeRithmic::ca_file() const {
  return impl_->ca_path;
}
void FakeRithmic::write_ca(const std::string& path) const {
  std::ofstream(path) << impl_->ca_pem;
}

void FakeRithmic::set_login(Login how, std::string refusal) {
  std::lock_guard lock(impl_->mu);
  impl_->login = how;
  impl_->refusal = std::move(refusal);
}
// May be called before the connection exists. For example, an entry for 2 leaves the first login
// alone and changes how a reconnect is answered.
void FakeRithmic::set_login_for(int connection, Login how) {
  std::lock_guard lock(impl_->mu);
  impl_->login_for[connection] = how;
}
void FakeRithmic::set_login_answer(std::string fcm_id, std::string ib_id, std::string unique_user_id) {
  std::lock_guard lock(impl_->mu);
  impl_->fcm = std::move(fcm_id);
  impl_->ib = std::move(ib_id);
  impl_->uid = std::move(unique_user_id);
}
void FakeRithmic::set_heartbeat_interval(double seconds) {
  std::lock_guard lock(impl_->mu);
  impl_->heartbeat_interval = seconds;
}
void FakeRithmic::set_answer_heartbeats(bool answer) {
  std::lock_guard lock(impl_->mu);
  impl_->answer_heartbeats = answer;
}
void FakeRithmic::refuse_symbol(std::string symbol, std::string text) {
  std::lock_guard lock(impl_->mu);
  impl_->refused_symbols[std::move(symbol)] = std::move(text);
}
void FakeRithmic::silence_symbol(std::string symbol) {
  std::lock_guard lock(impl_->mu);
  impl_->silent_symbols.insert(std::move(symbol));
}
void FakeRithmic::set_logout(Logout how, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->logout = how;
  impl_->logout_delay = delay;
}
void FakeRithmic::set_logout_for_plant(int infra_type, Logout how, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->logout_for_plant[infra_type] = {how, delay};
}
// Encodes the bars before taking the lock, so a large set does not hold up the io thread while it
// is being prepared.
void FakeRithmic::set_bars(std::vector<RithmicBar> bars, ReplayEnd end) {
  std::vector<std::string> bodies;
  for (auto& b : bars) bodies.push_back(bar_body(b));
  std::lock_guard lock(impl_->mu);
  impl_->bar_bodies = std::make_shared<const std::vector<std::string>>(std::move(bodies));
  impl_->bar_end = end;
}
void FakeRithmic::set_ticks(std::vector<RithmicTick> ticks, ReplayEnd end) {
  std::vector<std::string> bodies;
  bodies.reserve(ticks.size());
  for (auto& t : ticks) bodies.push_back(tick_body(t));
  std::lock_guard lock(impl_->mu);
  impl_->tick_bodies = std::make_shared<const std::vector<std::string>>(std::move(bodies));
  impl_->tick_end = end;
}
void FakeRithmic::set_replay_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->replay_delay = delay;
}
void FakeRithmic::set_canned_history(bool on) {
  std::lock_guard lock(impl_->mu);
  impl_->canned_history = on;
}
void FakeRithmic::set_front_month(RithmicFrontMonth answer) {
  std::lock_guard lock(impl_->mu);
  impl_->front = std::move(answer);
}
void FakeRithmic::set_systems(std::vector<std::string> names, std::vector<bool> aggregated, bool silent) {
  std::lock_guard lock(impl_->mu);
  impl_->system_names = std::move(names);
  impl_->system_flags = std::move(aggregated);
  impl_->systems_silent = silent;
}
void FakeRithmic::set_handshake_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->handshake_delay = delay;
}
// While stalled, requests are still read and recorded but not answered. Turning it off does not
// answer the ones that were passed over.
void FakeRithmic::set_stall(bool stall) {
  std::lock_guard lock(impl_->mu);
  impl_->stall = stall;
}
void FakeRithmic::set_streaming(std::chrono::milliseconds every) {
  std::lock_guard lock(impl_->mu);
  impl_->stream_every = every;
}
// The callback runs on the io thread, just before the trade is queued. It must not call members
// that wait for that thread, such as send_trade or open_connections.
void FakeRithmic::on_trade_sent(std::function<void(std::uint64_t)> fn) {
  std::lock_guard lock(impl_->mu);
  impl_->trade_sent = std::move(fn);
}

void FakeRithmic::send_trade(const RithmicTrade& t) {
  auto bytes = last_trade_frame(t);
  impl_->each_logged_in([&](const std::shared_ptr<Impl::Conn>& c) {
    // The counter starts at 0 and advances once per trade and connection, so one trade sent to two
    // logged-in clients reports two numbers.
    if (impl_->trade_sent) impl_->trade_sent(impl_->trades_sent++);
    impl_->send(c, bytes);
  });
}
// Frames the trades once and sends the same chunks to each logged-in client. The callback is run
// for all trades before the first chunk is queued.
void FakeRithmic::send_trades(const std::vector<RithmicTrade>& trades) {
  // Unmasked binary frames (server to client), packed 200 to a write.
  std::vector<std::string> chunks(1);
  for (std::size_t i = 0; i < trades.size(); ++i) {
    // 450 trades give chunks of 200, 200 and 50. The test on i keeps the first chunk from being
    // left empty.
    if (i && i % 200 == 0) chunks.emplace_back();
    auto payload = last_trade_frame(trades[i]);
    auto& out = chunks.back();
    out.push_back(char(0x82));
    if (payload.size() < 126) {
      out.push_back(char(payload.size()));
    } else {
      // The two-byte length covers payloads up to 65535 bytes, far more than an ordinary trade
      // needs.
      out.push_back(char(126));
      out.push_back(char(payload.size() >> 8));
      out.push_back(char(payload.size() & 0xff));
    }
    out += payload;
  }
  impl_->each_logged_in([&](const std::shared_ptr<Impl::Conn>& c) {
    for (std::size_t i = 0; i < trades.size(); ++i)
      if (impl_->trade_sent) impl_->trade_sent(impl_->trades_sent++);
    for (auto& chunk : chunks) impl_->send(c, chunk, true);
  });
}

void FakeRithmic::send_reject(std::vector<std::string> rp_code) {
  pb::Reject m;
  m.set_template_id(75);
  for (auto& s : rp_code) m.add_rp_code(s);
  send_raw(m.SerializeAsString());
}
void FakeRithmic::send_forced_logout() {
  pb::ForcedLogout m;
  m.set_template_id(77);
  send_raw(m.SerializeAsString());
}
// The bytes become the payload of one binary message per logged-in client and are not checked, so
// a test can send something that is not valid protobuf.
void FakeRithmic::send_raw(std::string bytes) {
  impl_->each_logged_in([&](const std::shared_ptr<Impl::Conn>& c) { impl_->send(c, bytes); });
}
// Starts the WebSocket closing handshake on every connection and returns without waiting for the
// clients to reply. Connections leave the list later, when their read ends.
void FakeRithmic::close_all() {
  std::promise<void> done;
  asio::post(impl_->io, [&] {
    for (auto& c : impl_->conns) {
      c->open = false;
      // Capturing c keeps the stream alive until the close completes.
      c->stream.async_close(ws::close_code::normal, [c](beast::error_code) {});
    }
    done.set_value();
  });
  done.get_future().wait();
}
// Closes the TCP sockets directly, without a WebSocket close frame or TLS shutdown, so clients see
// the line break off. Data still queued is lost.
void FakeRithmic::drop_all() {
  std::promise<void> done;
  asio::post(impl_->io, [&] {
    for (auto& c : impl_->conns) {
      c->open = false;
      beast::error_code ec;
      beast::get_lowest_layer(c->stream).close(ec);
    }
    done.set_value();
  });
  done.get_future().wait();
}

int FakeRithmic::accepted() const {
  std::lock_guard lock(impl_->mu);
  return impl_->accepted;
}
// Counts on the io thread because conns has no lock. It includes connections still in their
// handshake or not logged in, while accepted() counts all that ever arrived.
int FakeRithmic::open_connections() const {
  std::promise<int> n;
  asio::post(impl_->io, [&] { n.set_value(int(impl_->conns.size())); });
  return n.get_future().get();
}
// Counts login requests, including refused and unanswered ones.
int FakeRithmic::logins() const {
  std::lock_guard lock(impl_->mu);
  int n = 0;
  for (auto& r : impl_->received) n += r.template_id == 10;
  return n;
}
std::vector<RithmicReceived> FakeRithmic::received() const {
  std::lock_guard lock(impl_->mu);
  return impl_->received;
}
std::size_t FakeRithmic::count(int template_id) const {
  std::lock_guard lock(impl_->mu);
  std::size_t n = 0;
  for (auto& r : impl_->received) n += r.template_id == template_id;
  return n;
}
// Waits until at least n requests with this id have arrived since the fake started, not since this
// call. To wait for a second login, pass 10 and 2. Returns false if the limit passes first.
bool FakeRithmic::wait_count(int template_id, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, limit, [&] {
    std::size_t k = 0;
    for (auto& r : impl_->received) k += r.template_id == template_id;
    return k >= n;
  });
}

}  // namespace fakes
