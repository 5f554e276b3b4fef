// The bytes TWS sends after the greeting, as the client reads them: the handshake's first frame
// (server version and connection time), then frames cut from the stream and decoded at a server
// version the input picks, with each bar screened as the feeds screen it. A malformed stream may
// only end in ProtocolError, as the client's reader expects.
#include <cstdint>
#include <string_view>
#include <variant>

#include "chart_feed/bars.hpp"
#include "tws/messages.hpp"
#include "tws/timezone.hpp"
#include "tws/wire.hpp"

namespace {

void screen(const tws::Bar& b) {
  std::uint64_t dropped = 0;
  (void)chart_feed::to_chart_bar(b, &dropped);
  (void)chart_feed::to_chart_bar_daily(b, &dropped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int sv = tws::kMinClientVersion + data[0] % (tws::kMaxClientVersion - tws::kMinClientVersion + 1);
  std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    bool first = true;
    while (auto frame = tws::next_frame(stream)) {
      if (first) {
        first = false;
        tws::Reader r(*frame);
        (void)r.integer();
        if (r.more())
          if (auto t = tws::parse_tws_time(r.text())) (void)tws::format_zoned(*t);
        continue;
      }
      tws::Decoded d = tws::decode(*frame, sv);
      for (auto* item : {&d.item, &d.then}) {
        if (!*item) continue;
        if (auto* batch = std::get_if<tws::HistoryBatch>(&**item))
          for (const auto& b : batch->bars) screen(b);
        if (auto* up = std::get_if<tws::BarUpdate>(&**item)) screen(up->bar);
      }
    }
  } catch (const tws::ProtocolError&) {
    // the reader ends the connection on these
  }
  return 0;
}
