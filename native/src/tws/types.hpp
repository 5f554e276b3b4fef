#pragma once
// The records this client hands over: contracts, bars, ticks, contract details, and the items a
// request's inbox receives.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tws {

/// The failure of a connection or a request; what() is the text shown to the user.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text, int code = -1) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct Contract {
  long long con_id = 0;
  std::string symbol;
  std::string sec_type;
  std::string last_trade_date_or_contract_month;
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange;
  std::string primary_exchange;
  std::string currency;
  std::string local_symbol;
  std::string trading_class;
  bool include_expired = false;
};

/// Builds a dated future ("FUT", currency "USD").
class FuturesBuilder {
 public:
  explicit FuturesBuilder(std::string symbol) {
    c_.symbol = std::move(symbol);
    c_.sec_type = "FUT";
    c_.currency = "USD";
  }
  FuturesBuilder& exchange(std::string e) {
    c_.exchange = std::move(e);
    return *this;
  }
  /// Writes the month YYYYMM, year padded to four digits.
  FuturesBuilder& contract_month(unsigned year, unsigned month);
  Contract build() const { return c_; }
  /// The same root as a continuous future ("CONTFUT", no month).
  Contract continuous() const {
    Contract c = c_;
    c.sec_type = "CONTFUT";
    c.last_trade_date_or_contract_month.clear();
    return c;
  }

 private:
  Contract c_;
};

/// A bar's start as TWS wrote it: an instant, or a calendar date alone (daily bars).
struct BarTime {
  bool date_only = false;
  std::int64_t seconds = 0;  // instant: seconds since the epoch
  std::int32_t days = 0;     // date: days since 1970-01-01
};

struct Bar {
  BarTime time;
  double open = 0, high = 0, low = 0, close = 0, volume = 0, wap = 0;
  int count = 0;
};

struct ContractDetails {
  Contract contract;
  std::string contract_month;
  std::string market_name;
  std::string time_zone_id;
};

// Items of a request's inbox.
struct HistoryBatch {
  std::vector<Bar> bars;
};
struct HistoryEnd {};
struct BarUpdate {
  Bar bar;
};
/// The updates of a streaming history request since the last item taken, one per bar start
/// (each the newest for its bar), in order of first arrival. What a subscription hands over in
/// place of single BarUpdate items: a flood of updates to the forming bar costs no room.
struct BarUpdates {
  std::vector<Bar> bars;
};
struct PriceTick {
  int type;
  double price;
};
struct SizeTick {
  int type;
  double size;
};
struct PriceSizeTick {
  int type;
  double price;
  double size;
};
/// Tick records this client does not read (strings, generic values, notices).
struct OtherTick {};
struct HeadTimestamp {
  std::int64_t seconds;
};
struct DetailsItem {
  ContractDetails details;
};
struct DetailsEnd {};
/// TWS reported an error for the request.
struct Failure {
  int code;
  std::string text;
};
/// The connection ended; nothing more will come.
struct Closed {
  std::string text;
};

using Item = std::variant<HistoryBatch, HistoryEnd, BarUpdate, PriceTick, SizeTick, PriceSizeTick, OtherTick,
                          HeadTimestamp, DetailsItem, DetailsEnd, Failure, Closed, BarUpdates>;

/// TWS tick types the connector reads.
namespace tick {
inline constexpr int kLast = 4;
inline constexpr int kLastSize = 5;
inline constexpr int kDelayedLast = 68;
inline constexpr int kDelayedLastSize = 71;
}  // namespace tick

/// Error codes that carry news rather than a failure (farm status, delayed-data notices).
bool is_notice(int code);

}  // namespace tws
