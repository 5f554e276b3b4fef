#pragma once
// The TWS socket protocol's framing: every message after the greeting is a 4-byte big-endian
// length followed by NUL-terminated text fields. Writer builds one frame; Reader walks the fields
// of one received payload without copying them.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tws {

/// Versions this client speaks; the server picks the highest it shares.
inline constexpr int kMinClientVersion = 100;
inline constexpr int kMaxClientVersion = 151;
/// A frame longer than this is taken as a broken stream, not as a message.
inline constexpr std::uint32_t kMaxFrame = 64u * 1024u * 1024u;

class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Writer {
 public:
  Writer() { buf_.assign(4, '\0'); }
  Writer& add(std::string_view text);
  Writer& add(const char* text) { return add(std::string_view(text)); }
  Writer& add(const std::string& text) { return add(std::string_view(text)); }
  Writer& add(int value);
  Writer& add(long value);
  Writer& add(long long value);
  Writer& add(double value);
  Writer& add(bool value) { return add(value ? 1 : 0); }
  /// The frame: length prefix filled in. The writer is left empty.
  std::string finish();

 private:
  std::string buf_;
};

/// The greeting a client opens with: "API\0" and the framed version range "v100..151".
std::string greeting();

class Reader {
 public:
  explicit Reader(std::string_view payload) : p_(payload.data()), end_(payload.data() + payload.size()) {}
  bool more() const { return p_ < end_; }
  /// Bytes of the payload not read yet.
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }
  /// The next field; throws ProtocolError when the payload ends first.
  std::string_view text();
  int integer();
  std::int64_t int64();
  /// Empty text reads as 0; "Infinity" and the like as the number they name.
  double number();
  bool boolean() { return integer() != 0; }
  void skip(int n = 1) {
    for (int i = 0; i < n; ++i) (void)text();
  }

 private:
  const char* p_;
  const char* end_;
};

/// Takes the first complete frame off the front of `buf` and answers its payload, or nothing when
/// `buf` holds no complete frame yet. Throws ProtocolError for a frame over kMaxFrame.
std::optional<std::string_view> next_frame(std::string_view& buf);

/// Parses a whole decimal field; throws ProtocolError on anything else. A number too large for a
/// double reads as ±infinity, one too small to tell from zero as zero.
std::int64_t parse_int(std::string_view field);
double parse_number(std::string_view field);

}  // namespace tws
