// Two one-shot questions to Rithmic: the front month of a root symbol (on the live session's
// ticker plant) and the systems a gateway offers (on a short connection of its own, no login).
#include <stdexcept>

#include "rithmic_live/commands.hpp"

namespace rithmic_live {

namespace asio = boost::asio;
using rprotocol::Failure;

namespace {

// The fallback argument is evaluated even when code_text() has a value, so a.error must be set
// before this is called; both callers test it first.
std::string answer_error_text(const rprotocol::Answer& a) {
  return "Rithmic: " + a.code_text().value_or(a.error->text);
}

}  // namespace

// Copies the ticker handle out of the session slot and asks through the copy, so the slot's lock
// is released before the wait for the answer and the session stays free for other commands
// meanwhile. Every failure handled here leaves as a runtime_error with a readable text.
asio::awaitable<Json> rth_front_month(RthLiveState& st, std::string symbol_in, std::string exchange_in) {
  auto cleaned = clean_pair(symbol_in, exchange_in);
  if (auto* err = std::get_if<std::string>(&cleaned)) throw std::runtime_error(*err);
  auto [symbol, exchange] = std::get<0>(std::move(cleaned));
  std::optional<rprotocol::Handle> handle;
  {
    auto slot = co_await st.session.lock();
    if (!*slot || (*slot)->task.finished()) throw std::runtime_error("No running Rithmic session.");
    handle = (*slot)->shared->ticker_handle();
  }
  // A running session can still lack a handle: run_live publishes it only after an accepted login
  // and withdraws it while reconnecting.
  if (!handle) throw std::runtime_error("Rithmic is not logged in yet.");
  std::optional<rprotocol::Answer> a;
  try {
    a = co_await runtime::with_timeout(handle->front_month(symbol, exchange), st.timing.front_month);
  } catch (const Failure& f) {
    throw std::runtime_error(f.error().text);
  }
  if (!a) throw std::runtime_error("Rithmic did not answer the front-month check in time.");
  if (a->error) throw std::runtime_error(answer_error_text(*a));
  if (a->template_id != rprotocol::tid::kFrontMonthResponse)
    throw std::runtime_error("Rithmic answered the front-month check with an unexpected message.");
  Json out;
  // Where the answer leaves out symbol or exchange, the cleaned input is echoed. The two later
  // keys have no such fallback and are simply absent.
  out["symbol"] = a->symbol.value_or(symbol);
  out["exchange"] = a->exchange.value_or(exchange);
  if (a->trading_symbol)
    if (auto t = clean_text(*a->trading_symbol); !t.empty()) out["tradingSymbol"] = t;
  if (a->is_front_month) out["isFrontMonth"] = *a->is_front_month;
  co_return out;
}

// Uses the trimmed url, or the gateway when url is missing or blank.
asio::awaitable<Json> rth_list_systems(RthLiveState& st, std::optional<std::string> url, std::string gateway) {
  std::string address = url ? trim(*url) : std::string();
  if (address.empty()) address = std::move(gateway);
  if (address.compare(0, 6, "wss://") != 0 || address.size() < 6)
    throw std::runtime_error("The Rithmic gateway address must start with wss://.");
  // The configuration wants a whole login; none is ever sent.
  auto built = build_config({"-", "-", "Rithmic Test", address}, st.extra_ca_file);
  if (auto* err = std::get_if<std::string>(&built)) throw std::runtime_error(*err);
  auto config = std::get<rprotocol::Config>(std::move(built));
  // The same limit also guards the connect call from outside. Either one may run out first, so
  // both cases end in the same timed_out text.
  config.connect_timeout = st.timing.systems_connect;
  std::string timed_out = "Connecting to " + address + " timed out.";

  std::optional<std::unique_ptr<rprotocol::Connection>> conn;
  try {
    conn = co_await runtime::with_timeout(rprotocol::Connection::connect(config, rprotocol::Plant::Ticker),
                                          st.timing.systems_connect);
  } catch (const Failure& f) {
    throw std::runtime_error(f.error().kind == rprotocol::ErrorKind::RequestTimedOut ? timed_out : f.error().text);
  }
  if (!conn) throw std::runtime_error(timed_out);
  auto h = (*conn)->handle();
  std::optional<rprotocol::Answer> a;
  // A Failure is held back instead of thrown at once, so that the connection is aborted and
  // released before any outcome of the request is reported.
  std::optional<std::string> failed;
  try {
    a = co_await runtime::with_timeout(h.system_info(), st.timing.systems_answer);
  } catch (const Failure& f) {
    failed = f.error().text;
  }
  h.abort();
  conn->reset();
  if (failed) throw std::runtime_error(*failed);
  if (!a) throw std::runtime_error("Rithmic did not answer the system list in time.");
  if (a->error) throw std::runtime_error(answer_error_text(*a));
  if (a->template_id != rprotocol::tid::kSystemInfoResponse)
    throw std::runtime_error("Rithmic answered the system list with an unexpected message.");
  Json out;
  out["systems"] = a->system_names;
  Json flags = Json::array();
  for (bool b : a->has_aggregated_quotes) flags.push_back(b);
  out["aggregated"] = flags;
  co_return out;
}

}  // namespace rithmic_live
