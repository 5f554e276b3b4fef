/*
 * Encodes outgoing messages as length-prefixed frames and takes received bytes apart into frames
 * and typed fields. Writer gathers fields behind four reserved bytes, which finish() turns into
 * the length. On the way in, next_frame cuts one payload off the caller's buffer and a Reader
 * walks it, passing numeric text to parse_int or parse_number. Payloads and text fields are views
 * into the received bytes, so those bytes must outlive them. Malformed input surfaces as
 * ProtocolError.
 */
#include "tws/wire.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace tws {

// The NUL ends the field, so `text` must not contain one. Empty text still adds its NUL and so
// keeps its place in the field order.
Writer& Writer::add(std::string_view text) {
  buf_.append(text.data(), text.size());
  buf_.push_back('\0');
  return *this;
}

Writer& Writer::add(int value) {
  return add(static_cast<long long>(value));
}
Writer& Writer::add(long value) {
  return add(static_cast<long long>(value));
}

Writer& Writer::add(long long value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room and `ec` needs no check.
  char tmp[24];
  auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, value);
  (void)ec;
  return add(std::string_view(tmp, static_cast<std::size_t>(end - tmp)));
}

Writer& Writer::add(double value) {
  char tmp[40];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // which fits easily in 40 characters.
  auto [end, ec] = std::to_chars(tmp, tmp + sizeof tmp, value);
  (void)ec;
  return add(std::string_view(tmp, static_cast<std::size_t>(end - tmp)));
}

std::string Writer::finish() {
  // The four reserved bytes are not counted: fields "71" and "2" take 3 + 2 bytes, giving the
  // prefix 0 0 0 5.
  std::uint32_t n = static_cast<std::uint32_t>(buf_.size() - 4);
  buf_[0] = static_cast<char>((n >> 24) & 0xff);
  buf_[1] = static_cast<char>((n >> 16) & 0xff);
  buf_[2] = static_cast<char>((n >> 8) & 0xff);
  buf_[3] = static_cast<char>(n & 0xff);
  std::string out = std::move(buf_);
  // A moved-from string has no specified content, so the reserved bytes are put back before the
  // next frame.
  buf_.assign(4, '\0');
  return out;
}

std::string greeting() {
  std::string range = "v" + std::to_string(kMinClientVersion) + ".." + std::to_string(kMaxClientVersion);
  // The explicit length keeps the NUL, at which a plain C string would stop.
  std::string out("API\0", 4);
  std::uint32_t n = static_cast<std::uint32_t>(range.size());
  out.push_back(static_cast<char>((n >> 24) & 0xff));
  out.push_back(static_cast<char>((n >> 16) & 0xff));
  out.push_back(static_cast<char>((n >> 8) & 0xff));
  out.push_back(static_cast<char>(n & 0xff));
  out += range;
  return out;
}

std::string_view Reader::text() {
  if (p_ >= end_) throw ProtocolError("message ended before all of its fields");
  const void* nul = std::memchr(p_, '\0', static_cast<std::size_t>(end_ - p_));
  const char* stop = nul ? static_cast<const char*>(nul) : end_;
  std::string_view out(p_, static_cast<std::size_t>(stop - p_));
  // A last field without its NUL runs to the end of the payload.
  p_ = nul ? stop + 1 : end_;
  return out;
}

int Reader::integer() {
  auto v = parse_int(text());
  // Checked while still 64 bits wide, so 2147483648 throws instead of wrapping.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw ProtocolError("integer field out of range");
  return static_cast<int>(v);
}

std::int64_t Reader::int64() {
  return parse_int(text());
}

double Reader::number() {
  return parse_number(text());
}

std::int64_t parse_int(std::string_view f) {
  if (f.empty()) return 0;
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  // from_chars stops quietly at the first foreign character, so the end pointer must be compared
  // too, or "12x" would read as 12.
  if (ec != std::errc() || ptr != f.data() + f.size())
    throw ProtocolError("not an integer: " + std::string(f.substr(0, 32)));
  return v;
}

namespace {

// Prices and sizes as TWS writes them ("6001.25", "-3", "12.5") read without the general parser:
// up to 15 digits with at most 15 decimals are an integer below 2^53 over an exact power of ten,
// and one division of two exact doubles rounds as correctly as from_chars does. Anything else
// (exponents, long fractions, names) takes the general path.
std::optional<double> plain_decimal(std::string_view f) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  // `f` must not be empty; parse_number returns before calling with such text.
  const bool negative = f[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0, decimals = -1;
  for (; i < f.size(); ++i) {
    const char c = f[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return std::nullopt;
      digits = digits * 10 + std::uint64_t(c - '0');
      // `decimals` stays -1 until the point is seen, which also sends a second point to the
      // rejecting branch.
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  // "-6001.25" arrives here as digits 600125 and decimals 2, giving 600125 / 100 = 6001.25, then
  // negated.
  double v = double(digits);
  if (decimals > 0) v /= kPow10[decimals];
  return negative ? -v : v;
}

}  // namespace

double parse_number(std::string_view f) {
  if (f.empty()) return 0.0;
  if (auto quick = plain_decimal(f)) return *quick;
  double v = 0;
  auto [ptr, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  if (ec == std::errc() && ptr == f.data() + f.size()) return v;
  if (ec == std::errc::result_out_of_range && ptr == f.data() + f.size()) {
    // from_chars says only "out of range"; strtod tells overflow (±HUGE_VAL) from underflow.
    std::string text(f);
    // "1e999" comes back infinite and is kept; "1e-999" does not, and reads as zero.
    double v2 = std::strtod(text.c_str(), nullptr);
    return std::isinf(v2) ? v2 : 0.0;
  }
  if (f == "Infinity" || f == "inf") return std::numeric_limits<double>::infinity();
  if (f == "-Infinity" || f == "-inf") return -std::numeric_limits<double>::infinity();
  if (f == "NaN" || f == "nan") return std::numeric_limits<double>::quiet_NaN();
  throw ProtocolError("not a number: " + std::string(f.substr(0, 32)));
}

std::optional<std::string_view> next_frame(std::string_view& buf) {
  if (buf.size() < 4) return std::nullopt;
  auto b = reinterpret_cast<const unsigned char*>(buf.data());
  std::uint32_t n = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
  // Tested before waiting for the payload, so a corrupt length fails at once instead of asking for
  // bytes that may never come.
  if (n > kMaxFrame) throw ProtocolError("frame of " + std::to_string(n) + " bytes is too long");
  // `buf` is left untouched here, so the caller can append more bytes and try again.
  if (buf.size() < 4 + std::size_t(n)) return std::nullopt;
  std::string_view payload = buf.substr(4, n);
  buf.remove_prefix(4 + std::size_t(n));
  return payload;
}

}  // namespace tws
