#pragma once
// DBN, the gateway's binary record format: the metadata prefix that opens a stream and the
// records that follow it. We decode the four record types a trades session uses (trades, errors,
// symbol mappings, system messages) in versions 1 to 3; any other type is passed on as `Other`.
// Every field is little-endian; a record's first byte gives its length in 4-byte words.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace dbn {

static_assert(std::endian::native == std::endian::little, "records are read in place");

inline constexpr std::uint8_t kRtypeTrade = 0x00;
inline constexpr std::uint8_t kRtypeError = 0x15;
inline constexpr std::uint8_t kRtypeSymbolMapping = 0x16;
inline constexpr std::uint8_t kRtypeSystem = 0x17;

inline constexpr std::int64_t kUndefPrice = std::numeric_limits<std::int64_t>::max();
inline constexpr std::uint8_t kSystemReplayCompleted = 3;

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kTradeSize = 48;
inline constexpr std::size_t kMetadataPrefix = 8;  // "DBN", version, u32 length of the rest
/// A metadata block larger than this is taken as a broken stream.
inline constexpr std::uint32_t kMaxMetadata = 16u << 20;

/// Sizes of the other records by version: error, symbol mapping, system.
constexpr std::size_t error_size(std::uint8_t version) {
  return version == 1 ? 80 : 320;
}
constexpr std::size_t mapping_size(std::uint8_t version) {
  return version == 1 ? 80 : 176;
}
constexpr std::size_t system_size(std::uint8_t version) {
  return version == 1 ? 80 : 320;
}

class DbnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Trade {
  std::uint32_t instrument_id;
  std::uint64_t ts_event;
  std::int64_t price;  // units of 1e-9; kUndefPrice when there is none
  std::uint32_t size;
  char side;  // 'B' buyer aggressor, 'A' seller aggressor, else unknown
};

/// The text fields: nothing when the bytes are not UTF-8.
struct ErrorMsg {
  std::optional<std::string> text;
};
struct SymbolMapping {
  std::uint32_t instrument_id;
  std::optional<std::string> input_symbol;
};
struct SystemMsg {
  std::optional<std::uint8_t> code;  // version 2 on; version 1 carries text only
  std::optional<std::string> text;
};
struct Other {
  std::uint8_t rtype;
};

using Record = std::variant<Trade, ErrorMsg, SymbolMapping, SystemMsg, Other>;

/// Reads the 8-byte prefix of the metadata: its version (1 to 3) and the length of what follows.
/// Throws DbnError for a wrong magic, an unknown version or an oversized block.
struct MetadataPrefix {
  std::uint8_t version;
  std::uint32_t length;
};
MetadataPrefix read_metadata_prefix(const unsigned char* p);

/// The byte length of the record that starts at `p` (at least one byte available), or throws
/// DbnError when the length cannot be a record (shorter than a header).
std::size_t record_length(const unsigned char* p);

/// Decodes one whole record of `len` bytes. A record shorter than its type's layout comes back
/// as `Other`, so that one bad record is skipped and the stream goes on.
Record decode(const unsigned char* p, std::size_t len, std::uint8_t version);

/// Fast path for the common case: true and `out` filled when the record is a whole trade.
inline bool decode_trade(const unsigned char* p, std::size_t len, Trade& out);

/// Text of a fixed-length C string field: up to its first NUL; nothing when not valid UTF-8.
std::optional<std::string> c_string(const unsigned char* p, std::size_t n);

// --- encoding, for tests, benchmarks and the fake gateway -------------------------------------
std::string encode_metadata(std::uint8_t version, std::string_view dataset);
std::string encode_trade(std::uint32_t instrument_id, std::uint64_t ts_event, std::int64_t price, std::uint32_t size,
                         char side);
std::string encode_error(std::uint8_t version, std::string_view text);
std::string encode_mapping(std::uint8_t version, std::uint32_t instrument_id, std::string_view input_symbol,
                           std::string_view output_symbol);
std::string encode_system(std::uint8_t version, std::string_view text, std::uint8_t code);

// ------------------------------------------------------------------------------------------------

namespace detail {
template <class T>
inline T load(const unsigned char* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace detail

inline bool decode_trade(const unsigned char* p, std::size_t len, Trade& out) {
  if (p[1] != kRtypeTrade || len < kTradeSize) return false;
  out.instrument_id = detail::load<std::uint32_t>(p + 4);
  out.ts_event = detail::load<std::uint64_t>(p + 8);
  out.price = detail::load<std::int64_t>(p + 16);
  out.size = detail::load<std::uint32_t>(p + 24);
  out.side = static_cast<char>(p[29]);
  return true;
}

}  // namespace dbn
