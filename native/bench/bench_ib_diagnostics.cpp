// IB diagnostics benchmarks, each printed beside its budget:
//  - contract-details records through the framing and the decoder (>= 500,000 records/s);
//  - the connection doctor over four ports (one live fake TWS answering a day of one-minute
//    bars, three closed) with the bar check, over real loopback connections (<= 30 ms median).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "async_test.hpp"
#include "chart_feed/diagnostics.hpp"
#include "fake_tws.hpp"
#include "spread.hpp"
#include "tws/messages.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

using bench::Spread;
using bench::spread;

// One contract-details record as a server of version 151 writes it.
std::string details_frame(int i) {
  char month[8], local[8];
  std::snprintf(month, sizeof month, "%04d%02d", 2000 + i % 30, 3 * (i % 4) + 3);
  std::snprintf(local, sizeof local, "ES%c%d", "HMUZ"[i % 4], i % 10);
  tws::Writer w;
  w.add(10).add(8).add(9).add("ES").add("FUT").add(std::string(month) + "19").add(0.0).add("").add("CME").add("USD");
  w.add(local).add("ES").add("ES").add(495512563LL + i).add(0.25).add(1).add("50").add("ACTIVETIM,LMT,MKT").add("CME");
  w.add(1).add(11004968).add("E-mini S&P 500").add("").add(month).add("").add("").add("").add("US/Central");
  w.add("").add("").add("").add("").add(0).add(0).add("ES").add("IND").add("67").add(std::string(month) + "19");
  return w.finish();
}

Spread details_rate() {
  constexpr int kFrames = 20000;
  std::string stream;
  for (int i = 0; i < kFrames; ++i) stream += details_frame(i);
  std::vector<double> rates;
  for (int run = 0; run < 25; ++run) {
    auto t0 = clock_type::now();
    std::string_view buf(stream);
    std::size_t n = 0;
    while (auto f = tws::next_frame(buf)) {
      tws::Decoded d = tws::decode(*f, 151);
      n += std::get<tws::DetailsItem>(*d.item).details.contract.local_symbol.size();
    }
    if (n == 0) std::abort();
    double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    rates.push_back(kFrames / secs / 1e3);
  }
  return spread(rates);
}

Spread doctor_ms(bool& ok) {
  testing_support::Pool pool(2);
  fakes::FakeTws fake;
  fake.on_message([](fakes::FakeTws& t, const fakes::Received& r) {
    if (r.msg_id() != 20) return;
    std::vector<fakes::FakeBar> bars;
    for (std::int64_t m = 0; m < 1440; ++m)
      bars.push_back({std::to_string(1766000000 + 60 * m), 6000, 6001, 5999, 6000.5, 100});
    t.send_history(fakes::req_id_of(r), bars);
  });
  // The "auto" endpoint's four candidates, the live one first as on a machine running Gateway.
  chart_feed::DoctorArgs args{
      "127.0.0.1", {fake.port(), fakes::closed_port(), fakes::closed_port(), fakes::closed_port()}, 901, "ES", "CME",
      "202703"};
  chart_feed::DoctorEnv env{chart_feed::Timing{}, chart_feed::system_resolver(), {}};
  std::vector<double> ms;
  ok = true;
  for (int run = 0; run < 45; ++run) {
    auto t0 = clock_type::now();
    auto r = pool.run(chart_feed::doctor_check(env, args));
    double took = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    ok = ok && r.bar_check && r.bar_check->ok && r.ports[1].tcp == "refused";
    if (run >= 5) ms.push_back(took);
  }
  return spread(ms);
}

}  // namespace

int main() {
  Spread d = details_rate();
  std::printf(
      "tws decode, contract-details records: median %.0f k rec/s (p10 %.0f, p90 %.0f)   budget >= 500 k/s  %s\n",
      d.median, d.p10, d.p90, d.median >= 500 ? "ok" : "OVER BUDGET");
  bool answered = false;
  Spread c = doctor_ms(answered);
  std::printf(
      "ib doctor, 4 ports (1 live, 3 closed) + bar check: median %.2f ms (p10 %.2f, p90 %.2f)   budget <= 30 ms  "
      "%s\n",
      c.median, c.p10, c.p90,
      !answered        ? "WRONG ANSWER"
      : c.median <= 30 ? "ok"
                       : "OVER BUDGET");
  return d.median >= 500 && c.median <= 30 && answered ? 0 : 1;
}
