#pragma once
// Zone abbreviations that TWS and IB Gateway write in their time texts for gateways running in
// Australia, New Zealand, Japan, Korea and Hong Kong, taught to the TWS client at start-up.
#include <array>
#include <string_view>
#include <utility>

namespace chart_feed {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kIbGatewayAliases{{
    {"AEST", "Australia/Brisbane"},
    {"AEDT", "Australia/Sydney"},
    {"ACST", "Australia/Darwin"},
    {"ACDT", "Australia/Adelaide"},
    {"AWST", "Australia/Perth"},
    {"NZST", "Pacific/Auckland"},
    {"NZDT", "Pacific/Auckland"},
    {"JST", "Asia/Tokyo"},
    {"KST", "Asia/Seoul"},
    {"HKT", "Asia/Hong_Kong"},
}};

/// Registers every row of kIbGatewayAliases, in order. Call once at start-up.
void register_ib_gateway_aliases();

}  // namespace chart_feed
