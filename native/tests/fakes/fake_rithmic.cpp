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
#include <stdexcept>
#include <thread>

#include "rprotocol.pb.h"

namespace fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
namespace pb = rprotocol::pb;

namespace {

struct Pkey {
  EVP_PKEY* p = nullptr;
  Pkey() : p(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {
    if (!p) throw std::runtime_error("fake_rithmic: key generation failed");
  }
  ~Pkey() { EVP_PKEY_free(p); }
};

struct Cert {
  X509* x = X509_new();
  ~Cert() { X509_free(x); }
};

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("fake_rithmic: bad certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

void make_cert(Cert& c, EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509_set_version(c.x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.x), serial);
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
  long n = BIO_get_mem_data(b, &data);
  std::string out(data, std::size_t(n));
  BIO_free(b);
  return out;
}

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

struct FakeRithmic::Impl : std::enable_shared_from_this<Impl> {
  using Stream = ws::stream<beast::ssl_stream<tcp::socket>>;
  struct Conn {
    int number;
    Stream stream;
    std::deque<std::pair<bool, std::string>> outq;  // (already framed, bytes)
    bool writing = false;
    bool logged_in = false;
    bool open = true;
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

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  Login login = Login::Accept;
  std::map<int, Login> login_for;
  std::string refusal = "permission denied";
  std::string fcm = "FCM1", ib = "IB1", uid = "uid-1";
  double heartbeat_interval = 60;
  bool answer_heartbeats = true;
  std::map<std::string, std::string> refused_symbols;
  Logout logout = Logout::Answer;
  std::chrono::milliseconds logout_delay{0};
  bool stall = false;
  std::chrono::milliseconds stream_every{0};
  std::function<void(std::uint64_t)> trade_sent;
  std::uint64_t trades_sent = 0;
  std::vector<RithmicReceived> received;
  int accepted = 0;
  std::vector<std::shared_ptr<Conn>> conns;  // io thread only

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
    thread = std::thread([this] { io.run(); });
  }

  void stop() {
    asio::post(io, [this] {
      beast::error_code ec;
      acceptor.close(ec);
      for (auto& c : conns) beast::get_lowest_layer(c->stream).close(ec);
      conns.clear();
      io.stop();
    });
    thread.join();
    io.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static asio::awaitable<void> accept_loop(std::shared_ptr<Impl> self) {
    for (;;) {
      auto [ec, sock] = co_await self->acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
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

  static asio::awaitable<void> serve(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c) {
    auto [hec] = co_await c->stream.next_layer().async_handshake(asio::ssl::stream_base::server,
                                                                 asio::as_tuple(asio::use_awaitable));
    if (hec) co_return self->gone(c);
    auto [aec] = co_await c->stream.async_accept(asio::as_tuple(asio::use_awaitable));
    if (aec) co_return self->gone(c);
    c->stream.binary(true);
    beast::flat_buffer buf;
    for (;;) {
      auto [ec, n] = co_await c->stream.async_read(buf, asio::as_tuple(asio::use_awaitable));
      if (ec) co_return self->gone(c);
      auto data = buf.cdata();
      std::string frame(static_cast<const char*>(data.data()), data.size());
      buf.consume(buf.size());
      self->handle(c, frame);
    }
  }

  void gone(const std::shared_ptr<Conn>& c) {
    c->open = false;
    std::erase(conns, c);
  }

  void handle(const std::shared_ptr<Conn>& c, const std::string& frame) {
    pb::AnswerHead head;
    if (!head.ParseFromString(frame)) return;
    RithmicReceived r;
    r.connection = c->number;
    r.template_id = head.template_id();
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
    }
    std::unique_lock lock(mu);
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
          c->logged_in = true;
        } else {
          a.add_rp_code("13");
          a.add_rp_code(refusal);
        }
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 12: {
        if (logout == Logout::Never) return;
        pb::ResponseLogout a;
        a.set_template_id(13);
        a.add_user_msg(user_msg);
        a.add_rp_code("0");
        auto delay = logout_delay;
        lock.unlock();
        auto t = std::make_shared<asio::steady_timer>(io, delay);
        t->async_wait(
            [self = shared_from_this(), c, t, bytes = frame_of(a)](beast::error_code) { self->send(c, bytes); });
        return;
      }
      case 16: {
        pb::ResponseRithmicSystemInfo a;
        a.set_template_id(17);
        a.add_user_msg(user_msg);
        a.add_rp_code("0");
        a.add_system_name("Rithmic Test");
        a.add_system_name("Rithmic Paper Trading");
        a.add_has_aggregated_quotes(false);
        a.add_has_aggregated_quotes(true);
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 18: {
        if (!answer_heartbeats) return;
        pb::ResponseHeartbeat a;
        a.set_template_id(19);
        a.add_rp_code("0");
        lock.unlock();
        send(c, frame_of(a));
        return;
      }
      case 100: {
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

  static asio::awaitable<void> stream_canned(std::shared_ptr<Impl> self, std::shared_ptr<Conn> c, std::string symbol,
                                             std::string exchange, std::chrono::milliseconds every) {
    std::mt19937 rng(std::hash<std::string>{}(symbol));
    double price = 6000.0;
    asio::steady_timer timer(self->io);
    while (c->open) {
      timer.expires_after(every);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      price += 0.25 * (int(rng() % 5) - 2);
      auto now = std::chrono::system_clock::now().time_since_epoch();
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
      RithmicTrade t;
      t.symbol = symbol;
      t.exchange = exchange;
      t.price = price;
      t.size = 1 + int(rng() % 10);
      t.aggressor = 1 + int(rng() % 2);
      t.source_ssboe = std::int32_t(ns / 1000000000);
      t.source_nsecs = std::int32_t(ns % 1000000000);
      t.ssboe = t.source_ssboe;
      t.usecs = std::int32_t(ns % 1000000000 / 1000);
      self->send(c, last_trade_frame(t));
    }
  }

  void send(const std::shared_ptr<Conn>& c, std::string bytes, bool framed = false) {
    if (!c->open) return;
    c->outq.emplace_back(framed, std::move(bytes));
    if (!c->writing) write(c);
  }

  void write(const std::shared_ptr<Conn>& c) {
    c->writing = true;
    auto done = [self = shared_from_this(), c](beast::error_code ec, std::size_t) {
      c->outq.pop_front();
      if (ec || c->outq.empty()) {
        c->writing = false;
        if (ec) c->outq.clear();
        return;
      }
      self->write(c);
    };
    auto& [framed, bytes] = c->outq.front();
    if (framed)  // whole WebSocket frames packed together, as a busy gateway sends them
      asio::async_write(c->stream.next_layer(), asio::buffer(bytes), done);
    else
      c->stream.async_write(asio::buffer(bytes), done);
  }

  // Runs `fn` on the io thread for every logged-in connection.
  void each_logged_in(std::function<void(const std::shared_ptr<Conn>&)> fn) {
    std::promise<void> done;
    asio::post(io, [&] {
      for (auto c : std::vector<std::shared_ptr<Conn>>(conns))
        if (c->logged_in && c->open) fn(c);
      done.set_value();
    });
    done.get_future().wait();
  }
};

FakeRithmic::FakeRithmic(std::uint16_t port, std::string cert_names) : impl_(std::make_shared<Impl>()) {
  impl_->start(port, cert_names);
}
FakeRithmic::~FakeRithmic() {
  impl_->stop();
}

std::uint16_t FakeRithmic::port() const {
  return impl_->acceptor.local_endpoint().port();
}
std::string FakeRithmic::url() const {
  return "wss://127.0.0.1:" + std::to_string(port());
}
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
void FakeRithmic::set_logout(Logout how, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mu);
  impl_->logout = how;
  impl_->logout_delay = delay;
}
void FakeRithmic::set_stall(bool stall) {
  std::lock_guard lock(impl_->mu);
  impl_->stall = stall;
}
void FakeRithmic::set_streaming(std::chrono::milliseconds every) {
  std::lock_guard lock(impl_->mu);
  impl_->stream_every = every;
}
void FakeRithmic::on_trade_sent(std::function<void(std::uint64_t)> fn) {
  std::lock_guard lock(impl_->mu);
  impl_->trade_sent = std::move(fn);
}

void FakeRithmic::send_trade(const RithmicTrade& t) {
  auto bytes = last_trade_frame(t);
  impl_->each_logged_in([&](const std::shared_ptr<Impl::Conn>& c) {
    if (impl_->trade_sent) impl_->trade_sent(impl_->trades_sent++);
    impl_->send(c, bytes);
  });
}
void FakeRithmic::send_trades(const std::vector<RithmicTrade>& trades) {
  // Unmasked binary frames (server to client), packed 200 to a write.
  std::vector<std::string> chunks(1);
  for (std::size_t i = 0; i < trades.size(); ++i) {
    if (i && i % 200 == 0) chunks.emplace_back();
    auto payload = last_trade_frame(trades[i]);
    auto& out = chunks.back();
    out.push_back(char(0x82));
    if (payload.size() < 126) {
      out.push_back(char(payload.size()));
    } else {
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
void FakeRithmic::send_raw(std::string bytes) {
  impl_->each_logged_in([&](const std::shared_ptr<Impl::Conn>& c) { impl_->send(c, bytes); });
}
void FakeRithmic::close_all() {
  std::promise<void> done;
  asio::post(impl_->io, [&] {
    for (auto& c : impl_->conns) {
      c->open = false;
      c->stream.async_close(ws::close_code::normal, [c](beast::error_code) {});
    }
    done.set_value();
  });
  done.get_future().wait();
}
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
bool FakeRithmic::wait_count(int template_id, std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, limit, [&] {
    std::size_t k = 0;
    for (auto& r : impl_->received) k += r.template_id == template_id;
    return k >= n;
  });
}

}  // namespace fakes
