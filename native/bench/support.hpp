#pragma once
// What the native benchmarks share: the median and spread of repeated runs, and the script text
// the web view evaluates for an event (the last native step of anything sent to the page).
#include <algorithm>
#include <string>
#include <vector>

#include "webview/json.hpp"

namespace bench {

struct Spread {
  double median, p10, p90;
};

inline Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[static_cast<std::size_t>(q * double(v.size() - 1))]; };
  return {at(0.5), at(0.1), at(0.9)};
}

inline std::string event_script(const std::string& event, const webview::Json& payload) {
  return "window.__bxDispatch&&window.__bxDispatch(" + webview::Json(event).dump() + "," + payload.dump() + ")";
}

}  // namespace bench
