/*
 * Normalises the text the page sends and converts times for the Interactive Brokers commands. trim
 * and clean_upper walk UTF-8 through decode_at, and feed_key and parse_contract_month build on
 * them, so stray white space does not change a key or a month. The rest hands futures contracts to
 * the TWS builder and turns clock readings into milliseconds and UTC dates.
 */
#include "chart_feed/contract.hpp"

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cwctype>

#include "tws/timezone.hpp"

namespace chart_feed {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Decodes one UTF-8 sequence at `i`; an invalid byte reads as itself (never white space).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
  // so three. A continuation byte in first place gives 0 and is invalid.
  int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    // A length of 1 makes the caller go on at the very next byte. It also marks the byte as
    // invalid, since a real U+FFFD in the text has length 3.
    len = 1;
    return 0xfffd;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
  for (int k = 1; k < n; ++k) {
    unsigned char cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xc0) != 0x80) {
      len = 1;
      return 0xfffd;
    }
    // Each continuation byte adds six bits: E2 80 83 starts as 2, becomes 0x80, then 0x2003, an em
    // space.
    c = (c << 6) | (cb & 0x3f);
  }
  len = static_cast<std::size_t>(n);
  return c;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
  }
}

// Created on first use and kept for the life of the process. newlocale gives 0 when the locale is
// not available, which clean_upper allows for.
locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string trim(std::string_view s) {
  std::size_t start = 0, len = 0;
  while (start < s.size() && is_white_space(decode_at(s, start, len))) start += len;
  std::size_t end = s.size();
  while (end > start) {
    // step back to the start of the last sequence
    std::size_t b = end - 1;
    while (b > start && (static_cast<unsigned char>(s[b]) & 0xc0) == 0x80 && end - b < 4) --b;
    char32_t c = decode_at(s, b, len);
    // The sequence must end exactly at `end`, otherwise the tail is malformed and stays. For the
    // bytes 61 C2 A0, b steps back from 2 to 1, decodes a no-break space of length 2, and end
    // becomes 1.
    if (b + len != end || !is_white_space(c)) break;
    end = b;
  }
  return std::string(s.substr(start, end - start));
}

std::string clean_upper(std::string_view text) {
  std::string t = trim(text), out;
  out.reserve(t.size());
  locale_t loc = utf8_locale();
  for (std::size_t i = 0, len = 0; i < t.size(); i += len) {
    char32_t c = decode_at(t, i, len);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    } else if (c == 0xfffd && len == 1) {
      // An invalid byte is copied as it was, so differing malformed texts are not merged into one.
      out.push_back(t[i]);
    } else if (c == 0xdf) {
      // The sharp s becomes two letters, which towupper_l cannot give because it maps one
      // character to one.
      out += "SS";
    } else {
      // Without the locale, characters beyond ASCII keep their case.
      encode(loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c, out);
    }
  }
  return out;
}

// " es " and "202609 " give "ES:202609". The month is only trimmed, not checked.
std::string feed_key(std::string_view symbol, std::string_view month) {
  return clean_upper(symbol) + ":" + trim(month);
}

std::variant<ContractMonth, std::string> parse_contract_month(std::string_view text) {
  std::string t = trim(text);
  bool ok = t.size() == 6;
  for (char c : t) ok = ok && c >= '0' && c <= '9';
  // Returning here guarantees six digits for the indexing below. The message quotes the text as it
  // was sent, before trimming.
  if (!ok) return "Invalid contract month '" + std::string(text) + "': expected YYYYMM, e.g. 202609.";
  int month = (t[4] - '0') * 10 + (t[5] - '0');
  if (month < 1 || month > 12) return "Invalid contract month '" + std::string(text) + "': month must be 01-12.";
  // "202609" gives year 2026 and month 9; the largest year, 9999, fits the 16-bit field.
  int year = (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  return ContractMonth{static_cast<std::uint16_t>(year), static_cast<std::uint8_t>(month)};
}

tws::Contract build_contract(const std::string& symbol, const std::string& exchange, std::uint16_t year,
                             std::uint8_t month) {
  return tws::FuturesBuilder(symbol).exchange(exchange).contract_month(year, month).build();
}

tws::Contract build_continuous(const std::string& symbol, const std::string& exchange) {
  return tws::FuturesBuilder(symbol).exchange(exchange).continuous();
}

std::int64_t ms_since_epoch(std::chrono::system_clock::time_point t) {
  auto d = t.time_since_epoch();
  // Stops here so that the split into seconds and remainder below works on non-negative values
  // only.
  if (d.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
  return secs.count() * 1000 + nanos.count() / 1000000;
}

std::int64_t now_ms() {
  return ms_since_epoch(std::chrono::system_clock::now());
}

std::string day_of_ms(std::int64_t ms) {
  std::int64_t secs = ms / 1000;  // toward zero
  if (secs < kMinSeconds || secs > kMaxSeconds) return {};
  // Rounds down before the epoch too: second -1 gives (1 + 86399) / 86400 = 1, so day -1,
  // 1969-12-31. Plain division would give day 0.
  std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  std::int64_t y;
  unsigned m, d;
  tws::civil_from_days(days, y, m, d);
  char buf[32];
  // The sign is written apart because %04 would count it in the width: year -5 must read -0005,
  // not -005.
  if (y < 0)
    std::snprintf(buf, sizeof buf, "-%04lld-%02u-%02u", static_cast<long long>(-y), m, d);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return buf;
}

}  // namespace chart_feed
