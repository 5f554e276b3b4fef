/*
 * Converts between calendar dates, UTC instants and zone offsets, and reads and writes date-time
 * texts. A zone name passes through the alias table, then the system's zone files, then a short
 * list of fixed abbreviations. Aliases and loaded zones live in one process-wide set of tables
 * behind a mutex, so an alias affects only lookups made after it is registered. Parsing builds
 * local seconds first, then finds the offset for them and subtracts it; formatting adds the offset
 * back.
 */
#include "tws/timezone.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace tws {
namespace {

// Returns a view into the caller's text. The casts are needed because isspace is undefined for
// negative char values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// `times` ascends and pairs one to one with `index`. load_zone() sees to it that `offsets` is not
// empty and that each index lies within it.
struct Zone {
  std::vector<std::int64_t> times;  // transition instants
  std::vector<std::uint8_t> index;  // type after each transition
  std::vector<int> offsets;         // per type
  int initial = 0;                  // offset before the first transition

  int offset_at(std::int64_t utc) const {
    // Finds the first transition after `utc`, so the instant of a transition already has the new
    // offset. With times 100 and 200, 99 gives `initial` and 100 gives the type at index[0].
    auto it = std::upper_bound(times.begin(), times.end(), utc);
    if (it == times.begin()) return initial;
    return offsets[index[static_cast<std::size_t>(it - times.begin() - 1)]];
  }
};

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Zone files are a few kilobytes; anything much larger is not one.
constexpr std::uintmax_t kMaxZoneFile = 1u << 20;
// Names remembered, found or not: a peer writing ever new names cannot grow the table unbounded.
constexpr std::size_t kMaxZonesKept = 1024;

// Reads the 64-bit section of a TZif file (version 2 or later) from the system zone database.
std::shared_ptr<const Zone> load_zone(const std::string& name) {
  // Only plain zone names: no way out of the database folder.
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string::npos) return nullptr;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+')) return nullptr;
  // A name the peer wrote may name a folder of the database ("US/"), which cannot be read as a file.
  const std::string path = "/usr/share/zoneinfo/" + name;
  std::error_code ec;
  // The error_code overloads keep a missing path from throwing. A failed file_size returns the
  // largest value, so it is refused as well.
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kMaxZoneFile || ec)
    return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checks for 44 bytes and the magic, then reads the six counts from byte 20 on. c[3] counts
  // transitions and c[4] types.
  auto header = [&](std::size_t at, std::uint32_t c[6]) {
    if (d.size() < at + 44 || d[at] != 'T' || d[at + 1] != 'Z' || d[at + 2] != 'i' || d[at + 3] != 'f') return false;
    for (int i = 0; i < 6; ++i) c[i] = be32(&d[at + 20 + 4 * i]);
    return true;
  };
  std::uint32_t c[6];
  if (!header(0, c) || d[4] < '2') return nullptr;
  // skip the 32-bit block
  std::size_t v1 = 44 + std::size_t(c[3]) * 5 + std::size_t(c[4]) * 6 + c[5] + std::size_t(c[2]) * 8 + c[1] + c[0];
  // The second header starts where the 32-bit block ends: 2 transitions, 2 types and 8 name
  // characters put it at 44 + 10 + 12 + 8 = 74. Its counts replace the first ones.
  if (!header(v1, c)) return nullptr;
  std::uint32_t timecnt = c[3], typecnt = c[4];
  std::size_t p = v1 + 44;
  // Covers every read below: eight bytes of time and one of type per transition, six bytes per
  // type. The loops run in file order because they share `p`.
  if (typecnt == 0 || d.size() < p + std::size_t(timecnt) * 9 + std::size_t(typecnt) * 6) return nullptr;
  auto z = std::make_shared<Zone>();
  for (std::uint32_t i = 0; i < timecnt; ++i, p += 8)
    z->times.push_back(static_cast<std::int64_t>((std::uint64_t(be32(&d[p])) << 32) | be32(&d[p + 4])));
  // The clamp keeps a bad type number from indexing past `offsets`.
  for (std::uint32_t i = 0; i < timecnt; ++i, ++p) z->index.push_back(std::min<std::uint8_t>(d[p], typecnt - 1));
  // Only the first four of the six bytes are used. The cast restores the sign: 0xFFFFB9B0 is
  // -18000.
  for (std::uint32_t i = 0; i < typecnt; ++i, p += 6) z->offsets.push_back(static_cast<std::int32_t>(be32(&d[p])));
  z->initial = z->offsets[0];
  return z;
}

// `mu` guards both maps. std::less<> allows a lookup by string_view without building a string.
struct Tables {
  std::mutex mu;
  std::map<std::string, std::string, std::less<>> aliases;
  std::map<std::string, std::shared_ptr<const Zone>, std::less<>> zones;
};

Tables& tables() {
  static Tables t;
  return t;
}

std::shared_ptr<const Zone> zone_named(std::string_view name) {
  auto& t = tables();
  std::string key(name);
  {
    std::lock_guard lock(t.mu);
    auto it = t.zones.find(key);
    if (it != t.zones.end()) return it->second;
  }
  // Loaded outside the lock so a disk read does not hold up other lookups. Two threads may load
  // the same zone; emplace keeps the first. A null result is stored too, so an unknown name is not
  // searched for again, and once the table is full, zones are returned but not kept.
  auto z = load_zone(key);
  std::lock_guard lock(t.mu);
  if (t.zones.size() < kMaxZonesKept) t.zones.emplace(key, z);
  return z;
}

// Exact, case-sensitive match. It is asked only after the zone database, so a name with a zone
// file of its own gets the file's offset.
std::optional<int> fixed_abbreviation(std::string_view a) {
  static const std::pair<std::string_view, int> table[] = {
      {"UTC", 0},         {"GMT", 0},         {"Z", 0},           {"EST", -5 * 3600}, {"EDT", -4 * 3600},
      {"CST", -6 * 3600}, {"CDT", -5 * 3600}, {"MST", -7 * 3600}, {"MDT", -6 * 3600}, {"PST", -8 * 3600},
      {"PDT", -7 * 3600}, {"BST", 3600},      {"CET", 3600},      {"CEST", 7200},     {"MET", 3600},
      {"MEST", 7200},     {"EET", 7200},      {"EEST", 3 * 3600}, {"HST", -10 * 3600}};
  for (const auto& [n, off] : table)
    if (n == a) return off;
  return std::nullopt;
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void register_time_zone_alias(std::string_view abbreviation, std::string_view iana) {
  auto a = trim(abbreviation), z = trim(iana);
  if (a.empty() || z.empty()) return;
  auto& t = tables();
  std::lock_guard lock(t.mu);
  // A later registration replaces an earlier one.
  t.aliases[std::string(a)] = std::string(z);
}

std::optional<std::string> time_zone_alias(std::string_view abbreviation) {
  auto& t = tables();
  std::lock_guard lock(t.mu);
  auto it = t.aliases.find(abbreviation);
  if (it == t.aliases.end()) return std::nullopt;
  // Returns a copy, which stays valid after the lock is released.
  return it->second;
}

std::optional<int> zone_offset_at_local(std::string_view zone, std::int64_t local) {
  std::string name(zone);
  if (auto alias = time_zone_alias(zone)) name = *alias;
  if (auto z = zone_named(name)) {
    // Two passes settle the offset on either side of a transition.
    int off = z->offset_at(local);
    // The first pass treated local time as UTC. For 03:30 in New York on 10 March 2024 it gives -5
    // h; this one looks at 08:30 UTC, past the change at 07:00, and gives -4 h.
    off = z->offset_at(local - off);
    return off;
  }
  return fixed_abbreviation(name);
}

std::optional<int> zone_offset_at_utc(std::string_view zone, std::int64_t utc) {
  std::string name(zone);
  if (auto alias = time_zone_alias(zone)) name = *alias;
  if (auto z = zone_named(name)) return z->offset_at(utc);
  return fixed_abbreviation(name);
}

// Counts years from March, so the leap day comes last in its year. 1970-01-01 is year 1969, day of
// year 306, and gives 719468 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Adding -3 to an unsigned month wraps round to the right value: March becomes 0, January 10.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil(): day 0 gives year 1969, month index 10, and so 1 January 1970.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, so this needs the final month.
  y += m <= 2;
}

std::optional<ZonedTime> parse_tws_time(std::string_view s) {
  s = trim(s);
  // Seventeen is the shortest form, as in "20240102-15:30:00"; it also makes s[8] and s[9]
  // readable.
  if (s.size() < 17 || !digits(s.substr(0, 8))) return std::nullopt;
  char sep = s[8];
  std::size_t t = 9;
  if (sep == ' ' && s.size() > 9 && s[9] == ' ') t = 10;
  if (sep != ' ' && sep != '-') return std::nullopt;
  if (s.size() < t + 8 || s[t + 2] != ':' || s[t + 5] != ':') return std::nullopt;
  auto hh = s.substr(t, 2), mi = s.substr(t + 3, 2), ss = s.substr(t + 6, 2);
  if (!digits(hh) || !digits(mi) || !digits(ss)) return std::nullopt;
  auto num = [](std::string_view v) {
    int n = 0;
    for (char c : v) n = n * 10 + (c - '0');
    return n;
  };
  int y = num(s.substr(0, 4));
  unsigned mo = static_cast<unsigned>(num(s.substr(4, 2))), d = static_cast<unsigned>(num(s.substr(6, 2)));
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
  std::int64_t local = days_from_civil(y, mo, d) * 86400 + num(hh) * 3600 + num(mi) * 60 + num(ss);
  std::string_view zone = trim(s.substr(t + 8));
  int off = 0;
  // The dash form is taken as UTC, whatever follows it, and so is a text without a zone. An
  // unknown zone after the space form rejects the whole text.
  if (!zone.empty() && sep == ' ') {
    auto o = zone_offset_at_local(zone, local);
    if (!o) return std::nullopt;
    off = *o;
  }
  // "20240102 09:30:00" at -18000 is local 1704187800 and gives the instant 1704205800.
  return ZonedTime{local - off, off};
}

std::string format_zoned(const ZonedTime& t) {
  std::int64_t local = t.seconds + t.offset;
  std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  std::int64_t sod = local - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  // The sign is printed separately, so the parts must be positive: -12600 gives "-03:30".
  int off = t.offset < 0 ? -t.offset : t.offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d", static_cast<long long>(y), m, d,
                static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                static_cast<long long>(sod % 60), t.offset < 0 ? '-' : '+', off / 3600, off / 60 % 60);
  return buf;
}

}  // namespace tws
