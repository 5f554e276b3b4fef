// fake_tws: a TWS stand-in to point the app at by hand. It answers with a canned ES session:
// history for the days asked, a forming bar updated every second and a new minute every five
// seconds, trade ticks every few hundred milliseconds, and the canned answers of FakeTws: daily
// continuous-future history from the head timestamp on, the head timestamp and a few dated
// contracts (one expired, one listed twice). A minute-bar request is answered for the window
// that ends at its end date (now when it names none); --history-days N holds N days back from
// now, answering "HMDS query returned no data" beyond them, and --gap-day YYYYMMDD leaves that
// trading day out of the first minute-bar history. Every root of the grid market (ES, NQ, YM,
// RTY, CL, GC, SI, ZB, ZN) walks around its own price, and has its contract details, daily bars
// per dated contract down to the floor month (--floor YYYYMM, a year back by default; older
// months have no definition) and a continuous daily series offset from them.
//   fake_tws [--port 4002] [--head YYYYMMDD] [--history-days N] [--gap-day YYYYMMDD] [--floor YYYYMM]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "fake_tws.hpp"
#include "fake_tws_grid.hpp"

namespace {

std::atomic<bool> g_stop{false};
void on_signal(int) {
  g_stop = true;
}

struct Session {
  std::mutex mu;
  int history_days = 0;  // 0: no limit
  std::string gap_day;   // YYYYMMDD, left out of the first minute-bar history
  bool first_history = true;
  std::mt19937 rng{20261221};
  std::map<std::string, double> prices;                       // root -> its walk's price
  std::map<int, std::shared_ptr<std::atomic<bool>>> streams;  // request id -> running flag
  std::vector<std::thread> threads;                           // joined before the fake goes

  double& price_of(const std::string& root) {
    auto it = prices.find(root);
    if (it == prices.end()) it = prices.emplace(root, fakes::GridMarket::base_price(root).value_or(6000.0)).first;
    return it->second;
  }
  // One step of the root's walk on its own ticks: 0.75 points of ES per 6000 of price.
  double step(const std::string& root) {
    std::normal_distribution<double> d(0.0, 1.0);
    double& price = price_of(root);
    double tick = fakes::GridMarket::tick_size(root);
    price = std::max(tick, std::round((price + d(rng) * price * 0.000125) / tick) * tick);
    return price;
  }
};

std::int64_t now_s() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

fakes::FakeBar make_bar(Session& s, const std::string& root, std::int64_t t) {
  double o = s.price_of(root), c = s.step(root);
  double tick = fakes::GridMarket::tick_size(root);
  double h = std::max(o, c) + tick * (s.rng() % 4), l = std::min(o, c) - tick * (s.rng() % 4);
  return {std::to_string(t), o, h, l, c, double(50 + s.rng() % 900)};
}

std::string ymd(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

// "YYYYMMDD HH:MM:SS UTC" (or "YYYYMMDD-HH:MM:SS") as epoch seconds; none for anything else.
std::optional<std::int64_t> end_seconds(const std::string& text) {
  int y, mo, d, h, mi, se;
  if (std::sscanf(text.c_str(), "%4d%2d%2d%*[ -]%d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = se;
  return static_cast<std::int64_t>(timegm(&tm));
}

void stream_bars(fakes::FakeTws& tws, Session& s, std::string root, int req, std::int64_t minute,
                 std::shared_ptr<std::atomic<bool>> on) {
  fakes::FakeBar bar;
  {
    std::lock_guard lock(s.mu);
    bar = make_bar(s, root, minute);
  }
  for (int tick = 1; on->load() && !g_stop; ++tick) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::lock_guard lock(s.mu);
    if (tick % 5 == 0) {
      minute += 60;
      bar = make_bar(s, root, minute);
    } else {
      double c = s.step(root);
      bar.close = c;
      bar.high = std::max(bar.high, c);
      bar.low = std::min(bar.low, c);
      bar.volume += double(5 + s.rng() % 40);
    }
    tws.send_update(req, bar);
  }
}

void stream_ticks(fakes::FakeTws& tws, Session& s, std::string root, int req, std::shared_ptr<std::atomic<bool>> on) {
  while (on->load() && !g_stop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double p, size;
    {
      std::lock_guard lock(s.mu);
      p = s.step(root);
      size = double(1 + s.rng() % 12);
    }
    tws.send_tick_price(req, 4, p, size);
    tws.send_tick_size(req, 5, size);  // the echo TWS sends after a trade
  }
}

void answer(fakes::FakeTws& tws, Session& s, const fakes::Received& r) {
  const auto& f = r.fields;
  switch (r.msg_id()) {
    case 20: {  // historical data of dated contracts (a continuous future's is canned)
      int req = fakes::req_id_of(r);
      const std::string root = f.at(fakes::kHistSymbol);
      bool daily = f.at(fakes::kHistBarSize) == "1 day";
      int n = std::max(1, std::atoi(f.at(fakes::kHistDuration).c_str()));
      bool years = f.at(fakes::kHistDuration).find('Y') != std::string::npos;
      std::vector<fakes::FakeBar> bars;
      std::int64_t now = now_s(), minute = now - now % 60;
      {
        std::lock_guard lock(s.mu);
        if (daily) {
          int days = years ? n * 365 : n;
          for (int d = days; d >= 1; --d) {
            auto b = make_bar(s, root, 0);
            b.time = ymd(now - std::int64_t(d) * 86400);
            b.volume *= 1000;
            bars.push_back(b);
          }
        } else {
          int days = std::min(n, 30);
          std::int64_t end = minute;
          if (auto e = end_seconds(f.at(fakes::kHistEnd)); e && *e < minute) end = *e - *e % 60;
          std::int64_t oldest = s.history_days > 0 ? minute - std::int64_t(s.history_days) * 86400 : INT64_MIN;
          // The trading day rolls at 16:00 New York: 20:00 or 21:00 UTC by the season.
          auto on_gap = [&](std::int64_t t) {
            return !s.gap_day.empty() && (ymd(t + 4 * 3600) == s.gap_day || ymd(t + 3 * 3600) == s.gap_day);
          };
          bool first = s.first_history;
          s.first_history = false;
          std::size_t left_out = 0;
          for (std::int64_t t = std::max(end - std::int64_t(days) * 86400, oldest); t < end; t += 60)
            if (first && on_gap(t))
              ++left_out;
            else
              bars.push_back(make_bar(s, root, t));
          if (left_out) {
            std::printf("left gap-day %s out of the first history\n", s.gap_day.c_str());
            std::fflush(stdout);
          }
        }
      }
      if (bars.empty()) {
        tws.send_error(req, 162, "Historical Market Data Service error message:HMDS query returned no data");
        break;
      }
      tws.send_history(req, bars);
      if (f.size() > fakes::kHistKeepUp && f[fakes::kHistKeepUp] == "1") {
        auto on = std::make_shared<std::atomic<bool>>(true);
        std::lock_guard lock(s.mu);
        s.streams[req] = on;
        s.threads.emplace_back(stream_bars, std::ref(tws), std::ref(s), root, req, minute, on);
      }
      break;
    }
    case 1: {  // market data
      int req = fakes::req_id_of(r);
      auto on = std::make_shared<std::atomic<bool>>(true);
      std::lock_guard lock(s.mu);
      s.streams[req] = on;
      s.threads.emplace_back(stream_ticks, std::ref(tws), std::ref(s), f.size() > 4 ? f[4] : std::string("ES"), req,
                             on);
      break;
    }
    case 25:
    case 2: {  // cancels
      std::lock_guard lock(s.mu);
      auto it = s.streams.find(fakes::req_id_of(r));
      if (it != s.streams.end()) {
        *it->second = false;
        s.streams.erase(it);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int port = 4002;
  std::string head = "20150102";
  std::string floor = fakes::month_before(now_s(), 12);
  Session session;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--head") == 0 && i + 1 < argc) {
      head = argv[++i];
    } else if (std::strcmp(argv[i], "--history-days") == 0 && i + 1 < argc) {
      session.history_days = std::max(0, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--floor") == 0 && i + 1 < argc) {
      floor = argv[++i];
    } else if (std::strcmp(argv[i], "--gap-day") == 0 && i + 1 < argc) {
      session.gap_day = argv[++i];
      session.gap_day.erase(std::remove(session.gap_day.begin(), session.gap_day.end(), '-'), session.gap_day.end());
    } else {
      std::fprintf(stderr,
                   "usage: fake_tws [--port N] [--head YYYYMMDD] [--history-days N] [--gap-day YYYYMMDD] "
                   "[--floor YYYYMM]\n");
      return 2;
    }
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  try {
    fakes::FakeTws tws(static_cast<std::uint16_t>(port));
    tws.set_canned(true);
    tws.set_head_timestamp(head);
    tws.set_dated_contracts({{"202603", "ESH6"},
                             {"202606", "ESM6"},
                             {"201503", "ESH5"},
                             {"202609", "ESU6"},
                             {"202612", "ESZ6"},
                             {"202606", "ESM6"}});
    // ES keeps the canned continuous series and contract list the depth probe knows; its canned
    // closes (from 2046.25 in 2015, 1.25 a weekday) sit apart from the dated ES prices as well.
    tws.set_grid_market(std::make_shared<fakes::GridMarket>(floor, 0, std::set<std::string>{"ES"}));
    tws.on_message([&session](fakes::FakeTws& t, const fakes::Received& r) { answer(t, session, r); });
    std::printf("fake TWS listening on 127.0.0.1:%u (Ctrl-C ends it)\n", unsigned(tws.port()));
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(session.mu);
      threads.swap(session.threads);
    }
    for (auto& t : threads) t.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fake_tws: %s\n", e.what());
    return 1;
  }
  return 0;
}
