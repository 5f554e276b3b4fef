/*
 * Serves a synthetic futures market from one table of roots, computing its bars from the day
 * number instead of storing them. GridMarket::answer is the way in: it claims a contract-details
 * or daily-history request by sending the reply through the given FakeTws and returning true.
 * Dated and continuous bars both come from daily_close, the continuous ones scaled by a ratio.
 * Days are counted from 1970-01-01 UTC and turn into text when a bar is built.
 */
#include "fake_tws_grid.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace fakes {

namespace {

struct RootRow {
  double base;
  double tick;
  std::vector<int> months;
};

// Built on the first call and kept until the program ends, so references into it stay valid. The
// map sorts by name, so roots() starts with CL, not ES.
const std::map<std::string, RootRow>& rows() {
  static const std::map<std::string, RootRow> r{
      {"ES", {6000, 0.25, {3, 6, 9, 12}}},
      {"NQ", {21000, 0.25, {3, 6, 9, 12}}},
      {"YM", {44000, 1, {3, 6, 9, 12}}},
      {"RTY", {2300, 0.1, {3, 6, 9, 12}}},
      {"CL", {70, 0.01, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
      {"GC", {2400, 0.1, {2, 4, 6, 8, 12}}},
      {"SI", {30, 0.005, {3, 5, 7, 9, 12}}},
      {"ZB", {115, 0.03125, {3, 6, 9, 12}}},
      {"ZN", {110, 0.015625, {3, 6, 9, 12}}},
  };
  return r;
}

const char* const kCodes = "FGHJKMNQUVXZ";

std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The year is counted from March so that a leap day falls at its end. For 1970-01-01 y becomes
  // 1969, era 4, yoe 369 and doy 306, and the sum comes to 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400, yoe = y - era * 400;
  std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

std::string ymd(std::int64_t day) {
  std::time_t t = static_cast<std::time_t>(day * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

bool weekday(std::int64_t day) {
  // Day 0 was a Thursday, hence the 4, which makes Sunday 0 and Saturday 6: day 3 gives (3 + 7 +
  // 4) % 7 = 0. The 7 keeps days before 1970 from giving a negative remainder.
  std::int64_t w = ((day % 7) + 7 + 4) % 7;
  return w != 0 && w != 6;
}

double on_tick(double v, double tick) {
  return std::round(v / tick) * tick;
}

// "YYYYMMDD HH:MM:SS UTC" (or with a dash) as epoch seconds.
std::optional<std::int64_t> end_of(const std::string& text) {
  int y, mo, d, h, mi, se;
  if (std::sscanf(text.c_str(), "%4d%2d%2d%*[ -]%d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6) return std::nullopt;
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
}

}  // namespace

std::string month_before(std::int64_t now_s, int months_back) {
  std::time_t t = static_cast<std::time_t>(now_s);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // Counting in months lets the division carry across years: January 2026 less 1 is 24311, which
  // splits into 2025 and 11 and prints as 202512. A negative months_back moves forward.
  int index = (tm.tm_year + 1900) * 12 + tm.tm_mon - months_back;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", index / 12, index % 12 + 1);
  return buf;
}

GridMarket::GridMarket(std::string floor_month, std::int64_t now_s, std::set<std::string> canned,
                       double continuous_ratio)
    : floor_(std::move(floor_month)), now_s_(now_s), canned_(std::move(canned)), ratio_(continuous_ratio) {}

const std::vector<std::string>& GridMarket::roots() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (const auto& [root, row] : rows()) out.push_back(root);
    return out;
  }();
  return list;
}

double GridMarket::tick_size(const std::string& root) {
  auto it = rows().find(root);
  return it == rows().end() ? 0.25 : it->second.tick;
}

std::optional<double> GridMarket::base_price(const std::string& root) {
  auto it = rows().find(root);
  if (it == rows().end()) return std::nullopt;
  return it->second.base;
}

const std::vector<int>& GridMarket::cycle(const std::string& root) {
  static const std::vector<int> none;
  auto it = rows().find(root);
  return it == rows().end() ? none : it->second.months;
}

std::int64_t GridMarket::now() const {
  return now_s_ ? now_s_
                : std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                      .count();
}

double GridMarket::daily_close(const std::string& root, std::int64_t day) const {
  double base = base_price(root).value_or(100);
  double d = static_cast<double>(day);
  // The two waves together move the price at most 5.5% from its base, so ES stays between 5670 and
  // 6330. The contract month plays no part: the dated contracts of a root share their closes.
  return on_tick(base * (1 + 0.04 * std::sin(d / 37.0) + 0.015 * std::sin(d / 6.1)), tick_size(root));
}

std::vector<FakeBar> GridMarket::dated_daily(const std::string& root, const std::string& month, std::int64_t end_s,
                                             int years) const {
  std::vector<FakeBar> out;
  if (month.size() != 6) return out;
  std::int64_t y = std::atoll(month.substr(0, 4).c_str()), m = std::atoll(month.substr(4, 2).c_str());
  // A contract trades from about fifteen months before its month to the 20th of it.
  std::int64_t expiry = days_from_civil(y, m, 20);
  std::int64_t listed = expiry - 15 * 31;
  std::int64_t today = now() / 86400;
  std::int64_t last = std::min({end_s / 86400, today - 1, expiry});
  // The window is cut to the contract's life. When first lands after last, as for a contract that
  // expired before the window, the loop does not run and the result is empty.
  std::int64_t first = std::max(end_s / 86400 - std::int64_t(std::max(1, years)) * 365, listed);
  for (std::int64_t day = first; day <= last; ++day) {
    if (!weekday(day)) continue;
    // The open is the close computed for the calendar day before, so Monday opens at Sunday's
    // value, which has no bar of its own. Both already lie on ticks, so rounding cannot pull the
    // high below them or the low above them.
    double t = tick_size(root), c = daily_close(root, day), o = daily_close(root, day - 1);
    out.push_back({ymd(day), o, on_tick(std::max(o, c) * 1.002, t), on_tick(std::min(o, c) * 0.998, t), c, 250000});
  }
  return out;
}

std::vector<FakeBar> GridMarket::continuous_daily(const std::string& root, std::int64_t first_day,
                                                  std::int64_t last_day) const {
  std::vector<FakeBar> out;
  for (std::int64_t day = first_day; day <= last_day; ++day) {
    if (!weekday(day)) continue;
    double t = tick_size(root);
    // Scaling can leave the tick grid, so the result is rounded again: at a ratio of 0.975 an ES
    // close of 6000.25 gives 5850.24375, which becomes 5850.25.
    double c = on_tick(daily_close(root, day) * ratio_, t), o = on_tick(daily_close(root, day - 1) * ratio_, t);
    out.push_back({ymd(day), o, on_tick(std::max(o, c) * 1.002, t), on_tick(std::min(o, c) * 0.998, t), c, 300000});
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> GridMarket::contracts(const std::string& root) const {
  std::vector<std::pair<std::string, std::string>> out;
  std::string last = month_before(now(), -12);
  for (int year = std::atoi(floor_.substr(0, 4).c_str()); year <= std::atoi(last.substr(0, 4).c_str()); ++year)
    for (int m : cycle(root)) {
      char month[16];
      std::snprintf(month, sizeof month, "%04d%02d", year, m);
      // The loop walks whole years and this trims both ends, limits included. Zero-padded YYYYMM
      // strings compare in date order.
      if (month < floor_ || month > last) continue;
      out.push_back({month, root + kCodes[m - 1] + std::to_string(year % 10)});
    }
  return out;
}

bool GridMarket::answer(FakeTws& tws, const Received& r) const {
  const auto& f = r.fields;
  if (r.msg_id() == 9) {
    if (f.size() < 5 || !base_price(f[4]) || canned_.count(f[4])) return false;
    int req = req_id_of(r);
    for (const auto& [month, local] : contracts(f[4])) tws.send_contract_details(req, f[4], month, local);
    tws.send_contract_details_end(req);
    return true;
  }
  if (r.msg_id() != 20 || f.size() <= kHistDuration || f[kHistBarSize] != "1 day") return false;
  const std::string& root = f[kHistSymbol];
  if (!base_price(root)) return false;
  int req = req_id_of(r);
  int years = std::max(1, std::atoi(f[kHistDuration].c_str()));
  // A duration in another unit, such as "30 D", counts as one year, not as 30.
  if (f[kHistDuration].find('Y') == std::string::npos) years = 1;
  std::int64_t today = now() / 86400;
  if (f[kHistSecType] == "CONTFUT") {
    // A canned root declines its continuous series here, but its dated contracts are still
    // answered below.
    if (canned_.count(root)) return false;
    tws.send_history(req, continuous_daily(root, today - std::int64_t(years) * 365, today - 1));
    return true;
  }
  const std::string& month = f[kHistMonth];
  // An empty month sorts below any non-empty floor, so it gets this error too.
  if (month.substr(0, 6) < floor_) {
    tws.send_error(req, 200, "No security definition has been found for the request");
    return true;
  }
  std::int64_t end = end_of(f[kHistEnd]).value_or(now());
  auto bars = dated_daily(root, month.substr(0, 6), end, years);
  if (bars.empty())
    tws.send_error(req, 162, "Historical Market Data Service error message:HMDS query returned no data");
  else
    tws.send_history(req, bars);
  return true;
}

}  // namespace fakes
