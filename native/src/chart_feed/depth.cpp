/*
 * Asks the shared client three questions in turn about one futures root: when trading in its
 * continuous contract began, which daily bars reach back that far, and which dated contracts are
 * known. The first answer sets the span that the second asks for. Each step has its own try block
 * and its own wait of the same length, so one that fails or times out leaves its text in the
 * report and the next still runs. A missing connection is thrown before any of them.
 */
#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "chart_feed/contract.hpp"
#include "chart_feed/diagnostics.hpp"

namespace chart_feed {

namespace asio = boost::asio;

Json to_json(const DepthProbe& p) {
  Json j = Json::object();
  j["contfutHead"] = p.contfut_head;
  j["contfutYearsAsked"] = p.contfut_years_asked;
  j["contfutBars"] = p.contfut_bars;
  j["contfutFirst"] = p.contfut_first;
  j["contfutLast"] = p.contfut_last;
  j["contfutError"] = p.contfut_error;
  j["datedKnown"] = p.dated_known;
  j["datedError"] = p.dated_error;
  return j;
}

std::string price_text(double v) {
  // Fixed notation at the shortest precision that round-trips; 1e308 needs 309 digits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  // The buffer also fits the smallest double, 5e-324, which takes 326 characters in fixed
  // notation, so finite values do not need this fallback.
  if (ec != std::errc()) return std::to_string(v);
  return std::string(buf, end);
}

std::int32_t probe_years(std::int64_t now_s, std::int64_t head_s) {
  // Counts whole years of 365 days and adds one for the year under way: a head 10.5 years back
  // gives q = 10 and asks for 11. The cap of 29 applies before the cast, and a head more than a
  // year ahead of now gives 1.
  std::int64_t q = (now_s - head_s) / 31536000;
  return q < 0 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(q, 29) + 1);
}

namespace {

std::string bar_line(const ChartBar& b) {
  return day_of_ms(b.time) + " close " + price_text(b.close);
}

}  // namespace

asio::awaitable<Json> ib_depth_probe(ChartFeedState& st, std::string symbol, std::string exchange) {
  ClientPtr client = co_await take_client(st);
  if (!client) throw std::runtime_error(std::string(kNotConnected));
  const auto limit = st.timing.depth_step;
  DepthProbe p;
  // Stays at ten when the head request fails or times out.
  std::int32_t years = 10;
  std::string sym = clean_upper(symbol), exch = clean_upper(exchange);
  tws::Contract contfut = build_continuous(sym, exch);

  try {
    auto head = co_await with_timeout(client->head_timestamp(contfut, "TRADES", false), limit);
    if (head) {
      p.contfut_head = day_of_ms(*head * 1000);
      years = probe_years(st.wall_ms() / 1000, *head);
    } else {
      p.contfut_head = "error: timed out";
    }
  } catch (const std::exception& e) {
    p.contfut_head = std::string("error: ") + e.what();
  }
  p.contfut_years_asked = years;

  try {
    tws::HistoryRequest req;
    req.contract = contfut;
    req.duration = std::to_string(years) + " Y";
    req.bar_size = "1 day";
    auto got = co_await with_timeout(client->historical_bars(req), limit);
    if (got) {
      std::vector<ChartBar> bars;
      bars.reserve(got->size());
      for (const auto& b : *got)
        if (auto cb = to_chart_bar_daily(b)) bars.push_back(*cb);
      // Counts converted bars only, so it can be lower than the number IB sent.
      p.contfut_bars = bars.size();
      if (!bars.empty()) {
        p.contfut_first = bar_line(bars.front());
        p.contfut_last = bar_line(bars.back());
      }
    } else {
      p.contfut_error = "timed out";
    }
  } catch (const std::exception& e) {
    p.contfut_error = e.what();
  }

  try {
    // Every dated future of the root, expired ones included: no month, expired allowed.
    tws::Contract dated = build_contract(sym, exch, 2000, 1);
    // The year 2000 and month 1 above only fill build_contract's parameters; left in, they would
    // narrow the lookup to one month.
    dated.last_trade_date_or_contract_month.clear();
    dated.include_expired = true;
    auto got = co_await with_timeout(client->contract_details(dated), limit);
    if (got) {
      std::vector<std::string> known;
      known.reserve(got->size());
      for (const auto& d : *got) known.push_back(d.contract_month + " " + d.contract.local_symbol);
      std::sort(known.begin(), known.end());
      // unique drops only neighbours that are equal, so the sort has to come first.
      known.erase(std::unique(known.begin(), known.end()), known.end());
      p.dated_known = std::move(known);
    } else {
      p.dated_error = "timed out";
    }
  } catch (const std::exception& e) {
    p.dated_error = e.what();
  }
  co_return to_json(p);
}

asio::awaitable<Json> cmd_ib_depth_probe(webview::AppHandle& app, Json a, std::string) {
  co_return co_await ib_depth_probe(app.state<ChartFeedState>(), a.at("symbol").get<std::string>(),
                                    a.at("exchange").get<std::string>());
}

}  // namespace chart_feed
