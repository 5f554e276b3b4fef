#pragma once
// UTF-8 well-formedness as the Unicode standard defines it (no overlongs, no surrogates, nothing
// above U+10FFFF), checked eight ASCII bytes at a time where it can.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace text {

/// Whether the eight bytes at `p` are all ASCII.
inline bool ascii8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ULL) == 0;
}

/// The length (2 to 4) of the well-formed sequence that starts with the non-ASCII byte at `p`,
/// or 0; then `bad` is the length of its maximal invalid part (the bytes one replacement stands
/// for).
inline int sequence_at(const unsigned char* p, const unsigned char* end, int& bad) {
  const unsigned char c = *p;
  int need = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    need = 1;
  else if (c == 0xE0)
    need = 2, lo = 0xA0;
  else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
    need = 2;
  else if (c == 0xED)
    need = 2, hi = 0x9F;
  else if (c == 0xF0)
    need = 3, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    need = 3;
  else if (c == 0xF4)
    need = 3, hi = 0x8F;
  int got = 0;
  for (const unsigned char* q = p + 1; got < need && q < end; ++got, ++q) {
    const unsigned first_lo = got == 0 ? lo : 0x80, first_hi = got == 0 ? hi : 0xBF;
    if (*q < first_lo || *q > first_hi) break;
  }
  if (need && got == need) return need + 1;
  bad = 1 + got;
  return 0;
}

inline bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    if (end - p >= 8 && ascii8(p)) {
      p += 8;
    } else if (*p < 0x80) {
      ++p;
    } else {
      int bad = 0, n = sequence_at(p, end, bad);
      if (!n) return false;
      p += n;
    }
  }
  return true;
}

}  // namespace text
