/*
 * Tests each requested port in order with a TCP knock, and tries an API handshake on accepted
 * ports until one succeeds. The client from that handshake is held, and later ports get the knock
 * alone. If the caller named a symbol, exchange and month, the held client then fetches a day of
 * bars as proof that data flows. Network failures on the way become text in the result, so one bad
 * port does not stop the others from being tested.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fstream>
#include <sstream>

#include "chart_feed/contract.hpp"
#include "chart_feed/diagnostics.hpp"

namespace chart_feed {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// An empty optional leaves the key out altogether instead of writing null.
void put_optional(Json& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

}  // namespace

Json to_json(const DoctorCheckResult& r) {
  Json j = Json::object();
  Json ports = Json::array();
  for (const auto& p : r.ports) {
    Json e = Json::object();
    e["port"] = p.port;
    e["tcp"] = p.tcp;
    put_optional(e, "handshake", p.handshake);
    put_optional(e, "raw", p.raw);
    ports.push_back(std::move(e));
  }
  j["ports"] = std::move(ports);
  if (r.bar_check) {
    Json b = Json::object();
    b["ok"] = r.bar_check->ok;
    put_optional(b, "raw", r.bar_check->raw);
    j["barCheck"] = std::move(b);
  }
  j["os"] = r.os;
  put_optional(j, "localAddress", r.local_address);
  return j;
}

Resolver system_resolver() {
  return [](std::string host, std::uint16_t port) -> asio::awaitable<Endpoints> {
    // The lookup answers through a channel, so that a caller that stops waiting (its time ran
    // out) is not held until the system's lookup gives up.
    using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Endpoints)>;
    auto ex = co_await asio::this_coro::executor;
    // Room for one message lets the handler deposit its answer even when nobody is receiving at
    // that moment.
    auto answer = std::make_shared<Channel>(ex, 1);
    auto resolver = std::make_shared<tcp::resolver>(ex);
    // The handler owns both shared pointers. Without its copy of the resolver, a caller that gave
    // up would destroy the resolver and cancel the lookup.
    resolver->async_resolve(host, std::to_string(port),
                            [answer, resolver](boost::system::error_code ec, tcp::resolver::results_type found) {
                              Endpoints eps;
                              for (const auto& e : found) eps.push_back(e.endpoint());
                              answer->try_send(ec, std::move(eps));
                            });
    // A failed lookup arrives here as a value in ec and is thrown as system_error, the type
    // knock_once catches first to get the system's message.
    auto [ec, eps] = co_await answer->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) throw boost::system::system_error(ec);
    co_return eps;
  };
}

namespace {

// Sets no time limit of its own; doctor_knock puts one limit around the lookup and the connect
// together.
asio::awaitable<Knock> knock_once(Resolver resolve, std::string host, std::uint16_t port) {
  Endpoints eps;
  try {
    eps = co_await resolve(host, port);
  } catch (const boost::system::system_error& e) {
    co_return Knock{"error", e.code().message(), std::nullopt};
  } catch (const std::exception& e) {
    co_return Knock{"error", std::string(e.what()), std::nullopt};
  }
  if (eps.empty()) co_return Knock{"error", std::string("No address found for the host."), std::nullopt};
  tcp::socket socket(co_await asio::this_coro::executor);
  // The addresses are tried one after another until one connects. If none does, ec is the error of
  // the last attempt, so "refused" describes the last address tried.
  auto [ec, ep] = co_await asio::async_connect(socket, eps, asio::as_tuple(asio::use_awaitable));
  if (ec == asio::error::connection_refused) co_return Knock{"refused", std::nullopt, std::nullopt};
  if (ec) co_return Knock{"error", ec.message(), std::nullopt};
  Knock k{"accepted", std::nullopt, std::nullopt};
  // A separate error code keeps a failed address query or close from turning an accepted knock
  // into an error.
  boost::system::error_code lec;
  auto local = socket.local_endpoint(lec);
  if (!lec) k.local_address = local.address().to_string();
  socket.close(lec);
  co_return k;
}

}  // namespace

asio::awaitable<Knock> doctor_knock(Resolver resolve, std::string host, std::uint16_t port, milliseconds limit) {
  try {
    auto k = co_await with_timeout(knock_once(std::move(resolve), std::move(host), port), limit);
    co_return k ? std::move(*k) : Knock{"timeout", std::nullopt, std::nullopt};
  } catch (const std::exception& e) {
    // the doctor reports every problem; nothing it meets may fail the command
    co_return Knock{"error", std::string(e.what()), std::nullopt};
  }
}

// One bar that converts is enough for success. A reply whose bars all fail to convert is reported
// like an empty one.
asio::awaitable<DoctorBarCheck> fetch_bars(ClientPtr client, tws::Contract contract, milliseconds limit) {
  tws::HistoryRequest req;
  req.contract = std::move(contract);
  req.duration = "1 D";
  req.bar_size = "1 min";
  try {
    auto got = co_await with_timeout(client->historical_bars(req), limit);
    if (!got) co_return DoctorBarCheck{false, "The data request timed out."};
    for (const auto& b : *got)
      if (to_chart_bar(b)) co_return DoctorBarCheck{true, std::nullopt};
    co_return DoctorBarCheck{false, "IB returned no bars for the request."};
  } catch (const std::exception& e) {
    co_return DoctorBarCheck{false, std::string(e.what())};
  }
}

namespace {

constexpr const char* kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#else
    "unknown";
#endif

// Checks whole sequences: the lead byte gives the length n, continuation bytes add six bits each,
// and the resulting code point must be in range. For 0xC3 0xA9, n is 2 and c starts as 3, then
// becomes (3 << 6) | 0x29 = 0xE9, which passes.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // n is 0 for a stray continuation byte or an impossible lead byte. The length test must
    // precede the inner loop, which reads up to s[i + n - 1].
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xc0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3f);
    }
    // Indexed by n, the smallest code point that needs that many bytes. It rejects overlong forms:
    // 0xC0 0x80 decodes to 0, below the 0x80 required for two bytes. The surrogate range is
    // refused as well.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return false;
    i += n;
  }
  return true;
}

// The value of an os-release assignment: quotes removed, backslash escapes resolved.
std::string release_value(std::string_view v) {
  // The size test stops a lone quote from counting as both the opening and the closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    char q = v.front();
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Escapes count only inside double quotes, so \" becomes " there, while single-quoted text
      // keeps its backslashes. A backslash in last place has nothing to escape and is kept.
      if (q == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

// Reports through readable whether the file opened, so that the caller can tell a missing file
// from one without a name. The loop runs to the end of the file, so the last PRETTY_NAME line
// wins.
std::optional<std::string> pretty_name(const std::filesystem::path& file, bool& readable) {
  std::ifstream in(file, std::ios::binary);
  readable = static_cast<bool>(in);
  if (!readable) return std::nullopt;
  std::string line;
  std::optional<std::string> name;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    constexpr std::string_view kKey = "PRETTY_NAME=";
    if (line.compare(0, kKey.size(), kKey) == 0) name = release_value(trim(line.substr(kKey.size())));
  }
  return name;
}

}  // namespace

std::string doctor_os(const OsFiles& files) {
  for (const auto& f : files.release) {
    bool readable = false;
    auto name = pretty_name(f, readable);
    // Only an unreadable file passes the search on to the next path. A readable one settles it:
    // without a usable name the loop breaks and the generic text is returned.
    if (!readable) continue;
    if (name && valid_utf8(*name)) {
      // Trimmed again because spaces inside the quotes survive release_value; a name of blanks
      // alone falls back to the generic text.
      std::string t = trim(*name);
      if (!t.empty()) return t + " (" + kArch + ")";
    }
    break;
  }
  return std::string("linux (") + kArch + ")";
}

asio::awaitable<DoctorCheckResult> doctor_check(DoctorEnv env, DoctorArgs a) {
  DoctorCheckResult r;
  ClientPtr held;
  for (std::uint16_t port : a.ports) {
    DoctorPortProbe p;
    p.port = port;
    Knock k = co_await doctor_knock(env.resolve, a.host, port, env.timing.doctor_tcp);
    p.tcp = k.tcp;
    p.raw = k.raw;
    if (!r.local_address && k.local_address) r.local_address = k.local_address;
    // A failed or timed-out handshake leaves held empty, so the next accepted port gets its own
    // try. A port where none was tried has no handshake value.
    if (k.tcp == "accepted" && !held) {
      std::string address = a.host + ":" + std::to_string(port);
      try {
        auto client = co_await with_timeout(tws::Client::connect(address, a.client_id), env.timing.doctor_handshake);
        if (client) {
          p.handshake = "ok";
          held = std::move(*client);
        } else {
          p.handshake = "timeout";
        }
      } catch (const std::exception& e) {
        p.handshake = "failed";
        p.raw = e.what();
      }
    }
    r.ports.push_back(std::move(p));
  }
  // Needs a successful handshake and all three texts. If one is absent, or the month does not
  // parse, bar_check stays empty and to_json writes no barCheck key.
  if (held && a.symbol && a.exchange && a.contract_month) {
    auto month = parse_contract_month(trim(*a.contract_month));
    if (auto* m = std::get_if<ContractMonth>(&month)) {
      auto contract = build_contract(clean_upper(*a.symbol), clean_upper(*a.exchange), m->year, m->month);
      r.bar_check = co_await fetch_bars(held, std::move(contract), env.timing.doctor_bars);
    }
  }
  held.reset();
  r.os = doctor_os(env.os);
  co_return r;
}

asio::awaitable<Json> ib_doctor_check(ChartFeedState& st, DoctorArgs args) {
  DoctorEnv env{st.timing, system_resolver(), {}};
  co_return to_json(co_await doctor_check(std::move(env), std::move(args)));
}

namespace {
std::optional<std::string> opt_text(const Json& a, const char* k) {
  auto it = a.find(k);
  // A missing key and an explicit null both mean that the value was not given.
  if (it == a.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}
}  // namespace

asio::awaitable<Json> cmd_ib_doctor_check(webview::AppHandle& app, Json a, std::string) {
  DoctorArgs args;
  // host, ports and clientId are required: at() throws for an absent key, before any port is
  // tried.
  args.host = a.at("host").get<std::string>();
  args.ports = a.at("ports").get<std::vector<std::uint16_t>>();
  args.client_id = a.at("clientId").get<std::int32_t>();
  args.symbol = opt_text(a, "symbol");
  args.exchange = opt_text(a, "exchange");
  args.contract_month = opt_text(a, "contractMonth");
  co_return co_await ib_doctor_check(app.state<ChartFeedState>(), std::move(args));
}

}  // namespace chart_feed
