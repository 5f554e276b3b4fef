// History download benchmarks, each printed beside its budget:
//  - IQFeed: 30 days of one-minute bars (~40,000 lines) from the fake IQConnect to the reply text
//    (<= 60 ms median), and the line reader alone (>= 2 M lines/s);
//  - Databento: a 20 MB CSV body from the HTTPS fake to the reply text (<= 150 ms median), and
//    the UTF-8 check and repair alone (>= 1 GB/s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "databento/fetch.hpp"
#include "fake_databento_hist.hpp"
#include "fake_iqconnect.hpp"
#include "iqfeed/iqfeed.hpp"
#include "shell/history_commands.hpp"
#include "spread.hpp"
#include "test_ca.hpp"
#include "webview/json.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

using bench::Spread;
using bench::spread;

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Repeats the canned block until there are at least 40,000 lines, then cuts the surplus, so the
// rates below rest on an exact count. The block must not be empty, or the loop would not end.
std::vector<std::string> thirty_days() {
  // 30 sessions of 23 hours: the canned regular hours repeated to the same line count.
  std::vector<std::string> lines = fakes::canned_iqfeed_lines(60, 30, 1767000000);
  std::vector<std::string> out;
  while (out.size() < 40000) out.insert(out.end(), lines.begin(), lines.end());
  out.resize(40000);
  return out;
}

// Times the whole command, from the request arguments to the finished reply text, against a local
// fake. The port goes through the environment, so it has to be set before the command runs. All 15
// runs count; none is dropped as warm-up.
Spread iqfeed_reply(const std::vector<std::string>& lines) {
  fakes::FakeIqConnect fake;
  fake.set_lines(lines);
  ::setenv("BX_TEST_IQFEED_PORT", std::to_string(fake.port()).c_str(), 1);
  webview::Json args = {{"req", {{"symbol", "@ES#"}, {"intervalSeconds", 60}, {"days", 30}}}};
  std::vector<double> ms;
  for (int i = 0; i < 15; ++i) {
    auto t0 = clock_type::now();
    std::string reply = webview::to_reply_text(shell::cmd_iqfeed_history(args));
    ms.push_back(ms_since(t0));
    // A rough check that the bars arrived: 40,000 lines at 50 bytes each make 2,000,000 bytes. A
    // shorter reply is reported on stderr, but its time stays among the samples.
    if (reply.size() < 40000 * 50) std::fprintf(stderr, "short reply (%zu bytes)\n", reply.size());
  }
  return spread(ms);
}

Spread iqfeed_parse(const std::vector<std::string>& lines) {
  std::vector<double> rate;
  for (int r = 0; r < 15; ++r) {
    // Made anew for each run and before the timer starts, so no run gains from what an earlier one
    // left in the clock.
    iqfeed::EasternClock clock;
    iqfeed::RawBar bar;
    std::string error;
    std::size_t bars = 0;
    auto t0 = clock_type::now();
    // The comparison adds 1 for a line read as a bar and 0 for another kind, which gives the count
    // checked after the timing.
    for (const auto& l : lines) bars += iqfeed::read_line(l, clock, bar, error) == iqfeed::LineKind::Bar;
    double s = ms_since(t0) / 1000;
    if (bars != lines.size()) std::fprintf(stderr, "lines not read as bars\n");
    // In millions of lines per second: 40,000 lines in 10 ms give 4.
    rate.push_back(double(lines.size()) / s / 1e6);
  }
  return spread(rate);
}

Spread databento_reply() {
  fakes::FakeDatabentoHist fake("db-bench");
  fake.set_large_csv(20u << 20);
  // The process id in the name keeps two benchmarks running at once from writing the same
  // certificate file.
  std::string ca = (std::filesystem::temp_directory_path() / ("bx-bench-ca-" + std::to_string(::getpid()))).string();
  fakes::write_text_file(ca, fake.ca_pem());
  // The config points to the certificate file by path, so the file is removed after the last
  // fetch.
  databento::FetchConfig config{fake.origin(), ca};
  std::vector<double> ms;
  for (int i = 0; i < 12; ++i) {
    auto t0 = clock_type::now();
    auto res =
        databento::fetch_blocking({"POST", "timeseries.get_range", {{"schema", "ohlcv-1m"}}, "db-bench"}, config);
    webview::Json reply = webview::Json::object();
    reply["status"] = res.status;
    // Moved, because copying a body of 20 MB here would be counted in the measured time.
    reply["body"] = std::move(res.body);
    std::string text = webview::to_reply_text(reply);
    // The time is taken before the size check and any printing, so neither is measured.
    double t = ms_since(t0);
    if (i > 1) ms.push_back(t);  // the first two warm the connection and the fake's body
    if (text.size() < (20u << 20)) std::fprintf(stderr, "short body (%zu bytes)\n", text.size());
  }
  std::filesystem::remove(ca);
  return spread(ms);
}

Spread utf8_rate() {
  std::string body(20u << 20, 'x');
  // Puts a separator at every 61st byte: a newline where i also divides by 7 (0, 427, 854) and a
  // comma elsewhere. The body is plain ASCII and so valid UTF-8, which the repair should return at
  // the same length.
  for (std::size_t i = 0; i < body.size(); i += 61) body[i] = i % 7 ? ',' : '\n';
  std::vector<double> rate;
  for (int r = 0; r < 15; ++r) {
    std::string copy = body;  // the reply takes the body over; the copy is not timed
    auto t0 = clock_type::now();
    std::string out = databento::repair_utf8(std::move(copy));
    double s = ms_since(t0) / 1000;
    if (out.size() != body.size()) std::fprintf(stderr, "repair changed a valid body\n");
    // In units of 10^9 bytes: 20,971,520 bytes in 10 ms are about 2.1 GB/s.
    rate.push_back(double(body.size()) / s / 1e9);
  }
  return spread(rate);
}

}  // namespace

int main() {
  // Built once and shared, so the reply and the line reader are measured on the same input.
  auto lines = thirty_days();
  Spread r = iqfeed_reply(lines);
  std::printf("iqfeed 40,000 lines, fake -> reply: median %.1f ms (p10 %.1f, p90 %.1f)   budget <= 60 ms  %s\n",
              r.median, r.p10, r.p90, r.median <= 60 ? "ok" : "OVER BUDGET");
  Spread p = iqfeed_parse(lines);
  std::printf("iqfeed line reader: median %.2f M lines/s (p10 %.2f, p90 %.2f)   budget >= 2 M/s  %s\n", p.median, p.p10,
              p.p90, p.median >= 2 ? "ok" : "OVER BUDGET");
  Spread d = databento_reply();
  std::printf("databento 20 MB CSV, HTTPS fake -> reply: median %.1f ms (p10 %.1f, p90 %.1f)   budget <= 150 ms  %s\n",
              d.median, d.p10, d.p90, d.median <= 150 ? "ok" : "OVER BUDGET");
  Spread u = utf8_rate();
  std::printf("databento UTF-8 check and repair: median %.2f GB/s (p10 %.2f, p90 %.2f)   budget >= 1 GB/s  %s\n",
              u.median, u.p10, u.p90, u.median >= 1 ? "ok" : "OVER BUDGET");
  // The exit status is 0 when all four medians keep their budgets, so a script can tell a pass
  // from a miss without reading the text.
  return r.median <= 60 && p.median >= 2 && d.median <= 150 && u.median >= 1 ? 0 : 1;
}
