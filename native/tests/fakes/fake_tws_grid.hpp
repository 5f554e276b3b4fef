#pragma once
// The market fake_tws shows a grid: for each listed root its contracts (contract details), one
// year of daily bars per dated contract (none below a floor month: error 200, as TWS answers a
// contract it has no definition for), and a continuous daily series offset in price from the
// dated ones, so that a back-adjusted join is visible. Prices follow a fixed function of the
// day, so every request and every run agrees.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_tws.hpp"

namespace fakes {

class GridMarket {
 public:
  /// `floor_month` YYYYMM: dated contracts before it have no definition. `now_s` 0 follows the
  /// wall clock. The roots in `canned` leave their contract details and continuous series to the
  /// fake's canned answers (which the depth probe reads).
  explicit GridMarket(std::string floor_month, std::int64_t now_s = 0, std::set<std::string> canned = {},
                      double continuous_ratio = 0.975);

  static const std::vector<std::string>& roots();
  /// The price around which the root's bars move; none for a root that is not listed.
  static std::optional<double> base_price(const std::string& root);
  /// The root's price increment (0.25 for a root that is not listed).
  static double tick_size(const std::string& root);
  /// The contract months of a root's cycle (1..12).
  static const std::vector<int>& cycle(const std::string& root);

  double daily_close(const std::string& root, std::int64_t day) const;
  /// Weekday daily bars (YYYYMMDD) of the contract `month` (YYYYMM) from `years` back to the
  /// request's end, within the contract's life and before today.
  std::vector<FakeBar> dated_daily(const std::string& root, const std::string& month, std::int64_t end_s,
                                   int years) const;
  std::vector<FakeBar> continuous_daily(const std::string& root, std::int64_t first_day, std::int64_t last_day) const;
  /// Contract month and local symbol of the root's contracts from the floor to a year ahead.
  std::vector<std::pair<std::string, std::string>> contracts(const std::string& root) const;

  /// Answers a daily history request (dated or continuous) or a contract-details request for a
  /// listed root; false leaves the message to the other answers.
  bool answer(FakeTws& tws, const Received& r) const;

  const std::string& floor_month() const { return floor_; }

 private:
  std::int64_t now() const;
  std::string floor_;
  std::int64_t now_s_;
  std::set<std::string> canned_;
  double ratio_;
};

/// "YYYYMM" of the month `months_back` months before the instant.
std::string month_before(std::int64_t now_s, int months_back);

}  // namespace fakes
