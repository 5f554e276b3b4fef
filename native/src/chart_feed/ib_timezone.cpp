/*
 * Hands a fixed table of zone aliases, row by row, to the TWS client.
 */
#include "chart_feed/ib_timezone.hpp"

#include "tws/timezone.hpp"

namespace chart_feed {

void register_ib_gateway_aliases() {
  for (const auto& [abbreviation, zone] : kIbGatewayAliases) tws::register_time_zone_alias(abbreviation, zone);
}

}  // namespace chart_feed
