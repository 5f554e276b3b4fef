// WebSocket framing after the handshake: server frames parsed in place, fragments joined, and
// client frames masked.
#include <gtest/gtest.h>

#include "rprotocol/client.hpp"
#include "rprotocol/frames.hpp"

namespace {

using namespace rprotocol::frames;

// Builds one unmasked frame whose first byte is taken as given, so a test can set the final bit,
// reserved bits and opcode freely. There is no eight-byte length form, so the payload must stay
// below 65536 bytes.
std::string server_frame(std::uint8_t first, std::string_view payload) {
  std::string out(1, char(first));
  if (payload.size() < 126) {
    out.push_back(char(payload.size()));
  } else {
    // 126 announces a big-endian two-byte length: 300 goes out as 0x01 0x2c.
    out.push_back(char(126));
    out.push_back(char(payload.size() >> 8));
    out.push_back(char(payload.size() & 0xff));
  }
  return out + std::string(payload);
}

TEST(Frames, ParsesWholeFramesAndAsksForMoreOfPartOne) {
  std::string big(300, 'x');
  std::string two = server_frame(0x82, "abc") + server_frame(0x82, big);
  Frame f;
  ASSERT_EQ(parse(two, f), Parse::Frame);
  EXPECT_EQ(f.payload, "abc");
  // Two header bytes and three of payload. The size covers the whole frame, so it is also the
  // offset of the next one.
  EXPECT_EQ(f.size, 5u);
  ASSERT_EQ(parse(std::string_view(two).substr(f.size), f), Parse::Frame);
  EXPECT_EQ(f.payload, big);
  // The second frame has a four-byte header, so these cuts end before it, after its first byte,
  // inside the extended length and five bytes into the payload.
  for (std::size_t cut : {0u, 1u, 3u, 9u})
    EXPECT_EQ(parse(std::string_view(two).substr(5, cut), f), Parse::NeedMore) << cut;
  // Each entry is a complete frame, so Bad cannot be confused with NeedMore. The masked one
  // carries four key bytes and three of payload.
  struct Bad {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"masked by the server", std::string("\x82\x83", 2) + "abcdefg"},
      {"reserved bits", server_frame(0xC2, "a")},
      {"unknown opcode", server_frame(0x83, "a")},
      {"fragmented ping", server_frame(0x09, "a")},
      {"ping too long", server_frame(0x89, std::string(126, 'p'))},
  };
  for (const auto& b : bad) EXPECT_EQ(parse(b.bytes, f), Parse::Bad) << b.name;
  EXPECT_EQ(parse(server_frame(0x82, std::string(200, 'y')), f, 100), Parse::Bad) << "over the size limit";
}

TEST(Frames, JoinsFragmentsAndRefusesStrayContinuations) {
  Assembler a;
  std::optional<std::string_view> msg;
  Frame f;
  // 0x02 opens a binary message without the final bit, 0x00 continues it, and 0x80 continues and
  // ends it.
  std::string first = server_frame(0x02, "ab"), mid = server_frame(0x00, "cd"), last = server_frame(0x80, "ef");
  ASSERT_EQ(parse(first, f), Parse::Frame);
  ASSERT_TRUE(a.add(f, msg));
  EXPECT_FALSE(msg);
  ASSERT_EQ(parse(mid, f), Parse::Frame);
  ASSERT_TRUE(a.add(f, msg));
  ASSERT_EQ(parse(last, f), Parse::Frame);
  ASSERT_TRUE(a.add(f, msg));
  EXPECT_EQ(msg, "abcdef");
  Assembler fresh;
  // f still holds the final continuation frame, whose bytes in last are alive.
  EXPECT_FALSE(fresh.add(f, msg)) << "a continuation with nothing to continue";
}

TEST(Frames, ControlFramesMayComeBetweenTheFragmentsOfAMessage) {
  for (std::uint8_t control : {0x89, 0x8A}) {  // ping, pong
    Assembler a;
    std::optional<std::string_view> msg;
    Frame f;
    // Each frame's bytes outlive it: a frame's payload points into them.
    std::string first = server_frame(0x02, "ab");
    ASSERT_EQ(parse(first, f), Parse::Frame);
    ASSERT_TRUE(a.add(f, msg));
    std::string ctl = server_frame(control, "hb");
    ASSERT_EQ(parse(ctl, f), Parse::Frame);
    ASSERT_TRUE(a.add(f, msg)) << int(control);
    EXPECT_FALSE(msg) << "a control frame is no part of the message";
    std::string last = server_frame(0x80, "cd");
    ASSERT_EQ(parse(last, f), Parse::Frame);
    ASSERT_TRUE(a.add(f, msg));
    EXPECT_EQ(msg, "abcd");
  }
}

TEST(Frames, ClientFramesAreMasked) {
  std::string payload = "login request";
  // The 13-byte payload fits the short header: two bytes, the four-byte key at offset 2, then the
  // masked payload from offset 6.
  auto frame = client_frame(Op::Binary, payload);
  ASSERT_EQ(std::uint8_t(frame[0]), 0x82);
  ASSERT_EQ(std::uint8_t(frame[1]), 0x80 | payload.size());
  std::string unmasked;
  for (std::size_t i = 0; i < payload.size(); ++i) unmasked.push_back(char(frame[6 + i] ^ frame[2 + (i & 3)]));
  EXPECT_EQ(unmasked, payload);
  // Above 65535 the length takes eight bytes, so the header is 2 + 8 + 4 = 14.
  EXPECT_EQ(client_frame(Op::Binary, std::string(70000, 'z')).size(), 70000u + 14);
}

TEST(Wire, AddressesAndTemplateIds) {
  auto ep = rprotocol::parse_wss("wss://rituz00100.rithmic.com:443");
  ASSERT_TRUE(ep);
  EXPECT_EQ(ep->host, "rituz00100.rithmic.com");
  EXPECT_EQ(ep->port, "443");
  EXPECT_EQ(ep->target, "/");
  ep = rprotocol::parse_wss("wss://[::1]:8443/ws");
  ASSERT_TRUE(ep);
  // The brackets only separate an IPv6 host from its port, so they are stripped.
  EXPECT_EQ(ep->host, "::1");
  EXPECT_EQ(ep->target, "/ws");
  for (const char* bad : {"ws://a", "wss://", "wss://a:", "wss://a:99999", "wss://u@a", "WSS://a", "wss://a:8x"})
    EXPECT_FALSE(rprotocol::parse_wss(bad)) << bad;
  // The last two bytes are the varint 0x16 + (1 << 7) = 150.
  EXPECT_EQ(rprotocol::peek_template_id(std::string("\x98\xb6\x4b\x96\x01", 5)), 150);
  EXPECT_EQ(rprotocol::peek_template_id("\xff\xff"), std::nullopt);
  rprotocol::Update u;
  // The field claims five bytes and none follow, so decoding fails and the update carries an
  // error.
  EXPECT_FALSE(rprotocol::decode_update("\x0a\x05", u));
  EXPECT_TRUE(u.error);
}

}  // namespace
