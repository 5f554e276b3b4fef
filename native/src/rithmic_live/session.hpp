#pragma once
// The live session task: connect the ticker plant, log in, subscribe, turn trades into batches,
// reconnect after transient failures with a back-off of 1 s doubling to 30 s.
#include <boost/asio/awaitable.hpp>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "rithmic_live/state.hpp"

namespace rithmic_live {

struct LiveSettings {
  Timing timing;
  std::function<std::int64_t()> wall_ms = wall_now_ms;
  std::string extra_ca_file;
  /// Keeps the login after its first acceptance; answers the failure text or none.
  std::function<std::optional<std::string>(const rithmic_creds::StoredLogin&)> save;
};

boost::asio::awaitable<void> run_live(webview::AppHandle* app, Creds creds, std::shared_ptr<Shared> shared,
                                      std::optional<rithmic_creds::StoredLogin> pending, LiveSettings settings);

/// The connection configuration for a login, or the failure text.
std::variant<rprotocol::Config, std::string> build_config(const Creds& creds, const std::string& extra_ca_file = {});

/// Subscribes every entry that is neither subscribed nor refused; the failure text drops the
/// connection.
boost::asio::awaitable<std::optional<std::string>> subscribe_pending(rprotocol::Handle handle,
                                                                     std::shared_ptr<Shared> shared,
                                                                     milliseconds limit);

std::string login_rejected_text(const rprotocol::Error& e);
/// The standard-error line after an accepted login; `at` is the instant, `utc_offset_s` the
/// local offset from UTC at that instant.
std::string login_id_line(std::string_view plant, const std::optional<std::string>& unique_user_id, std::time_t at,
                          long utc_offset_s);

/// The trade a last-trade update carries, or none when its price or time is unusable.
std::optional<RthTrade> convert_trade(const rprotocol::LastTrade& t);

struct LogoutOutcome {
  enum class Kind { Accepted, RithmicSaid, NoAnswer, TimedOut } kind = Kind::TimedOut;
  std::string text;
};
/// Classifies a logout run under a time limit: none when the limit passed, else the answer, or
/// the client error it failed with.
LogoutOutcome logout_outcome(const std::optional<std::variant<rprotocol::Answer, rprotocol::Error>>& result);
std::string logout_line(std::string_view plant, const LogoutOutcome& o);

inline constexpr std::string_view kForcedLogoutText =
    "Your Rithmic login opened a data session somewhere else, so Rithmic ended this one. Rithmic allows one data "
    "session per login unless your broker raises it. Close the other session, then press Connect.";

}  // namespace rithmic_live
