#pragma once
// What the native benchmarks share: the median and spread of repeated runs, and the script text
// the web view evaluates for an event (the last native step of anything sent to the page).
#include <string>
#include <vector>

#include "spread.hpp"
#include "webview/json.hpp"

namespace bench {

inline std::string event_script(const std::string& event, const webview::Json& payload) {
  return "window.__bxDispatch&&window.__bxDispatch(" + webview::Json(event).dump() + "," + payload.dump() + ")";
}

}  // namespace bench
