#pragma once
// Zone names in TWS time texts: a process-wide alias table consulted first (abbreviations such
// as AEST that TWS writes for zones the system names otherwise), then IANA names from the system
// zone database, then a few fixed abbreviations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tws {

/// Registers `abbreviation` as a name of the IANA zone `iana`. Rows whose parts are blank after
/// trimming are ignored. Thread-safe.
void register_time_zone_alias(std::string_view abbreviation, std::string_view iana);

/// The IANA zone an alias names, if registered.
std::optional<std::string> time_zone_alias(std::string_view abbreviation);

/// The UTC offset in seconds of the wall-clock time `local_seconds` (seconds since the epoch as
/// if the wall clock were UTC) in the named zone; nothing for an unknown zone.
std::optional<int> zone_offset_at_local(std::string_view zone, std::int64_t local_seconds);

/// The UTC offset in seconds of the named zone at the UTC instant `utc_seconds`; nothing for an
/// unknown zone.
std::optional<int> zone_offset_at_utc(std::string_view zone, std::int64_t utc_seconds);

/// A TWS date-time text resolved to an instant and its offset.
struct ZonedTime {
  std::int64_t seconds;  // UTC instant
  int offset;            // seconds east of UTC
};

/// Parses "YYYYMMDD HH:MM:SS ZONE" (one or two blanks), "YYYYMMDD-HH:MM:SS" (UTC) or
/// "YYYYMMDD HH:MM:SS" (read as UTC). Nothing when the text is none of these or the zone unknown.
std::optional<ZonedTime> parse_tws_time(std::string_view text);

/// RFC 3339 text of an instant at an offset, e.g. 2026-12-21T10:11:12-05:00.
std::string format_zoned(const ZonedTime& t);

/// Days since 1970-01-01 of a civil date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);

}  // namespace tws
