#pragma once
// Two diagnostic commands of the Interactive Brokers connector: the history-depth probe, which
// asks the shared client how far back IB's history of a root reaches, and the connection doctor,
// which works on connections of its own to tell why TWS or IB Gateway cannot be reached.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chart_feed/state.hpp"
#include "webview/app_handle.hpp"

namespace chart_feed {

// ---- History-depth probe ------------------------------------------------------------------------

struct DepthProbe {
  std::string contfut_head;
  std::int32_t contfut_years_asked = 0;
  std::uint64_t contfut_bars = 0;
  std::string contfut_first;
  std::string contfut_last;
  std::string contfut_error;
  std::vector<std::string> dated_known;
  std::string dated_error;
};
Json to_json(const DepthProbe& p);

/// The shortest decimal that reads back as `v`, never with an exponent, and without a fraction
/// when `v` is whole (4500, 4500.25, 0.0000001).
std::string price_text(double v);

/// Years a probe asks for, from the span between now and the head timestamp (1 to 30).
std::int32_t probe_years(std::int64_t now_s, std::int64_t head_s);

boost::asio::awaitable<Json> ib_depth_probe(ChartFeedState& st, std::string symbol, std::string exchange);

// ---- Connection doctor --------------------------------------------------------------------------

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
/// Turns a host and port into addresses to dial; a failure throws boost::system::system_error
/// with the system's text. Tests put their own in place so that no lookup leaves the machine.
using Resolver = std::function<boost::asio::awaitable<Endpoints>(std::string host, std::uint16_t port)>;
/// The system's resolver; a lookup that is given up on finishes on its own, unobserved.
Resolver system_resolver();

struct DoctorPortProbe {
  std::uint16_t port = 0;
  std::string tcp;
  std::optional<std::string> handshake;
  std::optional<std::string> raw;
};

struct DoctorBarCheck {
  bool ok = false;
  std::optional<std::string> raw;
};

struct DoctorCheckResult {
  std::vector<DoctorPortProbe> ports;
  std::optional<DoctorBarCheck> bar_check;
  std::string os;
  std::optional<std::string> local_address;
};
Json to_json(const DoctorCheckResult& r);

struct DoctorArgs {
  std::string host;
  std::vector<std::uint16_t> ports;
  std::int32_t client_id = 0;
  std::optional<std::string> symbol, exchange, contract_month;
};

/// Where the operating system's name is read from: the first file of the list that can be read.
struct OsFiles {
  std::vector<std::filesystem::path> release{"/etc/os-release", "/usr/lib/os-release"};
};

struct DoctorEnv {
  Timing timing;
  Resolver resolve;
  OsFiles os;
};

/// One TCP knock: "accepted" (with the local IP it used, when readable), "refused", "timeout" or
/// "error" (with the system's text). The socket is closed before this returns.
struct Knock {
  std::string tcp;
  std::optional<std::string> raw;
  std::optional<std::string> local_address;
};
boost::asio::awaitable<Knock> doctor_knock(Resolver resolve, std::string host, std::uint16_t port,
                                           std::chrono::milliseconds limit);

/// One day of one-minute bars of `contract` on `client`, within `limit`.
boost::asio::awaitable<DoctorBarCheck> fetch_bars(ClientPtr client, tws::Contract contract,
                                                  std::chrono::milliseconds limit);

/// "{PRETTY_NAME} ({arch})" from the first readable os-release file; "linux ({arch})" when it
/// names nothing usable.
std::string doctor_os(const OsFiles& files = {});

boost::asio::awaitable<DoctorCheckResult> doctor_check(DoctorEnv env, DoctorArgs args);
/// The command body: never fails, and never touches the shared client.
boost::asio::awaitable<Json> ib_doctor_check(ChartFeedState& st, DoctorArgs args);

// Dispatcher adapters.
boost::asio::awaitable<Json> cmd_ib_depth_probe(webview::AppHandle& app, Json args, std::string window);
boost::asio::awaitable<Json> cmd_ib_doctor_check(webview::AppHandle& app, Json args, std::string window);

}  // namespace chart_feed
