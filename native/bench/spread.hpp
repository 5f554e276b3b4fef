#pragma once
// The median and spread the native benchmarks print beside their budgets.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct Spread {
  double median, p10, p90;
};

inline Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * double(v.size() - 1))]; };
  return {at(0.5), at(0.1), at(0.9)};
}

}  // namespace bench
