/*
 * Serves one-off requests for past bars and keeps no state between calls. The two dated commands
 * pass through dated_request for their checks and bars_within for a timed fetch, and differ in bar
 * size and span. The continuous command asks for the head timestamp first, to choose how many
 * years to request. A missing connection, a bad month or end date, or a timeout on the bars
 * themselves is thrown to the caller.
 */
#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <stdexcept>

#include "chart_feed/commands.hpp"
#include "chart_feed/contract.hpp"

namespace chart_feed {

namespace asio = boost::asio;

namespace {

using Convert = std::optional<ChartBar> (*)(const tws::Bar&, std::uint64_t*);

// Implausible bars are left out (a list reply has no place to count them; a feed's reply does).
Json convert_bars(const std::vector<tws::Bar>& bars, Convert convert) {
  std::vector<ChartBar> out;
  out.reserve(bars.size());
  for (const auto& b : bars)
    if (auto cb = convert(b, nullptr)) out.push_back(*cb);
  return to_json(out);
}

// A dated request waits as long as the connector's history limit: silence, or a frame that
// never completes, ends it rather than leaving the call pending on a live connection.
asio::awaitable<std::vector<tws::Bar>> bars_within(ChartFeedState& st, const ClientPtr& client,
                                                   const tws::HistoryRequest& req) {
  // An empty result means the limit ran out and becomes an exception here; errors thrown by the
  // client pass through unchanged.
  auto got = co_await with_timeout(client->historical_bars(req), st.timing.history);
  if (!got) throw std::runtime_error(std::string(kHistoryTimedOut));
  co_return std::move(*got);
}

// Holds only values that passed the checks, with the end already in seconds, as the history
// request takes it.
struct Dated {
  ClientPtr client;
  tws::Contract contract;
  std::int64_t end_seconds;
};

// The checks both dated commands make, in their order: connection, month, end date.
asio::awaitable<Dated> dated_request(ChartFeedState& st, const std::string& symbol, const std::string& exchange,
                                     const std::string& contract_month, std::int64_t end_ms) {
  ClientPtr client = co_await take_client(st);
  if (!client) throw std::runtime_error(std::string(kNotConnected));
  auto parsed = parse_contract_month(trim(contract_month));
  if (auto* why = std::get_if<std::string>(&parsed)) throw std::runtime_error(*why);
  auto month = std::get<ContractMonth>(parsed);
  // Division drops the milliseconds, so 1999 ms becomes 1 s. The range is tested in seconds, but
  // the message quotes the caller's milliseconds.
  std::int64_t secs = end_ms / 1000;
  if (secs < kMinSeconds || secs > kMaxSeconds)
    throw std::runtime_error("Bad end date (" + std::to_string(end_ms) + " ms): timestamp was not in range");
  co_return Dated{client, build_contract(clean_upper(symbol), clean_upper(exchange), month.year, month.month), secs};
}

}  // namespace

asio::awaitable<Json> ib_bars_range(ChartFeedState& st, std::string symbol, std::string exchange,
                                    std::string contract_month, std::int64_t days, std::int64_t end_ms) {
  Dated d = co_await dated_request(st, symbol, exchange, contract_month, end_ms);
  tws::HistoryRequest req;
  req.contract = d.contract;
  req.end = d.end_seconds;
  // Zero becomes 1 here, whereas ib_bars reads it as 5 days.
  req.duration = std::to_string(std::clamp<std::int64_t>(days, 1, 30)) + " D";
  req.bar_size = "1 min";
  co_return convert_bars(co_await bars_within(st, d.client, req), to_chart_bar);
}

asio::awaitable<Json> ib_bars_daily(ChartFeedState& st, std::string symbol, std::string exchange,
                                    std::string contract_month, std::int32_t years, std::int64_t end_ms) {
  Dated d = co_await dated_request(st, symbol, exchange, contract_month, end_ms);
  tws::HistoryRequest req;
  req.contract = d.contract;
  req.end = d.end_seconds;
  // Limited to 1 to 5 years, so a request for 8 asks for 5.
  req.duration = std::to_string(std::clamp<std::int32_t>(years, 1, 5)) + " Y";
  req.bar_size = "1 day";
  co_return convert_bars(co_await bars_within(st, d.client, req), to_chart_bar_daily);
}

asio::awaitable<Json> ib_bars_contfut(ChartFeedState& st, std::string symbol, std::string exchange) {
  ClientPtr client = co_await take_client(st);
  if (!client) throw std::runtime_error(std::string(kNotConnected));
  tws::Contract contract = build_continuous(clean_upper(symbol), clean_upper(exchange));

  // The span used when the head request fails or times out.
  std::int64_t years = 5;
  std::optional<std::int64_t> head;
  try {
    head = co_await with_timeout(client->head_timestamp(contract, "TRADES", false), st.timing.contfut);
  } catch (const std::exception&) {
    // a failed head request only changes the span asked for
  }
  if (head) {
    std::int64_t span = st.wall_ms() / 1000 - *head;
    std::int64_t q = span / 31536000;
    // Whole 365-day years plus one for the year under way, at most 10: a head 3.5 years back gives
    // q = 3 and asks for 4, one 20 years back asks for 10. A negative q, from a head over a year
    // ahead, asks for 1.
    years = q < 0 ? 1 : std::min<std::int64_t>(q, 9) + 1;
  }

  tws::HistoryRequest req;
  req.contract = contract;
  req.duration = std::to_string(years) + " Y";
  req.bar_size = "1 day";
  // The limit starts afresh for this request, so the command can take about twice timing.contfut
  // in all. Unlike the head request, a timeout here is an error, since there would be no bars to
  // return.
  auto got = co_await with_timeout(client->historical_bars(req), st.timing.contfut);
  if (!got) throw std::runtime_error("IB continuous history timed out.");
  co_return convert_bars(*got, to_chart_bar_daily);
}

}  // namespace chart_feed
