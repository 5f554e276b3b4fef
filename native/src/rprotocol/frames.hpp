#pragma once
// WebSocket framing after the handshake, done here rather than per message through the
// WebSocket library so that every frame a read brings in is handled in one pass: the plant sends
// many small frames back to back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rprotocol::frames {

enum class Op : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

/// A masked frame from client to server.
std::string client_frame(Op op, std::string_view payload);

struct Frame {
  Op op = Op::Binary;
  bool fin = true;
  std::string_view payload;  // points into the bytes given to `parse`
  std::size_t size = 0;      // bytes the frame took
};

enum class Parse { Frame, NeedMore, Bad };

/// Parses one server frame at the start of `bytes` (servers never mask; at most `max_payload`).
Parse parse(std::string_view bytes, Frame& out, std::uint64_t max_payload = 16 * 1024 * 1024);

/// Joins fragmented messages; answers the whole message of a data frame when it is complete.
class Assembler {
 public:
  /// False for a continuation without a start or a new message inside a fragmented one; control
  /// frames pass through without touching the message being joined.
  bool add(const Frame& f, std::optional<std::string_view>& message);

 private:
  std::string parts_;
  bool open_ = false;
};

}  // namespace rprotocol::frames
