/*
 * Builds masked client frames, reads server frames from the front of a byte buffer and joins
 * fragments into messages. `parse` reports the size of the frame it read, so a caller can step
 * past it and parse again; any other answer leaves the output untouched. No payload is copied on
 * the way in except a fragment's: an unfragmented message is a view into the received bytes, and a
 * joined one a view into the assembler, good until the next fragmented message starts.
 */
#include "rprotocol/frames.hpp"

#include <openssl/rand.h>

namespace rprotocol::frames {

std::string client_frame(Op op, std::string_view payload) {
  std::string out;
  // Room for the largest header: 2 fixed bytes, 8 of extended length and 4 of mask.
  out.reserve(payload.size() + 14);
  out.push_back(char(0x80 | std::uint8_t(op)));
  std::size_t n = payload.size();
  if (n < 126) {
    out.push_back(char(0x80 | n));
  } else if (n <= 0xffff) {
    out.push_back(char(0x80 | 126));
    // High byte first: a length of 300 goes out as 0x01, 0x2c.
    out.push_back(char(n >> 8));
    out.push_back(char(n & 0xff));
  } else {
    out.push_back(char(0x80 | 127));
    for (int i = 7; i >= 0; --i) out.push_back(char((std::uint64_t(n) >> (8 * i)) & 0xff));
  }
  unsigned char mask[4];
  if (RAND_bytes(mask, 4) != 1) mask[0] = mask[1] = mask[2] = mask[3] = 0x5a;
  out.append(reinterpret_cast<char*>(mask), 4);
  for (std::size_t i = 0; i < n; ++i) out.push_back(char(payload[i] ^ mask[i & 3]));
  return out;
}

Parse parse(std::string_view b, Frame& out, std::uint64_t max_payload) {
  if (b.size() < 2) return Parse::NeedMore;
  auto u = [&](std::size_t i) { return std::uint8_t(b[i]); };
  if (u(0) & 0x70) return Parse::Bad;  // no extensions were agreed
  if (u(1) & 0x80) return Parse::Bad;  // a server never masks
  std::uint8_t op = u(0) & 0x0f;
  if (op > 2 && op < 8) return Parse::Bad;
  if (op > 10) return Parse::Bad;
  std::uint64_t len = u(1) & 0x7f;
  std::size_t head = 2;
  if (len == 126) {
    if (b.size() < 4) return Parse::NeedMore;
    len = (std::uint64_t(u(2)) << 8) | u(3);
    head = 4;
  } else if (len == 127) {
    if (b.size() < 10) return Parse::NeedMore;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | u(2 + i);
    head = 10;
  }
  bool control = op >= 8;
  // Judged before the payload has arrived, so an oversized length fails at once instead of asking
  // for more bytes.
  if (len > max_payload || (control && (len > 125 || !(u(0) & 0x80)))) return Parse::Bad;
  // The checks above ensure `head` is at most `b.size()`, so the subtraction cannot wrap.
  if (b.size() - head < len) return Parse::NeedMore;
  out.op = Op(op);
  out.fin = u(0) & 0x80;
  out.payload = b.substr(head, std::size_t(len));
  out.size = head + std::size_t(len);
  return Parse::Frame;
}

bool Assembler::add(const Frame& f, std::optional<std::string_view>& message) {
  message.reset();
  // Pings, pongs and a close may come between the fragments of a message; they leave it open.
  if (std::uint8_t(f.op) >= std::uint8_t(Op::Close)) return true;
  if (f.op == Op::Continuation) {
    if (!open_) return false;
    parts_.append(f.payload);
    if (f.fin) {
      open_ = false;
      message = parts_;
    }
    return true;
  }
  if (open_) return false;
  if (f.fin) {
    message = f.payload;
    return true;
  }
  parts_.assign(f.payload);
  open_ = true;
  return true;
}

}  // namespace rprotocol::frames
