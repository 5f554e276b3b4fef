/*
 * Turns raw gateway bytes into typed records and builds the same layouts back into byte strings. A
 * reader goes from read_metadata_prefix to record_length, which frames each record, and then to
 * decode, which picks field offsets by type and version. Broken framing throws DbnError, since the
 * next record could not be found, while a record too short for its type becomes `Other`. The
 * encoders fill zeroed buffers at the offsets the decoder reads, so a layout change must be made
 * on both sides.
 */
#include "dbn/records.hpp"

#include <cstring>

namespace dbn {
namespace {

// Decodes each sequence to its code point, because well-formed bits are not enough: C0 80 yields
// 0, an overlong form, and ED A0 80 yields the surrogate D800. Both are refused.
bool valid_utf8(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t more;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= more; ++k) {
      // The bound is tested before the byte is read, so a sequence cut off by the end of the field
      // is refused without reading past it.
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    bool overlong = (more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

void put_u8(std::string& s, std::size_t at, std::uint8_t v) {
  s[at] = static_cast<char>(v);
}
// The width written is that of T, so callers passing a plain literal name the type. There is no
// bounds check: `at + sizeof v` must lie within the string.
template <class T>
void put(std::string& s, std::size_t at, T v) {
  std::memcpy(s.data() + at, &v, sizeof v);
}
// Copies at most `room - 1` bytes, so the zeroed buffer keeps a closing NUL: a room of 22 takes 21
// bytes. The cut counts bytes and can split a multi-byte character.
void put_text(std::string& s, std::size_t at, std::size_t room, std::string_view text) {
  std::memcpy(s.data() + at, text.data(), std::min(text.size(), room - 1));
}

// `size` must be a multiple of 4 and at most 1020 to fit the one-byte word count; 320 is stored as
// 80.
std::string record(std::size_t size, std::uint8_t rtype, std::uint32_t instrument_id, std::uint64_t ts_event) {
  std::string r(size, '\0');
  put_u8(r, 0, static_cast<std::uint8_t>(size / 4));
  put_u8(r, 1, rtype);
  put<std::uint16_t>(r, 2, 1);
  put(r, 4, instrument_id);
  put(r, 8, ts_event);
  return r;
}

}  // namespace

// A field with no NUL is taken whole, and one that starts with NUL gives an empty string, not
// nullopt.
std::optional<std::string> c_string(const unsigned char* p, std::size_t n) {
  const void* nul = std::memchr(p, 0, n);
  std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : n;
  if (!valid_utf8(p, len)) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(p), len);
}

// Needs 8 readable bytes. The length excludes this prefix.
MetadataPrefix read_metadata_prefix(const unsigned char* p) {
  if (std::memcmp(p, "DBN", 3) != 0) throw DbnError("the stream does not start with DBN metadata");
  std::uint8_t version = p[3];
  if (version < 1 || version > 3)
    throw DbnError("DBN version " + std::to_string(version) + " is not supported (1 to 3 are)");
  std::uint32_t length = detail::load<std::uint32_t>(p + 4);
  if (length > kMaxMetadata) throw DbnError("metadata of " + std::to_string(length) + " bytes is too large");
  return {version, length};
}

std::size_t record_length(const unsigned char* p) {
  // The smallest length byte accepted is 4 (16 bytes) and the largest gives 255 * 4 = 1020.
  // Refusing 0 also matters to a caller that advances by this length, which would otherwise stand
  // still.
  std::size_t len = std::size_t(p[0]) * 4;
  if (len < kHeaderSize)
    throw DbnError("a record of " + std::to_string(len) + " bytes is shorter than its " + std::to_string(kHeaderSize) +
                   "-byte header");
  return len;
}

Record decode(const unsigned char* p, std::size_t len, std::uint8_t version) {
  std::uint8_t rtype = p[1];
  switch (rtype) {
    case kRtypeTrade: {
      Trade t;
      if (decode_trade(p, len, t)) return t;
      break;
    }
    case kRtypeError:
      // Testing with `>=` lets a longer record through, its extra bytes unread.
      if (len >= error_size(version)) return ErrorMsg{c_string(p + 16, version == 1 ? 64 : 302)};
      break;
    case kRtypeSymbolMapping:
      if (len >= mapping_size(version)) {
        SymbolMapping m{detail::load<std::uint32_t>(p + 4), std::nullopt};
        // From version 2 a one-byte field sits at 16, which moves the symbol to 17.
        m.input_symbol = version == 1 ? c_string(p + 16, 22) : c_string(p + 17, 71);
        return m;
      }
      break;
    case kRtypeSystem:
      if (len >= system_size(version)) {
        if (version == 1) return SystemMsg{std::nullopt, c_string(p + 16, 64)};
        // The code is the last byte of the 320-byte record: 16 + 303 = 319.
        return SystemMsg{p[16 + 303], c_string(p + 16, 303)};
      }
      break;
    default: break;
  }
  return Other{rtype};
}

std::string encode_metadata(std::uint8_t version, std::string_view dataset) {
  // dataset, schema, start, end, limit, (v1: record count), stype in/out, (v2+: ts_out, symbol
  // length), reserved, schema definition length, then four empty symbol lists.
  std::size_t body = version == 1 ? 16 + 2 + 8 * 4 + 2 + 47 + 4 + 16 : 16 + 2 + 8 * 3 + 2 + 1 + 2 + 53 + 4 + 16;
  std::string m(kMetadataPrefix + body, '\0');
  std::memcpy(m.data(), "DBN", 3);
  put_u8(m, 3, version);
  put<std::uint32_t>(m, 4, static_cast<std::uint32_t>(body));
  put_text(m, 8, 16, dataset);
  put<std::uint16_t>(m, 24, 7);  // trades
  // The end time sits at 8 + 16 + 2 + 8 = 34, after the prefix, dataset, schema and start, in each
  // version.
  put<std::uint64_t>(m, 34, ~std::uint64_t{0});
  return m;
}

std::string encode_trade(std::uint32_t instrument_id, std::uint64_t ts_event, std::int64_t price, std::uint32_t size,
                         char side) {
  std::string r = record(kTradeSize, kRtypeTrade, instrument_id, ts_event);
  put(r, 16, price);
  put(r, 24, size);
  r[28] = 'T';
  r[29] = side;
  // The time goes in twice, in the header and here; decode_trade reads only the header's copy.
  put(r, 32, ts_event);
  return r;
}

std::string encode_error(std::uint8_t version, std::string_view text) {
  std::string r = record(error_size(version), kRtypeError, 0, 0);
  put_text(r, 16, version == 1 ? 64 : 302, text);
  return r;
}

std::string encode_mapping(std::uint8_t version, std::uint32_t instrument_id, std::string_view input_symbol,
                           std::string_view output_symbol) {
  std::string r = record(mapping_size(version), kRtypeSymbolMapping, instrument_id, 0);
  if (version == 1) {
    put_text(r, 16, 22, input_symbol);
    put_text(r, 38, 22, output_symbol);
  } else {
    put_u8(r, 16, 1);  // raw symbol
    put_text(r, 17, 71, input_symbol);
    put_u8(r, 88, 0);  // instrument id
    put_text(r, 89, 71, output_symbol);
  }
  return r;
}

std::string encode_system(std::uint8_t version, std::string_view text, std::uint8_t code) {
  std::string r = record(system_size(version), kRtypeSystem, 0, 0);
  put_text(r, 16, version == 1 ? 64 : 303, text);
  // Byte 319 would lie outside version 1's 80-byte record, so there the code is dropped.
  if (version != 1) put_u8(r, 16 + 303, code);
  return r;
}

}  // namespace dbn
