/*
 * Speaks R | Protocol over a secure WebSocket: it builds protobuf requests, sends them as frames
 * and decodes what comes back. A Session holds one connection and does its socket work and
 * heartbeats on a strand; Connection owns it and Handle sends requests through it. An incoming
 * answer goes to the waiter whose request id it echoes; other frames go to the tap and, unless it
 * takes them, into a bounded queue read by Connection::next(). Heartbeats start only after an
 * accepted login. When the connection ends, finish() closes the queue and the pending waiters,
 * which wakes the tasks waiting on them.
 */
#include "rprotocol/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>

#include "rprotocol.pb.h"
#include "rprotocol/frames.hpp"

namespace rprotocol {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using steady = std::chrono::steady_clock;

// Kinds outside this list, a rejected or a timed-out request among them, count as lasting.
bool Error::transient() const {
  switch (kind) {
    case ErrorKind::ConnectionFailed:
    case ErrorKind::ConnectionClosed:
    case ErrorKind::SendFailed:
    case ErrorKind::HeartbeatTimeout:
    case ErrorKind::ForcedLogout: return true;
    default: return false;
  }
}

// The first element is the code and the second its text: {"7", "no data"} gives "no data", and a
// bare {"0"} gives none.
std::optional<std::string> Answer::code_text() const {
  if (rp_code.size() >= 2) return rp_code[1];
  return std::nullopt;
}

std::optional<std::string> ReplayAnswer::code_text() const {
  if (rp_code.size() >= 2) return rp_code[1];
  return std::nullopt;
}

std::optional<Endpoint> parse_wss(std::string_view url) {
  constexpr std::string_view scheme = "wss://";
  if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  Endpoint ep;
  ep.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // An address with user information before an '@' is refused rather than taken as part of the
  // host.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority, port = "443";
  // An IPv6 address is full of colons, so the brackets must be handled before the rule that the
  // last colon starts the port.
  if (authority.front() == '[') {  // [IPv6]:port
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  // At most five characters, and below only digits, so stoi cannot overflow: 65536 gets this far
  // and is refused by the range check.
  if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  for (char c : port)
    if (c < '0' || c > '9') return std::nullopt;
  if (std::stoi(std::string(port)) > 65535) return std::nullopt;
  ep.host = std::string(host);
  ep.port = std::string(port);
  return ep;
}

// Throws std::invalid_argument for the first bad field, so a Config made here has an address that
// connect() can parse. An empty beta address and an empty password are accepted.
Config make_config(Environment environment, std::string url, std::string beta_url, std::string user,
                   std::string password, std::string system_name, std::string app_name, std::string app_version) {
  if (!parse_wss(url)) throw std::invalid_argument("the gateway address " + url + " is not a wss:// address");
  if (!beta_url.empty() && !parse_wss(beta_url))
    throw std::invalid_argument("the beta gateway address " + beta_url + " is not a wss:// address");
  if (user.empty()) throw std::invalid_argument("no user name");
  if (system_name.empty()) throw std::invalid_argument("no system name");
  if (app_name.empty() || app_version.empty()) throw std::invalid_argument("no application name or version");
  Config c;
  c.environment = environment;
  c.url = std::move(url);
  c.beta_url = std::move(beta_url);
  c.user = std::move(user);
  c.password = std::move(password);
  c.system_name = std::move(system_name);
  c.app_name = std::move(app_name);
  c.app_version = std::move(app_version);
  return c;
}

// --- frames --------------------------------------------------------------------------------

namespace {

// These are protobuf field numbers, used to read and write the two fields directly on the wire, so
// they must agree with the message definitions.
constexpr std::uint32_t kTemplateField = 154467;
constexpr std::uint32_t kUserMsgField = 132760;

// Seven bits come from each byte, lowest group first: AC 02 is 0x2C + (2 << 7) = 300. False means
// that the input ended in mid-number or that ten bytes went by without a last one; `p` has moved
// and `v` is not to be used then.
bool read_varint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    unsigned char b = *p++;
    v |= std::uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// The inverse of read_varint: 300 is written as AC 02, and 0 still takes one byte.
void put_varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(v | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

// Works on an already serialized message because protobuf accepts fields in any order. The key is
// 132760 * 8 + 2 = 1062082, written C2 E9 40; the id "12" then follows as 02 31 32.
void append_user_msg(std::string& body, std::string_view id) {
  put_varint(body, (std::uint64_t(kUserMsgField) << 3) | 2);
  put_varint(body, id.size());
  body.append(id);
}

Error protocol_error() {
  return {ErrorKind::ProtocolError, "Rithmic sent a frame that is not an R | Protocol message.", {}};
}

// Needs at least the code itself: `rp_code` must not be empty.
Error answer_error(const std::vector<std::string>& rp_code) {
  std::string text = rp_code.size() >= 2 ? rp_code[1] : "Rithmic answered with code " + rp_code[0] + ".";
  return {ErrorKind::RequestRejected, text, rp_code.size() >= 2 ? rp_code[1] : std::string()};
}

template <class Repeated>
std::vector<std::string> to_vector(const Repeated& r) {
  return std::vector<std::string>(r.begin(), r.end());
}

// The failure an answer carries: every reject, and every answer whose first code is not "0".
std::optional<Error> error_of(int id, const std::vector<std::string>& rp_code) {
  // A reject is a failure whatever its codes say, even with none at all; the text falls back from
  // the second element to the first and then to a fixed sentence.
  if (id == tid::kReject)
    return Error{ErrorKind::RequestRejected,
                 rp_code.size() >= 2 ? rp_code[1]
                 : !rp_code.empty()  ? rp_code[0]
                                     : std::string("Rithmic rejected the request."),
                 rp_code.size() >= 2 ? rp_code[1] : std::string()};
  // An empty list is no failure: the answers in the middle of a replay may carry no code yet.
  if (!rp_code.empty() && rp_code[0] != "0") return answer_error(rp_code);
  return std::nullopt;
}

// The first `user_msg` of a frame, without decoding the rest.
std::optional<std::string_view> peek_user_msg(std::string_view frame) {
  auto p = reinterpret_cast<const unsigned char*>(frame.data());
  auto end = p + frame.size();
  while (p < end) {
    std::uint64_t key, v;
    if (!read_varint(p, end, key)) return std::nullopt;
    // The low three bits tell how long the value is, which is all that is needed to step over it.
    // An unknown wire type has no known length, so the search has to stop there.
    switch (key & 7) {
      case 0:
        if (!read_varint(p, end, v)) return std::nullopt;
        break;
      case 1:
        if (end - p < 8) return std::nullopt;
        p += 8;
        break;
      case 2:
        // The length is compared with what is left before `p` moves, so an oversized one cannot
        // carry the pointer past the end.
        if (!read_varint(p, end, v) || v > std::uint64_t(end - p)) return std::nullopt;
        // The view points into the frame and lasts no longer than the frame's buffer.
        if ((key >> 3) == kUserMsgField) return std::string_view(reinterpret_cast<const char*>(p), v);
        p += v;
        break;
      case 5:
        if (end - p < 4) return std::nullopt;
        p += 4;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// Reads the frame twice: first as the common head, for the codes, then as the full message for the
// templates whose fields callers need. Failures are reported in `error`, not thrown.
Answer decode_answer(int id, std::string_view frame) {
  Answer a;
  a.template_id = id;
  pb::AnswerHead head;
  if (!head.ParseFromArray(frame.data(), int(frame.size()))) {
    a.error = protocol_error();
    return a;
  }
  a.rp_code = to_vector(head.rp_code());
  // A copy, since the receive buffer behind the view is reused once the waiter has taken the
  // frame.
  a.frame = std::string(frame);
  a.error = error_of(id, a.rp_code);
  if (id == tid::kLoginResponse) {
    pb::ResponseLogin m;
    if (m.ParseFromArray(frame.data(), int(frame.size()))) {
      a.is_login_response = true;
      if (m.has_fcm_id()) a.fcm_id = m.fcm_id();
      if (m.has_ib_id()) a.ib_id = m.ib_id();
      if (m.has_unique_user_id()) a.unique_user_id = m.unique_user_id();
      if (m.has_heartbeat_interval()) a.heartbeat_interval = m.heartbeat_interval();
    }
  } else if (id == tid::kFrontMonthResponse) {
    pb::ResponseFrontMonthContract m;
    if (!m.ParseFromArray(frame.data(), int(frame.size()))) {
      a.error = protocol_error();
      return a;
    }
    if (m.has_symbol()) a.symbol = m.symbol();
    if (m.has_exchange()) a.exchange = m.exchange();
    if (m.has_trading_symbol()) a.trading_symbol = m.trading_symbol();
    if (m.has_is_front_month_symbol()) a.is_front_month = m.is_front_month_symbol();
  } else if (id == tid::kSystemInfoResponse) {
    pb::ResponseRithmicSystemInfo m;
    if (!m.ParseFromArray(frame.data(), int(frame.size()))) {
      a.error = protocol_error();
      return a;
    }
    a.system_names = to_vector(m.system_name());
    a.has_aggregated_quotes.assign(m.has_aggregated_quotes().begin(), m.has_aggregated_quotes().end());
  }
  return a;
}

template <class M>
void read_bar_fields(const M& m, ReplayAnswer& out) {
  // Prices stay unset when the bar lacks them, so a missing price differs from a price of 0;
  // volumes do not make that distinction.
  if (m.has_open_price()) out.open = m.open_price();
  if (m.has_high_price()) out.high = m.high_price();
  if (m.has_low_price()) out.low = m.low_price();
  if (m.has_close_price()) out.close = m.close_price();
  out.volume = m.volume();
  out.bid_volume = m.bid_volume();
  out.ask_volume = m.ask_volume();
}

template <class M>
void read_codes(const M& m, int id, ReplayAnswer& out, bool& last) {
  out.rp_code.clear();
  if (m.rp_code_size()) out.rp_code = to_vector(m.rp_code());
  auto e = error_of(id, out.rp_code);
  // Held by pointer, so that the many answers without a failure carry only a null.
  out.error = e ? std::make_shared<const Error>(std::move(*e)) : nullptr;
  // The closing answer has a code of its own and no request-handler code. One with rp_code {"0"}
  // and no handler code ends the replay; a bar with only a handler code does not.
  last = !out.rp_code.empty() && m.rq_handler_rp_code_size() == 0;
}

}  // namespace

bool decode_replay_answer(std::string_view frame, ReplayAnswer& out, bool& last) {
  auto id = peek_template_id(frame);
  return id && decode_replay_answer(*id, frame, out, last);
}

// False means only that the frame did not parse. An answer that parses but reports a failure gives
// true, with the failure in `out.error`.
bool decode_replay_answer(int template_id, std::string_view frame, ReplayAnswer& out, bool& last) {
  std::optional<int> id = template_id;
  out = ReplayAnswer{};
  out.template_id = *id;
  if (*id == tid::kTickBarReplayResponse) {
    // One message per thread is parsed into again and again, which keeps its allocated memory;
    // parsing clears the old contents first.
    thread_local pb::ResponseTickBarReplay m;
    if (!m.ParseFromArray(frame.data(), int(frame.size()))) return false;
    read_codes(m, *id, out, last);
    read_bar_fields(m, out);
    // The counts tell how many stamps the bar had, while only the first two are copied: with three
    // seconds values, seconds_count is 3 and seconds[] holds two of them.
    out.seconds_count = std::uint32_t(m.data_bar_ssboe_size());
    out.usecs_count = std::uint32_t(m.data_bar_usecs_size());
    for (int i = 0; i < 2 && i < m.data_bar_ssboe_size(); ++i) out.seconds[i] = m.data_bar_ssboe(i);
    for (int i = 0; i < 2 && i < m.data_bar_usecs_size(); ++i) out.usecs[i] = m.data_bar_usecs(i);
    return true;
  }
  if (*id == tid::kTimeBarReplayResponse) {
    thread_local pb::ResponseTimeBarReplay m;
    if (!m.ParseFromArray(frame.data(), int(frame.size()))) return false;
    read_codes(m, *id, out, last);
    read_bar_fields(m, out);
    if (m.has_marker()) out.marker = m.marker();
    return true;
  }
  pb::AnswerHead head;
  if (!head.ParseFromArray(frame.data(), int(frame.size()))) return false;
  out.rp_code = to_vector(head.rp_code());
  auto e = error_of(*id, out.rp_code);
  out.error = e ? std::make_shared<const Error>(std::move(*e)) : nullptr;
  last = true;  // any other answer to a replay ends it
  return true;
}

// Walks the fields until it meets the template id, wherever it stands, so a frame can be routed
// before it is fully parsed. A field with that number but another wire type is stepped over.
std::optional<int> peek_template_id(std::string_view frame) {
  auto p = reinterpret_cast<const unsigned char*>(frame.data());
  auto end = p + frame.size();
  while (p < end) {
    std::uint64_t key, v;
    if (!read_varint(p, end, key)) return std::nullopt;
    std::uint32_t field = std::uint32_t(key >> 3);
    switch (key & 7) {
      case 0:
        if (!read_varint(p, end, v)) return std::nullopt;
        if (field == kTemplateField) return int(std::int32_t(v));
        break;
      case 1:
        if (end - p < 8) return std::nullopt;
        p += 8;
        break;
      case 2:
        if (!read_varint(p, end, v) || v > std::uint64_t(end - p)) return std::nullopt;
        p += v;
        break;
      case 5:
        if (end - p < 4) return std::nullopt;
        p += 4;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// `out` is meant to be reused from frame to frame, so the error and the codes are cleared first.
// False comes with a protocol error in `out.error`; a template not handled here is no failure and
// gives kind Other.
bool decode_update(std::string_view frame, Update& out) {
  out.error.reset();
  out.rp_code.clear();
  auto id = peek_template_id(frame);
  if (!id) {
    out.kind = UpdateKind::Other;
    out.template_id = 0;
    out.error = protocol_error();
    return false;
  }
  out.template_id = *id;
  switch (*id) {
    case tid::kLastTrade: {
      thread_local pb::LastTrade m;
      if (!m.ParseFromArray(frame.data(), int(frame.size()))) break;
      out.kind = UpdateKind::LastTrade;
      auto& t = out.trade;
      // Assigning to the string already there can reuse its memory, and the reset keeps the
      // previous trade's value from showing up in a trade that lacks the field.
      auto text = [](std::optional<std::string>& dst, bool has, const std::string& v) {
        if (has)
          dst = v;
        else
          dst.reset();
      };
      text(t.symbol, m.has_symbol(), m.symbol());
      text(t.exchange, m.has_exchange(), m.exchange());
      t.price = m.has_trade_price() ? std::optional<double>(m.trade_price()) : std::nullopt;
      auto num = [](bool has, std::int32_t v) { return has ? std::optional<std::int32_t>(v) : std::nullopt; };
      t.size = num(m.has_trade_size(), m.trade_size());
      t.aggressor = num(m.has_aggressor(), m.aggressor());
      t.source_ssboe = num(m.has_source_ssboe(), m.source_ssboe());
      t.source_usecs = num(m.has_source_usecs(), m.source_usecs());
      t.source_nsecs = num(m.has_source_nsecs(), m.source_nsecs());
      t.ssboe = num(m.has_ssboe(), m.ssboe());
      t.usecs = num(m.has_usecs(), m.usecs());
      return true;
    }
    case tid::kReject: {
      pb::Reject m;
      if (!m.ParseFromArray(frame.data(), int(frame.size()))) break;
      out.kind = UpdateKind::Reject;
      // The codes are only passed on; `out.error` stays empty for a reject.
      out.rp_code = to_vector(m.rp_code());
      return true;
    }
    case tid::kForcedLogout: out.kind = UpdateKind::ForcedLogout; return true;
    default: out.kind = UpdateKind::Other; return true;
  }
  // Reached only when a known message failed to parse.
  out.kind = UpdateKind::Other;
  out.error = protocol_error();
  return false;
}

// --- the update channel ----------------------------------------------------------------------

namespace {

using Wake = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// A bounded queue between the strand and one receiver. When it is full the oldest update gives
// way, so a slow receiver loses data and is told how much, and the strand does not wait for it.
class UpdateQueue {
 public:
  // A capacity of 0 becomes 1, because push() removes the front element of a full queue. The
  // one-slot channel carries only a wake-up, not the data.
  UpdateQueue(asio::any_io_executor ex, std::size_t capacity) : cap_(capacity ? capacity : 1), wake_(ex, 1) {}

  void push(Update&& u) {
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      // With room for three, a fourth update drops the first: the receiver then gets Lagged with 1
      // skipped, followed by the second, third and fourth.
      if (q_.size() >= cap_) {
        q_.pop_front();
        ++skipped_;
      }
      q_.push_back(std::move(u));
      if (q_.size() > 1) return;  // the receiver has been woken for the first one
    }
    // If the slot is taken the send fails, which does no harm: a wake-up is already waiting there.
    wake_.try_send(boost::system::error_code{});
  }
  void close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    wake_.try_send(boost::system::error_code{});
  }

  asio::awaitable<std::optional<Received>> next(std::chrono::milliseconds wait) {
    auto deadline = steady::now() + wait;
    for (;;) {
      // Looks before it waits, so something already queued is returned even with a wait of 0.
      if (auto r = take()) co_return r;
      auto now = steady::now();
      if (now >= deadline) co_return std::nullopt;
      asio::steady_timer timer(co_await asio::this_coro::executor, deadline - now);
      // Both waits report errors as values, so the cancelled loser does not throw. A wake-up may
      // be left over from an update already taken; the loop then waits only for the time left
      // until the deadline.
      auto which = co_await (wake_.async_receive(asio::as_tuple(asio::use_awaitable)) ||
                             timer.async_wait(asio::as_tuple(asio::use_awaitable)));
      // One last look, since an update may have come in just as the time ran out.
      if (which.index() == 1) co_return take();
    }
  }

 private:
  std::optional<Received> take() {
    std::lock_guard lock(mu_);
    Received r;
    // The gap is told first because the dropped updates are older than those still queued. Closed
    // comes only after the queue is drained, and again on later calls.
    if (skipped_) {
      r.kind = Received::Kind::Lagged;
      r.skipped = std::exchange(skipped_, 0);
    } else if (!q_.empty()) {
      r.kind = Received::Kind::Update;
      r.update = std::move(q_.front());
      q_.pop_front();
    } else if (closed_) {
      r.kind = Received::Kind::Closed;
    } else {
      return std::nullopt;
    }
    return r;
  }

  std::mutex mu_;
  std::deque<Update> q_;
  std::size_t cap_;
  std::uint64_t skipped_ = 0;
  bool closed_ = false;
  Wake wake_;
};

// Whatever waits for the answers that echo one request; called on the connection's strand.
class Waiter {
 public:
  virtual ~Waiter() = default;
  // `frame` is valid only during the call; whatever is needed later must be copied or decoded in
  // it.
  virtual void take(int id, std::string_view frame) = 0;
  /// The connection has ended.
  virtual void close() = 0;
};

// The answers of one request, in arrival order; unbounded, for requests answered many times over.
class AnswerInbox : public Waiter {
 public:
  explicit AnswerInbox(asio::any_io_executor ex) : wake_(ex, 1) {}
  void take(int id, std::string_view frame) override { push(decode_answer(id, frame)); }
  void push(Answer a) {
    bool first;
    {
      std::lock_guard lock(mu_);
      if (closed_) return;
      q_.push_back(std::move(a));
      // Only the step from empty to one needs a wake-up, since next() checks the queue before it
      // waits.
      first = q_.size() == 1;
    }
    if (first) wake_.try_send(boost::system::error_code{});
  }
  void close() override {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    wake_.try_send(boost::system::error_code{});
  }
  /// The next answer; none once the connection has ended.
  asio::awaitable<std::optional<Answer>> next() {
    for (;;) {
      {
        std::lock_guard lock(mu_);
        // Checked before `closed_`, so answers that came before the connection ended are still
        // handed out.
        if (!q_.empty()) {
          Answer a = std::move(q_.front());
          q_.pop_front();
          co_return a;
        }
        if (closed_) co_return std::nullopt;
      }
      co_await wake_.async_receive(asio::use_awaitable);
    }
  }

 private:
  std::mutex mu_;
  std::deque<Answer> q_;
  bool closed_ = false;
  Wake wake_;
};

// Every answer of a replay, gathered on the strand; the waiting task is woken once, at the end.
// Replays run to hundreds of thousands of answers: they are kept in blocks and moved into one
// list at the end, rather than copied each time a growing list would outgrow its space.
class ReplayCollector : public Waiter {
 public:
  explicit ReplayCollector(asio::any_io_executor ex) : wake_(ex, 1) {}
  void take(int id, std::string_view frame) override {
    ReplayAnswer a;
    bool last = false;
    std::lock_guard lock(mu_);
    if (done_) return;
    // One unreadable answer fails the whole replay, and result() throws. An answer that reports a
    // failure is instead kept as the last element for the caller to see.
    if (!decode_replay_answer(id, frame, a, last)) return finish(protocol_error());
    bool ends = last || a.error;
    // A block is filled to its reserved size and then left alone, so stored answers do not move.
    // The first holds at least 256 and later ones 16384: 20000 answers would take blocks of 256,
    // 16384 and 3360.
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(blocks_.size() == 1 ? 256 : kBlock);
    }
    blocks_.back().push_back(std::move(a));
    if (ends) finish(std::nullopt);
  }
  void close() override {
    std::lock_guard lock(mu_);
    // A replay that is already complete stays a success when the connection ends afterwards.
    if (!done_) finish(Error{ErrorKind::ConnectionClosed, "The Rithmic connection closed.", {}});
  }
  asio::awaitable<std::vector<ReplayAnswer>> result() {
    for (;;) {
      {
        std::lock_guard lock(mu_);
        if (done_) {
          if (failure_) throw Failure(*failure_);
          // Moves the answers out, so the result can be fetched only once.
          co_return joined();
        }
      }
      co_await wake_.async_receive(asio::use_awaitable);
    }
  }

 private:
  static constexpr std::size_t kBlock = 16384;
  std::vector<ReplayAnswer> joined() {
    // There is at least one block here, because a finish without a failure follows a stored
    // answer. A short replay is handed over without moving its elements.
    if (blocks_.size() == 1) return std::move(blocks_.front());
    std::size_t n = 0;
    for (auto& b : blocks_) n += b.size();
    std::vector<ReplayAnswer> out;
    out.reserve(n);
    for (auto& b : blocks_) {
      std::move(b.begin(), b.end(), std::back_inserter(out));
      // Frees the emptied block at once, so the memory in use shrinks while the list is filled.
      std::vector<ReplayAnswer>().swap(b);
    }
    return out;
  }
  // Call with `mu_` held. `done_` is set before the wake-up, so the woken task finds the result
  // ready.
  void finish(std::optional<Error> failure) {
    done_ = true;
    failure_ = std::move(failure);
    wake_.try_send(boost::system::error_code{});
  }
  std::mutex mu_;
  std::vector<std::vector<ReplayAnswer>> blocks_;
  std::optional<Error> failure_;
  bool done_ = false;
  Wake wake_;
};

}  // namespace

// --- the connection ----------------------------------------------------------------------------

struct Session : std::enable_shared_from_this<Session> {
  using Stream = ws::stream<beast::ssl_stream<beast::tcp_stream>>;

  // Members are built in the order of their declaration, and some need earlier ones: the stream
  // needs the strand and the TLS context, the update queue needs the strand and the configuration.
  // Keep that order when adding or moving members.
  Session(asio::any_io_executor ex, Config c, Plant p, asio::ssl::context ctx)
      : cfg(std::move(c)),
        plant(p),
        strand(asio::make_strand(ex)),
        tls(std::move(ctx)),
        stream(strand, tls),
        updates(strand, cfg.update_capacity),
        heartbeat(strand) {}

  Config cfg;
  Plant plant;
  asio::strand<asio::any_io_executor> strand;
  asio::ssl::context tls;
  Stream stream;
  beast::flat_buffer rbuf;
  frames::Assembler assembler;
  UpdateQueue updates;

  // Strand only:
  std::deque<std::string> outq;
  // True while an async_write is under way; a second one on the same stream must not start before
  // it completes.
  bool writing = false;
  asio::steady_timer heartbeat;
  std::chrono::milliseconds heartbeat_every{0};
  steady::time_point last_rx = steady::now();
  Update scratch;

  std::mutex tap_mu;
  Tap tap;

  // Also read off the strand, by open() and send_request(). Whoever turns it from false to true is
  // the one that reports why the connection ended.
  std::atomic<bool> closed{false};
  std::mutex mu;  // pending answers
  std::map<std::string, std::shared_ptr<Waiter>, std::less<>> pending;
  // Guarded by `mu` like the map; ids count up from "1" and are not reused within a session.
  std::uint64_t next_id = 0;

  void start() {
    last_rx = steady::now();
    read();
  }

  // The plant speaks only after the login request, so nothing arrives with the handshake's answer
  // that the WebSocket library would still hold.
  void read() {
    // Reads below the WebSocket layer, straight from TLS, so framing is done in take_frames(). The
    // handler holds the session, which keeps it alive as long as a read is pending.
    stream.next_layer().async_read_some(rbuf.prepare(256 * 1024),
                                        [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                          if (ec) return self->ended(ec);
                                          self->rbuf.commit(n);
                                          // Whatever arrives counts as a sign of life for the
                                          // heartbeat check, not just an answer to a heartbeat.
                                          self->last_rx = steady::now();
                                          if (!self->take_frames()) return;
                                          self->read();
                                        });
  }

  // Handles every whole frame in the buffer; false when the connection has ended.
  bool take_frames() {
    for (;;) {
      auto data = rbuf.cdata();
      std::string_view bytes(static_cast<const char*>(data.data()), data.size());
      frames::Frame f;
      auto r = frames::parse(bytes, f, stream.read_message_max());
      // The partial frame stays in the buffer and is parsed again when the next read has added to
      // it.
      if (r == frames::Parse::NeedMore) return true;
      std::optional<std::string_view> message;
      if (r == frames::Parse::Bad || !assembler.add(f, message)) {
        ended(ws::error::bad_opcode);
        return false;
      }
      switch (f.op) {
        // A close by the other side is reported without an error update: the receiver sees only
        // Closed.
        case frames::Op::Close: ended(ws::error::closed); return false;
        // The WebSocket protocol requires a pong to carry the ping's payload back.
        case frames::Op::Ping: send(frames::client_frame(frames::Op::Pong, f.payload)); break;
        case frames::Op::Pong: break;
        default:
          // A frame that completes no message leaves `message` empty and is only consumed.
          if (message) on_frame(*message);
      }
      // Must come last: the payload, and possibly the message, are views into this buffer.
      rbuf.consume(f.size);
    }
  }

  void on_frame(std::string_view frame) {
    auto id = peek_template_id(frame);
    // Last trades and forced logouts skip the lookup, so they go to the tap and the queue even if
    // they carry an id. An answer whose request has been forgotten falls through to there as well.
    if (id && *id != tid::kLastTrade && *id != tid::kForcedLogout && answer(*id, frame)) return;
    decode_update(frame, scratch);
    {
      std::lock_guard lock(tap_mu);
      // The tap runs on the strand with its mutex held, so it must be quick and must not call
      // set_tap(). True means that it took the update, which then does not reach the queue.
      if (tap && tap(scratch)) return;
    }
    // Moving from `scratch` is fine because decode_update() sets the fields that matter for the
    // next kind.
    updates.push(std::move(scratch));
  }

  // Routes an answer to the request it echoes; false when it echoes none.
  bool answer(int id, std::string_view frame) {
    auto msg = peek_user_msg(frame);
    if (!msg) return false;
    std::shared_ptr<Waiter> to;
    {
      std::lock_guard lock(mu);
      auto it = pending.find(*msg);
      if (it == pending.end()) return false;
      // The shared pointer is copied so that the waiter survives a Forget on another thread, and
      // take() runs after `mu` is released, so the waiter's lock is not nested inside this one.
      to = it->second;
    }
    to->take(id, frame);
    return true;
  }

  void ended(beast::error_code ec) {
    if (!closed.exchange(true) && ec != ws::error::closed) {
      Update u;
      u.kind = UpdateKind::ConnectionError;
      u.error = Error{ErrorKind::ConnectionClosed, "The Rithmic connection dropped: " + ec.message(), {}};
      // Must come before finish(), which closes the queue: a push after that is dropped. The
      // update bypasses the tap.
      updates.push(std::move(u));
    }
    finish();
  }

  // May run more than once, for example from abort() and then from the failed read; the second
  // time it finds nothing pending.
  void finish() {
    heartbeat.cancel();
    updates.close();
    std::map<std::string, std::shared_ptr<Waiter>, std::less<>> was;
    {
      std::lock_guard lock(mu);
      // The waiters are taken out under the lock and closed without it. A Forget that runs later
      // finds its id gone, and the erase does nothing.
      was.swap(pending);
    }
    for (auto& [k, inbox] : was) inbox->close();
  }

  void abort() {
    // Posted, because the socket may be touched only on the strand; the call returns before
    // anything is closed.
    asio::post(strand, [self = shared_from_this()] {
      // Set before the socket closes, so that the read this breaks off is not reported as a
      // dropped connection.
      self->closed = true;
      beast::error_code ignored;
      beast::get_lowest_layer(self->stream).socket().close(ignored);
      self->finish();
    });
  }

  void send_message(std::string message) { send(frames::client_frame(frames::Op::Binary, message)); }

  void send(std::string bytes) {
    // Makes sending possible from other threads and keeps the order of the queue. Once the
    // connection is closed the bytes are dropped silently; the caller learns of the end through
    // its waiter or the update queue.
    asio::post(strand, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
      if (self->closed) return;
      self->outq.push_back(std::move(bytes));
      if (!self->writing) self->write();
    });
  }

  void write() {
    writing = true;
    // The front element must stay in place until the write completes, since the buffer only points
    // to it. Appending to a deque does not move its elements, so send() may add more meanwhile.
    asio::async_write(stream.next_layer(), asio::buffer(outq.front()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->outq.pop_front();
                        if (ec) {
                          self->writing = false;
                          self->outq.clear();
                          // Only the first ending is reported: if a read has already failed, no
                          // second error is queued.
                          if (!self->closed.exchange(true)) {
                            Update u;
                            u.kind = UpdateKind::ConnectionError;
                            u.error = Error{ErrorKind::SendFailed, "Sending to Rithmic failed: " + ec.message(), {}};
                            self->updates.push(std::move(u));
                          }
                          beast::error_code ignored;
                          beast::get_lowest_layer(self->stream).socket().close(ignored);
                          self->finish();
                          return;
                        }
                        if (self->outq.empty())
                          self->writing = false;
                        else
                          self->write();
                      });
  }

  // Posted because the timer and the interval belong to the strand. Arming again replaces a wait
  // that is already running.
  void start_heartbeats(std::chrono::milliseconds every) {
    asio::post(strand, [self = shared_from_this(), every] {
      if (self->closed) return;
      self->heartbeat_every = every;
      self->arm_heartbeat();
    });
  }

  void arm_heartbeat() {
    heartbeat.expires_after(heartbeat_every);
    heartbeat.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelling the timer in finish() arrives here as an error and ends the chain.
      if (ec || self->closed) return;
      // Silence is judged at each tick against one and a half intervals. With 30 s and nothing
      // received since the start, the tick at 30 s is below 45 s and sends a heartbeat; the tick
      // at 60 s reports the timeout. The timer is not armed again, so it is reported once.
      if (steady::now() - self->last_rx >= self->heartbeat_every * 3 / 2) {
        Update u;
        u.kind = UpdateKind::HeartbeatTimeout;
        u.error = Error{ErrorKind::HeartbeatTimeout, "Rithmic stopped answering heartbeats.", {}};
        self->updates.push(std::move(u));
        return;
      }
      pb::RequestHeartbeat hb;
      hb.set_template_id(tid::kHeartbeatRequest);
      auto now = std::chrono::system_clock::now().time_since_epoch();
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
      // Splits the time into whole seconds and the rest: 1700000000250000 microseconds become
      // 1700000000 and 250000.
      hb.set_ssboe(std::int32_t(us / 1000000));
      hb.set_usecs(std::int32_t(us % 1000000));
      // Sent without a request id, as no task waits for the reply.
      self->send_message(hb.SerializeAsString());
      self->arm_heartbeat();
    });
  }

  // Registers `w` for the answers of a new request and sends `body` with its id; the returned
  // guard forgets the request when the caller is done with it, however it ends.
  struct Forget {
    // A plain pointer: the session has to outlive the guard.
    Session* s;
    std::string id;
    Forget(Session* s_, std::string i) : s(s_), id(std::move(i)) {}
    Forget(const Forget&) = delete;
    ~Forget() {
      std::lock_guard lock(s->mu);
      s->pending.erase(id);
    }
  };
  std::unique_ptr<Forget> send_request(std::string body, std::shared_ptr<Waiter> w) {
    if (closed) throw Failure({ErrorKind::SendFailed, "Could not send to Rithmic: the connection is closed.", {}});
    std::string id;
    {
      // The waiter is registered before the request goes out, otherwise a fast answer could arrive
      // with nobody to take it.
      std::lock_guard lock(mu);
      id = std::to_string(++next_id);
      pending.emplace(id, std::move(w));
    }
    // Made before the sending, so that an exception from the lines below also removes the entry.
    auto forget = std::make_unique<Forget>(this, id);
    append_user_msg(body, id);
    send_message(std::move(body));
    return forget;
  }

  // Gathers answers until one carries a failure or `last` accepts one; without `last` the first
  // answer ends it. A refusal is returned as an answer, while only the loss of the connection is
  // thrown.
  asio::awaitable<std::vector<Answer>> request(std::string body, std::function<bool(const Answer&)> last) {
    auto inbox = std::make_shared<AnswerInbox>(strand);
    auto forget = send_request(std::move(body), inbox);
    std::vector<Answer> out;
    for (;;) {
      auto a = co_await inbox->next();
      if (!a) throw Failure({ErrorKind::ConnectionClosed, "The Rithmic connection closed.", {}});
      out.push_back(std::move(*a));
      if (out.back().error || !last || last(out.back())) co_return out;
    }
  }

  asio::awaitable<Answer> request(std::string body) {
    auto all = co_await request(std::move(body), nullptr);
    // The list holds at least one answer, since the loop returns only after adding one.
    co_return std::move(all.front());
  }

  asio::awaitable<std::vector<ReplayAnswer>> replay(std::string body) {
    auto collector = std::make_shared<ReplayCollector>(strand);
    // The guard stays alive across the wait below, so answers are collected until the end, and a
    // cancelled replay is forgotten.
    auto forget = send_request(std::move(body), collector);
    co_return co_await collector->result();
  }
};

asio::awaitable<Answer> Handle::login() {
  if (!s_) throw Failure({ErrorKind::InvalidArgument, "No Rithmic connection.", {}});
  pb::RequestLogin m;
  m.set_template_id(tid::kLoginRequest);
  m.set_template_version("3.9");
  m.set_user(s_->cfg.user);
  m.set_password(s_->cfg.password);
  m.set_app_name(s_->cfg.app_name);
  m.set_app_version(s_->cfg.app_version);
  m.set_system_name(s_->cfg.system_name);
  m.set_infra_type(static_cast<int>(s_->plant));
  auto a = co_await s_->request(m.SerializeAsString());
  // A refused login is returned to the caller, not thrown, and starts no heartbeats.
  if (!a.error) {
    auto every = s_->cfg.default_heartbeat;
    // The interval is in seconds and may be a fraction: 0.5 becomes 500 ms. Anything below 1 ms is
    // raised to 1 ms, so the timer does not fire without a pause; a missing, zero or negative
    // interval leaves the configured default.
    if (a.heartbeat_interval && *a.heartbeat_interval > 0)
      every = std::chrono::milliseconds(std::max<std::int64_t>(1, std::int64_t(*a.heartbeat_interval * 1000)));
    s_->start_heartbeats(every);
  }
  co_return a;
}

// The answer tells only whether the request was accepted; the trades themselves arrive through the
// tap or Connection::next().
asio::awaitable<Answer> Handle::subscribe(std::string symbol, std::string exchange) {
  pb::RequestMarketDataUpdate m;
  m.set_template_id(tid::kMarketDataRequest);
  m.set_symbol(std::move(symbol));
  m.set_exchange(std::move(exchange));
  m.set_request(1);
  m.set_update_bits(1);
  co_return co_await request(tid::kMarketDataRequest, m.SerializeAsString());
}

// Waits for the answer or the end of the connection, with no time limit of its own, as the other
// requests here do; a caller that needs a limit must put one around it.
asio::awaitable<Answer> Handle::logout() {
  pb::RequestLogout m;
  m.set_template_id(tid::kLogoutRequest);
  co_return co_await request(tid::kLogoutRequest, m.SerializeAsString());
}

asio::awaitable<Answer> Handle::system_info() {
  pb::RequestRithmicSystemInfo m;
  m.set_template_id(tid::kSystemInfoRequest);
  co_return co_await request(tid::kSystemInfoRequest, m.SerializeAsString());
}

asio::awaitable<Answer> Handle::front_month(std::string symbol, std::string exchange) {
  pb::RequestFrontMonthContract m;
  m.set_template_id(tid::kFrontMonthRequest);
  m.set_symbol(std::move(symbol));
  m.set_exchange(std::move(exchange));
  // Asks for a single answer, so that request() is complete after the first one.
  m.set_need_updates(false);
  co_return co_await request(tid::kFrontMonthRequest, m.SerializeAsString());
}

// Gives the answers in the order of arrival. The last element is the one that ended the replay,
// and a refusal shows in its `error`; a lost connection or an unreadable answer is thrown.
asio::awaitable<std::vector<ReplayAnswer>> Handle::tick_replay(std::string symbol, std::string exchange,
                                                               std::int32_t start, std::int32_t end) {
  if (!s_) throw Failure({ErrorKind::InvalidArgument, "No Rithmic connection.", {}});
  pb::RequestTickBarReplay m;
  m.set_template_id(tid::kTickBarReplayRequest);
  m.set_symbol(std::move(symbol));
  m.set_exchange(std::move(exchange));
  m.set_bar_type(1);      // tick bars
  m.set_bar_sub_type(1);  // regular
  m.set_bar_type_specifier("1");
  m.set_start_index(start);
  m.set_finish_index(end);
  m.set_direction(1);
  m.set_time_order(1);
  co_return co_await s_->replay(m.SerializeAsString());
}

asio::awaitable<std::vector<ReplayAnswer>> Handle::time_bar_replay(std::string symbol, std::string exchange,
                                                                   TimeBarType type, std::int32_t period,
                                                                   std::int32_t start, std::int32_t end) {
  if (!s_) throw Failure({ErrorKind::InvalidArgument, "No Rithmic connection.", {}});
  pb::RequestTimeBarReplay m;
  m.set_template_id(tid::kTimeBarReplayRequest);
  m.set_symbol(std::move(symbol));
  m.set_exchange(std::move(exchange));
  m.set_bar_type(static_cast<int>(type));
  m.set_bar_type_period(period);
  m.set_start_index(start);
  m.set_finish_index(end);
  m.set_direction(1);
  m.set_time_order(1);
  co_return co_await s_->replay(m.SerializeAsString());
}

// The first argument is not used: the template id is already inside the serialized body.
asio::awaitable<Answer> Handle::request(int, std::string body) {
  if (!s_) throw Failure({ErrorKind::InvalidArgument, "No Rithmic connection.", {}});
  co_return co_await s_->request(std::move(body));
}

asio::awaitable<std::vector<Answer>> Handle::request_many(std::string body, std::function<bool(const Answer&)> last) {
  if (!s_) throw Failure({ErrorKind::InvalidArgument, "No Rithmic connection.", {}});
  co_return co_await s_->request(std::move(body), std::move(last));
}

void Handle::abort() const {
  if (s_) s_->abort();
}

// Only a momentary view: the connection may end right after, so a request can still throw.
bool Handle::open() const {
  return s_ && !s_->closed;
}

Connection::Connection(std::shared_ptr<Session> s) : s_(std::move(s)) {}
Connection::~Connection() {
  if (!s_) return;
  // Must come first. It waits for a tap that is running, so after it the tap's captures are no
  // longer used, while the abort only takes effect later on the strand.
  set_tap(nullptr);
  s_->abort();
}

void Connection::set_tap(Tap tap) {
  std::lock_guard lock(s_->tap_mu);
  s_->tap = std::move(tap);
}

asio::awaitable<std::optional<Received>> Connection::next(std::chrono::milliseconds wait) {
  co_return co_await s_->updates.next(wait);
}

asio::awaitable<std::unique_ptr<Connection>> Connection::connect(Config cfg, Plant plant) {
  // A copy, because `cfg` is moved into the session below while `fail` still needs the address.
  std::string url = cfg.url;
  auto fail = [&](ErrorKind kind, const std::string& why) {
    return Failure({kind, "Could not connect to " + url + ": " + why, {}});
  };
  auto ep = parse_wss(url);
  if (!ep) throw Failure({ErrorKind::InvalidArgument, "The Rithmic gateway address must start with wss://.", {}});
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                  asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
  boost::system::error_code ec;
  tls.set_default_verify_paths(ec);
  // Adds the file's authorities to the system's; it does not replace them.
  if (!cfg.extra_ca_file.empty()) {
    tls.load_verify_file(cfg.extra_ca_file, ec);
    if (ec) throw fail(ErrorKind::ConnectionFailed, "cannot read the certificate authority file: " + ec.message());
  }
  tls.set_verify_mode(asio::ssl::verify_peer);
  auto ex = co_await asio::this_coro::executor;
  // `cfg` and `tls` are moved from here on, so later steps read the session's own configuration.
  auto s = std::make_shared<Session>(ex, std::move(cfg), plant, std::move(tls));
  auto& tcp_layer = beast::get_lowest_layer(s->stream);
  auto limit = s->cfg.connect_timeout;

  tcp::resolver resolver(s->strand);
  auto [rec, results] = co_await resolver.async_resolve(ep->host, ep->port, asio::as_tuple(asio::use_awaitable));
  if (rec) throw fail(ErrorKind::ConnectionFailed, rec.message());
  // The deadline is set anew for each step: with a limit of 20 s, the TCP connect, the TLS
  // handshake and the WebSocket handshake may take up to 20 s each.
  tcp_layer.expires_after(limit);
  auto [cec, where] = co_await tcp_layer.async_connect(results, asio::as_tuple(asio::use_awaitable));
  (void)where;
  if (cec == beast::error::timeout) throw fail(ErrorKind::RequestTimedOut, "timed out");
  if (cec) throw fail(ErrorKind::ConnectionFailed, cec.message());

  auto* ssl = s->stream.next_layer().native_handle();
  boost::system::error_code addr_ec;
  (void)asio::ip::make_address(ep->host, addr_ec);
  if (addr_ec) SSL_set_tlsext_host_name(ssl, ep->host.c_str());  // SNI names hosts, not addresses
  // Peer verification alone checks only the certificate chain; this also ties the certificate to
  // the host asked for. It has to be in place before the handshake.
  s->stream.next_layer().set_verify_callback(asio::ssl::host_name_verification(ep->host));
  tcp_layer.expires_after(limit);
  auto [hec] = co_await s->stream.next_layer().async_handshake(asio::ssl::stream_base::client,
                                                               asio::as_tuple(asio::use_awaitable));
  if (hec == beast::error::timeout) throw fail(ErrorKind::RequestTimedOut, "timed out");
  if (hec) throw fail(ErrorKind::ConnectionFailed, hec.message());

  // The WebSocket stream brings its own timer, and the one of the TCP layer must be off before
  // that takes over.
  tcp_layer.expires_never();
  // Limits the handshake but sets no idle limit and sends no pings; a silent plant is noticed by
  // the heartbeat check.
  s->stream.set_option(ws::stream_base::timeout{limit, ws::stream_base::none(), false});
  s->stream.set_option(ws::stream_base::decorator(
      [](ws::request_type& req) { req.set(beast::http::field::user_agent, "DevuverUziz R|Protocol client"); }));
  // The brackets lost in parsing are put back for an IPv6 address, and the port is named only when
  // it is not the default: ::1 with 8443 gives "[::1]:8443".
  std::string host_header = ep->host.find(':') != std::string::npos ? "[" + ep->host + "]" : ep->host;
  if (ep->port != "443") host_header += ":" + ep->port;
  auto [wec] = co_await s->stream.async_handshake(host_header, ep->target, asio::as_tuple(asio::use_awaitable));
  if (wec == beast::error::timeout) throw fail(ErrorKind::RequestTimedOut, "timed out");
  if (wec) throw fail(ErrorKind::ConnectionFailed, wec.message());
  s->stream.binary(true);
  // take_frames() passes this limit to the frame parser, since messages are not read through the
  // library.
  s->stream.read_message_max(16 * 1024 * 1024);
  // Starts the read loop on the strand, where the state it touches belongs. From then on the
  // pending read keeps the session alive until it ends or is aborted.
  asio::post(s->strand, [s] { s->start(); });
  co_return std::make_unique<Connection>(s);
}

}  // namespace rprotocol
