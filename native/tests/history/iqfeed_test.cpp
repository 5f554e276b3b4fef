// IQFeed history against the fake IQConnect on loopback: the request bytes, the answer's lines
// (both layouts, US Eastern times), the failures and their texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_iqconnect.hpp"
#include "iqfeed/iqfeed.hpp"
#include "ports.hpp"

namespace {

using iqfeed::LineKind;

// The 3000 ms default leaves a slow run room to answer; the timeout test passes a short limit of
// its own instead.
iqfeed::Endpoint at(const fakes::FakeIqConnect& f, int read_ms = 3000) {
  return {f.port(), std::chrono::milliseconds(read_ms)};
}

using testing_ports::closed_port;

constexpr std::int64_t kMar1At1930Utc = 1709321400000;  // 2024-03-01 14:30 New York (EST)

// One answer line and the kind it must read as. The volume is compared for Bar lines, so the other
// cases leave it at 0.
struct LineCase {
  const char* name;
  const char* line;
  LineKind kind;
  double volume = 0;
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, ReadAsTheirKind) {
  const auto& c = GetParam();
  iqfeed::EasternClock clock;
  iqfeed::RawBar bar;
  std::string error;
  ASSERT_EQ(iqfeed::read_line(c.line, clock, bar, error), c.kind) << c.line;
  // All Bar cases share one time and one set of prices, so the expected values stand here once.
  // The line gives high, low, open, close in that order, and the distinct numbers expose a swapped
  // field. Volume comes from the field after 123456, hence 789, and an empty field there reads as
  // 0.
  if (c.kind == LineKind::Bar) {
    EXPECT_EQ(bar.time, kMar1At1930Utc);
    EXPECT_EQ(bar.open, 5002.5);
    EXPECT_EQ(bar.high, 5010.25);
    EXPECT_EQ(bar.low, 5001);
    EXPECT_EQ(bar.close, 5009.75);
    EXPECT_EQ(bar.volume, c.volume);
  }
  if (c.kind == LineKind::Error) {
    // The error text is the whole line with trailing spaces and line endings cut, so a comma at
    // the end stays.
    EXPECT_EQ(error, std::string(c.line).substr(0, std::string(c.line).find_last_not_of(" \r\n") + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answer, Lines,
    ::testing::Values(
        LineCase{"older layout", "TP,2024-03-01 14:30:00,5010.25,5001.00,5002.50,5009.75,123456,789,", LineKind::Bar,
                 789},
        LineCase{"protocol 6.2", "TP,LH,2024-03-01 14:30:00,5010.25,5001.00,5002.50,5009.75,123456,789,12,",
                 LineKind::Bar, 789},
        LineCase{"line ending kept", "TP,LH,2024-03-01 14:30:00,5010.25,5001.00,5002.50,5009.75,123456,789,12,\r\n",
                 LineKind::Bar, 789},
        LineCase{"empty volume", "TP,2024-03-01 14:30:00,5010.25,5001.00,5002.50,5009.75,123456,,", LineKind::Bar, 0},
        LineCase{"empty high", "TP,2024-03-01 14:30:00,,5001.00,5002.50,5009.75,123456,789,", LineKind::Skip},
        LineCase{"fractional seconds", "TP,2024-03-01 14:30:00.5,5010.25,5001.00,5002.50,5009.75,123456,789,",
                 LineKind::Skip},
        LineCase{"6.2 line one field short", "TP,LH,2024-03-01 14:30:00,5010.25,5001.00,5002.50,5009.75,123456",
                 LineKind::Skip},
        LineCase{"end marker with id", "TP,!ENDMSG!,", LineKind::End},
        LineCase{"end marker alone", "!ENDMSG!", LineKind::End}, LineCase{"blank", "   ", LineKind::Skip},
        LineCase{"short", "TP,1,2,3", LineKind::Skip}, LineCase{"error", "E,!SYNTAX_ERROR!,", LineKind::Error},
        LineCase{"error with id", "TP,E,!NO_DATA!,", LineKind::Error}),
    [](const auto& info) {
      // gtest does not accept spaces or dots in parameter names, so "protocol 6.2" becomes
      // "protocol_6_2". Two cases must not turn into the same name.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Reads one 6.2-layout bar whose wall time varies and returns its UTC milliseconds. The caller
// passes the clock because its state carries over from one line to the next.
std::int64_t utc_ms(iqfeed::EasternClock& clock, const char* wall) {
  iqfeed::RawBar bar;
  std::string error;
  std::string line = std::string("TP,LH,") + wall + ",2,1,1,2,10,10,1,";
  EXPECT_EQ(iqfeed::read_line(line, clock, bar, error), LineKind::Bar) << wall;
  return bar.time;
}

TEST(EasternTimes, FollowNewYorksOffsetAndTheRepeatedNovemberHourByArrival) {
  iqfeed::EasternClock clock;
  EXPECT_EQ(utc_ms(clock, "2026-01-15 14:30:00"), 1768505400000);  // EST: 19:30 UTC
  EXPECT_EQ(utc_ms(clock, "2026-07-15 14:30:00"), 1784140200000);  // EDT: 18:30 UTC
  // 2026-11-01: 01:00-01:59 happens twice, daylight time first.
  iqfeed::EasternClock fall;
  const char* walls[] = {"2026-11-01 00:59:00", "2026-11-01 01:00:00", "2026-11-01 01:59:00",
                         "2026-11-01 01:00:00", "2026-11-01 01:59:00", "2026-11-01 02:00:00"};
  // The second 01:00 must land 60,000 ms after the first 01:59, although the wall clock went back
  // 59 minutes. The text of both 01:00 lines is identical, so just the order in which they arrive
  // tells them apart; reordering the array changes the expected values.
  const std::int64_t want[] = {1793509140000, 1793509200000, 1793512740000,
                               1793512800000, 1793516340000, 1793516400000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(utc_ms(fall, walls[i]), want[i]) << walls[i];
}

TEST(IqfeedHistory, SendsTheTwoLinesAndReadsTheFakesAnswer) {
  fakes::FakeIqConnect fake;
  auto bars = iqfeed::iqfeed_history({"ESH5", 60, 5}, at(fake));
  EXPECT_EQ(fake.received(), "S,SET PROTOCOL,6.2\r\nHID,ESH5,60,5,,,,1,TP,\r\n");
  // Five days of 390 one-minute bars, the minutes from 09:30 up to 16:00.
  ASSERT_EQ(bars.size(), 5u * 390u);
  // Strictly rising times also rule out duplicate bars.
  for (std::size_t i = 1; i < bars.size(); ++i) ASSERT_LT(bars[i - 1].time, bars[i].time);
  // Every bar lies in New York's regular hours.
  for (const auto& b : bars) {
    // Seconds since New York midnight, worked out for both UTC-5 and UTC-4, since the bars may
    // fall in winter or summer. 19:30 UTC is 70,200 s; less 18,000 gives 52,200, which lies
    // between 34,200 (09:30) and 57,600 (16:00).
    std::int64_t s = b.time / 1000;
    std::int64_t sod_ny_est = ((s - 5 * 3600) % 86400 + 86400) % 86400,
                 sod_ny_edt = ((s - 4 * 3600) % 86400 + 86400) % 86400;
    bool in_est = sod_ny_est >= 9 * 3600 + 1800 && sod_ny_est < 16 * 3600;
    bool in_edt = sod_ny_edt >= 9 * 3600 + 1800 && sod_ny_edt < 16 * 3600;
    ASSERT_TRUE(in_est || in_edt);
  }
}

TEST(IqfeedHistory, FailuresCarryTheirTexts) {
  // The port was released again, so the connection is refused at once and the message ends with
  // Linux errno 111.
  std::uint16_t port = closed_port();
  try {
    iqfeed::iqfeed_history({"@ES#", 60, 1}, {port, std::chrono::milliseconds(500)});
    FAIL() << "expected a refusal";
  } catch (const iqfeed::IqfeedError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot reach IQFeed on 127.0.0.1:" + std::to_string(port) +
                                         ". Is IQConnect running? (Connection refused (os error 111))");
  }

  fakes::FakeIqConnect silent;
  silent.set_silent(true);
  // The inner catch checks the text and rethrows, so the outer macro still sees the exception
  // type. A call that returns normally fails the test as well. The 150 ms limit keeps the wait
  // short, and its expiry shows up as errno 11.
  EXPECT_THROW(
      {
        try {
          iqfeed::iqfeed_history({"@ES#", 60, 1}, at(silent, 150));
        } catch (const iqfeed::IqfeedError& e) {
          EXPECT_EQ(std::string(e.what()), "Resource temporarily unavailable (os error 11)");
          throw;
        }
      },
      iqfeed::IqfeedError);

  fakes::FakeIqConnect refusing;
  // A valid bar comes before the error line, yet the call throws: bars already read are not handed
  // back when the feed reports an error.
  refusing.set_lines({"TP,LH,2024-03-01 14:30:00,2,1,1,2,10,10,1,", "TP,E,!NO_DATA!,"});
  try {
    iqfeed::iqfeed_history({"@ES#", 60, 1}, at(refusing));
    FAIL() << "expected the error line";
  } catch (const iqfeed::IqfeedError& e) {
    EXPECT_EQ(std::string(e.what()), "IQFeed error: TP,E,!NO_DATA!,");
  }

  fakes::FakeIqConnect garbled;
  // Bytes that are not UTF-8 fail the whole request, unlike a malformed but readable line, which
  // is skipped.
  garbled.set_lines({"TP,LH,2024-03-01 14:30:00,2,1,1,2,10,10,1,", "TP,LH,\xff\xfe"});
  try {
    iqfeed::iqfeed_history({"@ES#", 60, 1}, at(garbled));
    FAIL() << "expected the UTF-8 failure";
  } catch (const iqfeed::IqfeedError& e) {
    EXPECT_EQ(std::string(e.what()), "stream did not contain valid UTF-8");
  }
}

TEST(IqfeedHistory, AnEarlyCloseKeepsTheBarsSoFarAndBadLinesAreSkipped) {
  fakes::FakeIqConnect fake;
  // Of these five lines the blank one, the one with a bad time and the short one are dropped
  // without an error. The 14:30 and 14:31 bars remain, 60,000 ms apart.
  fake.set_lines({"TP,LH,2024-03-01 14:30:00,2,1,1,2,10,10,1,", "", "TP,LH,bad time,2,1,1,2,10,10,1,", "TP,1,2",
                  "TP,LH,2024-03-01 14:31:00,3,1,2,3,20,10,1,"});
  fake.set_close_early(true);
  auto bars = iqfeed::iqfeed_history({"@ES#", 60, 1}, at(fake));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[1].time - bars[0].time, 60000);
}

TEST(IqfeedHistory, ASymbolThatCouldCarryACommandIsRefusedBeforeConnecting) {
  fakes::FakeIqConnect fake;
  // A line break would end the HID line and start a second command, and a comma would shift the
  // fields after the symbol.
  for (const char* symbol : {"@ES#\r\nHIX,@NQ#,60,1", "ES,NQ", "ES\n"}) {
    EXPECT_THROW(iqfeed::iqfeed_history({symbol, 60, 1}, at(fake)), iqfeed::IqfeedError) << symbol;
  }
  // The exception alone could also come from a later step; zero connections proves that the symbol
  // is checked first.
  EXPECT_EQ(fake.connections(), 0);
}

}  // namespace
