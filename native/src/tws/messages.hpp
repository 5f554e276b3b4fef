#pragma once
// Message ids and field orders of the TWS protocol for server versions 100 to 151, both ways.
// Encoders produce whole frames; decode() turns one received payload into an inbox item.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tws/types.hpp"
#include "tws/wire.hpp"

namespace tws {

namespace in {
inline constexpr int kTickPrice = 1;
inline constexpr int kTickSize = 2;
inline constexpr int kError = 4;
inline constexpr int kNextValidId = 9;
inline constexpr int kContractData = 10;
inline constexpr int kManagedAccounts = 15;
inline constexpr int kHistoricalData = 17;
inline constexpr int kTickGeneric = 45;
inline constexpr int kTickString = 46;
inline constexpr int kContractDataEnd = 52;
inline constexpr int kTickSnapshotEnd = 57;
inline constexpr int kMarketDataType = 58;
inline constexpr int kTickReqParams = 81;
inline constexpr int kHeadTimestamp = 88;
inline constexpr int kHistoricalDataUpdate = 90;
}  // namespace in

namespace out {
inline constexpr int kReqMktData = 1;
inline constexpr int kCancelMktData = 2;
inline constexpr int kReqContractData = 9;
inline constexpr int kReqHistoricalData = 20;
inline constexpr int kCancelHistoricalData = 25;
inline constexpr int kStartApi = 71;
inline constexpr int kReqHeadTimestamp = 87;
inline constexpr int kCancelHeadTimestamp = 90;
}  // namespace out

/// Server versions at which field orders change.
inline constexpr int kSvSyntRealtimeBars = 124;
inline constexpr int kSvMdSizeMultiplier = 110;
inline constexpr int kSvSmartComponents = 114;
inline constexpr int kSvAggGroup = 121;
inline constexpr int kSvUnderlyingInfo = 122;
inline constexpr int kSvMarketRules = 126;
inline constexpr int kSvRealExpirationDate = 134;

struct HistoryRequest {
  Contract contract;
  std::optional<std::int64_t> end;  // UTC seconds; none = up to now
  std::string duration;             // "5 D", "3 Y"
  std::string bar_size;             // "1 min", "1 day"
  std::string what_to_show = "TRADES";
  bool regular_hours_only = false;
  bool keep_up_to_date = false;
};

std::string encode_start_api(int client_id);
std::string encode_historical_data(int server_version, int req_id, const HistoryRequest& r);
std::string encode_cancel_historical_data(int req_id);
std::string encode_mkt_data(int server_version, int req_id, const Contract& c, std::string_view generic_ticks,
                            bool snapshot, bool regulatory_snapshot);
std::string encode_cancel_mkt_data(int req_id);
std::string encode_head_timestamp(int req_id, const Contract& c, std::string_view what_to_show,
                                  bool regular_hours_only);
std::string encode_cancel_head_timestamp(int req_id);
std::string encode_contract_details(int req_id, const Contract& c);

/// "YYYYMMDD HH:MM:SS UTC" of a UTC instant.
std::string end_date_text(std::int64_t seconds);

/// A bar start as TWS writes it with date format 2: epoch seconds, or YYYYMMDD for a date alone;
/// a zoned date-time text is read too. An unreadable text gives the instant 0.
BarTime parse_bar_time(std::string_view text);

/// One decoded payload. `req_id` is the request it belongs to (-1 for connection-level messages);
/// items that follow another (the end after a batch) are returned through `then`.
struct Decoded {
  int msg_id = 0;
  int req_id = -1;
  std::optional<Item> item;
  std::optional<Item> then;
  int error_code = 0;  // for kError
  std::string error_text;
};

/// Decodes one payload; messages this client does not use come back with no item.
Decoded decode(std::string_view payload, int server_version);

/// The user-facing text of an error message from TWS.
std::string error_text(int code, std::string_view message);

}  // namespace tws
