#pragma once
// Small helpers shared by the Interactive Brokers commands: the page's contract-month text, the
// futures contract handed to the TWS client, feed keys, and wall-clock milliseconds.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tws/types.hpp"

namespace chart_feed {

struct ContractMonth {
  std::uint16_t year;
  std::uint8_t month;
  bool operator==(const ContractMonth&) const = default;
};

/// YYYYMM (white space around it allowed) to a year and month, or the failure text.
std::variant<ContractMonth, std::string> parse_contract_month(std::string_view text);

tws::Contract build_contract(const std::string& symbol, const std::string& exchange, std::uint16_t year,
                             std::uint8_t month);
/// The continuous future of a root (security type CONTFUT, no month).
tws::Contract build_continuous(const std::string& symbol, const std::string& exchange);

/// Milliseconds since the epoch of the wall clock; a clock before 1970 gives 0.
std::int64_t now_ms();
std::int64_t ms_since_epoch(std::chrono::system_clock::time_point t);

/// The UTC date YYYY-MM-DD of an instant; empty outside the years -9999 to 9999.
std::string day_of_ms(std::int64_t ms);

/// Trims Unicode white space at both ends.
std::string trim(std::string_view text);
/// Trims and upper-cases (Unicode).
std::string clean_upper(std::string_view text);
/// The feed key "{SYMBOL}:{month}" of a symbol and contract-month text.
std::string feed_key(std::string_view symbol, std::string_view contract_month);

inline constexpr std::int64_t kMinSeconds = -377705116800;
inline constexpr std::int64_t kMaxSeconds = 253402300799;

}  // namespace chart_feed
