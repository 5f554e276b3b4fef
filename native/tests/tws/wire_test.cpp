/*
 * Checks how the wire layer frames, numbers and orders its fields, then how whole payloads and
 * time texts are decoded. Outgoing bytes are compared with literal ones; incoming payloads are
 * built by hand as NUL-ended fields and given to decode together with protocol version 151. A
 * decoded message comes back as a variant, so a test first picks the alternative it expects and
 * then reads its members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "tws/messages.hpp"
#include "tws/timezone.hpp"
#include "tws/wire.hpp"

namespace {

// Drops the four-byte length prefix of a finished frame, which leaves the same NUL-ended layout
// that fields() builds.
std::string payload_of(const std::string& frame) {
  return frame.substr(4);
}

// An empty string still adds its NUL, so "a", "", "b" give five bytes and later fields keep their
// positions.
std::string fields(std::initializer_list<std::string> fs) {
  std::string out;
  for (const auto& f : fs) {
    out += f;
    out.push_back('\0');
  }
  return out;
}

TEST(Wire, FramesSplitAcrossReadsComeOutWhole) {
  std::string a = tws::Writer().add(71).add(2).add(7).add("").finish();
  std::string b = tws::Writer().add("x").add(1.25).finish();
  std::string stream = a + b;
  // Three bytes of the second frame are less than its four-byte prefix, so its length is not yet
  // known and next_frame must return nothing rather than throw. The call before it must also have
  // moved buf past the first frame, or that frame would come out twice.
  std::string_view buf(stream.data(), a.size() + 3);  // first frame and part of the second
  auto first = tws::next_frame(buf);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::string_view("71\0"
                                     "2\0"
                                     "7\0"
                                     "\0",
                                     8));
  EXPECT_FALSE(tws::next_frame(buf));
  std::string_view rest(stream.data() + a.size(), b.size());
  auto second = tws::next_frame(rest);
  ASSERT_TRUE(second);
  tws::Reader r(*second);
  EXPECT_EQ(r.text(), "x");
  EXPECT_EQ(r.number(), 1.25);
  EXPECT_FALSE(r.more());
  EXPECT_THROW(r.text(), tws::ProtocolError);
}

TEST(Wire, OversizedFrameIsRefused) {
  // The prefix claims 2147483647 bytes and nothing follows it. The claimed size alone must cause
  // the throw, where a frame that is merely incomplete gives an empty result.
  std::string huge("\x7f\xff\xff\xff", 4);
  std::string_view v(huge);
  EXPECT_THROW(tws::next_frame(v), tws::ProtocolError);
}

TEST(Wire, NumbersOutOfRangeOverflowToInfinityAndUnderflowToZero) {
  struct Case {
    const char* text;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& c : std::vector<Case>{{"1e-400", 0.0},
                                         {"-1e-400", 0.0},
                                         {"4.9e-324", 4.9e-324},
                                         {"1e400", inf},
                                         {"-1e400", -inf},
                                         {"6001.25", 6001.25},
                                         {"", 0.0}}) {
    EXPECT_EQ(tws::parse_number(c.text), c.want) << c.text;
    // Equality takes -0.0 and 0.0 as the same, so the sign bit is checked apart: "-1e-400" must
    // come out as plain 0.0.
    EXPECT_FALSE(std::signbit(tws::parse_number(c.text)) && c.want == 0.0) << c.text;
  }
  EXPECT_THROW(tws::parse_number("1e-400x"), tws::ProtocolError);
  for (const char* bad : {"-", ".", "+5", "1.2.3", "--1", "0x10"})
    EXPECT_THROW(tws::parse_number(bad), tws::ProtocolError) << bad;
}

// Plain decimals take a short path; it must read every text exactly as the general parser does.
TEST(Wire, PlainDecimalsReadAsTheGeneralParserReadsThem) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> wide(-1e9, 1e9);
  for (int i = 0; i < 20000; ++i) {
    char buf[64];
    // Gives 0 to 15 digits after the point. The fixed seed makes a failing text come back on the
    // next run.
    int decimals = int(rng() % 16);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, wide(rng) / std::pow(10.0, double(rng() % 8)));
    // A negative text is read again from just after its minus sign, so the same digits are tried
    // with both signs.
    for (const char* text : {buf, buf + (buf[0] == '-' ? 1 : 0)})
      ASSERT_EQ(tws::parse_number(text), std::strtod(text, nullptr)) << text;
  }
  for (const char* text :
       {"0", "-0", "1.", ".5", "999999999999999", "0.000000000000001", "6001.25", "123456789.012345"})
    EXPECT_EQ(tws::parse_number(text), std::strtod(text, nullptr)) << text;
}

TEST(Wire, GreetingNamesTheVersionRange) {
  // The length is passed because the literal holds NULs: four bytes "API" and NUL, a four-byte
  // length of 9, then the nine characters of the range.
  EXPECT_EQ(tws::greeting(), std::string("API\0\0\0\0\x09v100..151", 4 + 4 + 9));
}

TEST(Messages, HistoricalDataRequestFieldsInOrder) {
  tws::HistoryRequest r;
  r.contract = tws::FuturesBuilder("ES").exchange("CME").contract_month(2026, 9).build();
  r.end = 1'766'000'000;
  r.duration = "5 D";
  r.bar_size = "1 min";
  r.keep_up_to_date = true;
  // The end time 1766000000 is written as 20251217 19:33:20 UTC, and the bar size goes out before
  // the duration. Unset contract fields still take their place as empty texts or zeros, since the
  // receiver finds values by position.
  std::string p = payload_of(tws::encode_historical_data(151, 42, r));
  EXPECT_EQ(p, fields({"20",    "42",  "0", "ES",     "FUT", "202609", "0", "",
                       "",      "CME", "",  "USD",    "",    "",       "0", "20251217 19:33:20 UTC",
                       "1 min", "5 D", "0", "TRADES", "2",   "1",      ""}));
}

TEST(Messages, DecodesHistoryBatchThenEnd) {
  // After the count "2" each bar takes eight fields, and the fifth is the close, 1.5 in both. A
  // ten-digit time is read as seconds, while the eight-digit 20261218 is a calendar day without a
  // time, kept as a day number.
  std::string p = fields({"17",  "5", "a",        "b", "2", "1766000000", "1",   "2",  "0.5", "1.5", "10",
                          "1.2", "3", "20261218", "1", "2", "0.5",        "1.5", "-1", "1.2", "3"});
  auto d = tws::decode(p, 151);
  EXPECT_EQ(d.req_id, 5);
  auto& batch = std::get<tws::HistoryBatch>(*d.item);
  ASSERT_EQ(batch.bars.size(), 2u);
  EXPECT_FALSE(batch.bars[0].time.date_only);
  EXPECT_EQ(batch.bars[0].time.seconds, 1766000000);
  EXPECT_EQ(batch.bars[0].close, 1.5);
  EXPECT_TRUE(batch.bars[1].time.date_only);
  EXPECT_EQ(batch.bars[1].time.days, tws::days_from_civil(2026, 12, 18));
  // One payload gives two results: the bars in item and the end of the history in then.
  EXPECT_TRUE(std::holds_alternative<tws::HistoryEnd>(*d.then));
}

// A short frame that claims millions of bars takes no room for them: it fails as the short frame
// it is (before, the claimed count was reserved: gigabytes, or an abort under a sanitizer).
TEST(Messages, BarCountBeyondTheFrameIsNotTrusted) {
  for (const char* claimed : {"50000000", "2147483647"}) {
    std::string p = fields({"17", "5", "a", "b", claimed, "1766000000", "1", "2", "0.5", "1.5", "10", "1.2", "3"});
    EXPECT_THROW(tws::decode(p, 151), tws::ProtocolError) << claimed;
  }
}

TEST(Messages, UpdateReadsOpenCloseHighLowOrder) {
  // The close is the second price here, but the fourth in a history bar. Four different prices,
  // 10, 11, 12 and 9, make any swap show.
  auto d = tws::decode(fields({"90", "5", "7", "1766000040", "10", "11", "12", "9", "10.5", "33"}), 151);
  auto& u = std::get<tws::BarUpdate>(*d.item);
  EXPECT_EQ(u.bar.open, 10);
  EXPECT_EQ(u.bar.close, 11);
  EXPECT_EQ(u.bar.high, 12);
  EXPECT_EQ(u.bar.low, 9);
  EXPECT_EQ(u.bar.volume, 33);
}

struct TickCase {
  std::string name;
  std::string payload;
  tws::Item want;
};

class TickDecoding : public testing::TestWithParam<TickCase> {};

TEST_P(TickDecoding, KindAndValues) {
  auto d = tws::decode(GetParam().payload, 151);
  ASSERT_TRUE(d.item);
  // The kind is compared for every case, the values just for a price with size and for the text of
  // a failure.
  EXPECT_EQ(d.item->index(), GetParam().want.index());
  if (auto* w = std::get_if<tws::PriceSizeTick>(&GetParam().want)) {
    auto& g = std::get<tws::PriceSizeTick>(*d.item);
    EXPECT_EQ(g.type, w->type);
    EXPECT_EQ(g.price, w->price);
    EXPECT_EQ(g.size, w->size);
  }
  if (auto* w = std::get_if<tws::Failure>(&GetParam().want)) {
    EXPECT_EQ(std::get<tws::Failure>(*d.item).text, w->text);
  }
}

// The third field is the request and the fourth the tick type or error code. Type 4 with a size
// gives a PriceSizeTick and without one a PriceTick, while type 1 is set aside as OtherTick. Code
// 10167 arrives in the same message as 162 but must not end up as a Failure.
INSTANTIATE_TEST_SUITE_P(
    Ticks, TickDecoding,
    testing::Values(
        TickCase{"LastWithSize", fields({"1", "6", "3", "4", "5001.25", "2", "0"}), tws::PriceSizeTick{4, 5001.25, 2}},
        TickCase{"LastWithoutSize", fields({"1", "1", "3", "4", "5001.25"}), tws::PriceTick{4, 5001.25}},
        TickCase{"BidIsNotATrade", fields({"1", "6", "3", "1", "5001", "2", "0"}), tws::OtherTick{}},
        TickCase{"Size", fields({"2", "6", "3", "71", "4"}), tws::SizeTick{71, 4}},
        TickCase{"DelayedNoticeIsNoFailure",
                 fields({"4", "2", "3", "10167", "Requested market data is not subscribed."}), tws::OtherTick{}},
        TickCase{"ErrorById", fields({"4", "2", "3", "162", "HMDS query returned no data"}),
                 tws::Failure{162, "TWS error 162: HMDS query returned no data"}}),
    [](const auto& info) { return info.param.name; });

TEST(Messages, ContractDetailsGiveMonthAndLocalSymbol) {
  std::string p = fields({"10",  "8",         "9",        "ES",         "FUT",  "20260918 08:30 US/Central",
                          "0",   "",          "CME",      "USD",        "ESU6", "ES",
                          "ES",  "495512563", "0.25",     "1",          "50",   "LMT",
                          "CME", "1",         "11004968", "E-mini",     "",     "202609",
                          "",    "",          "",         "US/Central", "",     "",
                          "",    "",          "0",        "0",          "ES",   "IND",
                          "67",  "20260918"});
  auto d = tws::decode(p, 151);
  EXPECT_EQ(d.req_id, 9);
  auto& det = std::get<tws::DetailsItem>(*d.item).details;
  EXPECT_EQ(det.contract_month, "202609");
  EXPECT_EQ(det.contract.local_symbol, "ESU6");
  // The sixth field also carries 08:30 and a zone; the contract keeps the bare date.
  EXPECT_EQ(det.contract.last_trade_date_or_contract_month, "20260918");
  EXPECT_EQ(det.time_zone_id, "US/Central");
}

TEST(TimeZones, AliasesAreConsultedBeforeOtherNames) {
  // AEST means Brisbane here (no summer time), not the fixed table or a guess.
  tws::register_time_zone_alias(" AEST ", "Australia/Brisbane");
  tws::register_time_zone_alias("", "Asia/Tokyo");  // ignored
  // The alias was registered with spaces around it and must match without them. An offset of ten
  // hours in January tells Brisbane from Sydney, which is at eleven then.
  auto t = tws::parse_tws_time("20260115 09:00:00 AEST");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->offset, 10 * 3600);
  EXPECT_EQ(tws::format_zoned(*t), "2026-01-15T09:00:00+10:00");
  auto ny = tws::parse_tws_time("20260701 09:30:00 America/New_York");
  ASSERT_TRUE(ny);
  EXPECT_EQ(tws::format_zoned(*ny), "2026-07-01T09:30:00-04:00");
  EXPECT_FALSE(tws::parse_tws_time("20260701 09:30:00 Nowhere/../../etc/passwd"));
  EXPECT_FALSE(tws::parse_tws_time("20260701 09:30:00 US/"));  // a folder of the zone database
  // The form with a dash and no zone is UTC, so 13:30 is the same instant as 09:30 in New York at
  // four hours behind.
  auto utc = tws::parse_tws_time("20260701-13:30:00");
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->seconds, ny->seconds);
}

}  // namespace
