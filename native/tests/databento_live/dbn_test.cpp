// DBN records in the three versions, the broken streams a gateway or a network can produce, and
// the client's control exchange against the fake gateway.
#include <gtest/gtest.h>

#include "async_test.hpp"
#include "dbn/live_client.hpp"
#include "dbn/records.hpp"
#include "fake_databento.hpp"

namespace {

using namespace std::chrono_literals;

// Tests the DBN layer at two levels. The record tests encode bytes, sometimes damage a few of
// them, and pass them to `decode`, which takes the length from the record's own first byte and the
// version from the caller. The client tests run `LiveClient` on the pool against the fake gateway,
// in the order connect, subscribe, start, next. A well-framed record that cannot be read must come
// back as `Other`; broken framing must throw `DbnError`, because the place of the next record is
// then unknown.
const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
dbn::Record decode(const std::string& s, std::uint8_t version) {
  return dbn::decode(bytes(s), dbn::record_length(bytes(s)), version);
}

TEST(DbnRecords, EachTypeDecodesInEveryVersion) {
  for (std::uint8_t v : {1, 2, 3}) {
    SCOPED_TRACE(int(v));
    auto t = std::get<dbn::Trade>(decode(dbn::encode_trade(7, 1'766'000'000'123'456'789, 6001'250'000'000, 3, 'A'), v));
    EXPECT_EQ(t.instrument_id, 7u);
    EXPECT_EQ(t.ts_event, 1'766'000'000'123'456'789u);
    EXPECT_EQ(t.price, 6001'250'000'000);
    EXPECT_EQ(t.size, 3u);
    EXPECT_EQ(t.side, 'A');

    auto m = std::get<dbn::SymbolMapping>(decode(dbn::encode_mapping(v, 42, "ESZ6", "42"), v));
    EXPECT_EQ(m.instrument_id, 42u);
    EXPECT_EQ(m.input_symbol, "ESZ6");

    auto e = std::get<dbn::ErrorMsg>(decode(dbn::encode_error(v, "bad subscription"), v));
    EXPECT_EQ(e.text, "bad subscription");

    auto s = std::get<dbn::SystemMsg>(decode(dbn::encode_system(v, "Finished replay", 3), v));
    EXPECT_EQ(s.text, "Finished replay");
    if (v == 1)
      EXPECT_FALSE(s.code);  // version 1 has no code: the message is text only
    else
      EXPECT_EQ(s.code, dbn::kSystemReplayCompleted);
  }
  // Record sizes by version: symbol mapping 80 then 176, error and system 80 then 320.
  EXPECT_EQ(dbn::encode_mapping(1, 1, "A", "1").size(), 80u);
  EXPECT_EQ(dbn::encode_mapping(3, 1, "A", "1").size(), 176u);
  EXPECT_EQ(dbn::encode_error(2, "x").size(), 320u);
  EXPECT_EQ(dbn::encode_system(1, "x", 0).size(), 80u);
}

TEST(DbnRecords, ShortUnknownAndUndecodableRecordsAreSkippedNotFatal) {
  // A trade cut to its header, a mapping of the v1 size read as v2, an unknown type: all `Other`.
  std::string trade = dbn::encode_trade(1, 2, 3, 4, 'B').substr(0, 16);
  // The length byte counts units of 4 bytes, so 4 declares exactly the 16 bytes left. Unchanged,
  // it would still claim the whole trade, and `decode` would get a length past the end of the
  // string.
  trade[0] = 4;
  EXPECT_TRUE(std::holds_alternative<dbn::Other>(decode(trade, 2)));
  EXPECT_TRUE(std::holds_alternative<dbn::Other>(decode(dbn::encode_mapping(1, 1, "ES", "1"), 2)));
  std::string unknown = dbn::encode_trade(1, 2, 3, 4, 'B');
  // Byte 1 is the record type. The length stays valid, so a reader can step over the record.
  unknown[1] = 0x33;
  EXPECT_EQ(std::get<dbn::Other>(decode(unknown, 2)).rtype, 0x33);
  // Text that is not UTF-8 comes back as nothing.
  std::string err = dbn::encode_error(2, "ok");
  // The text starts right after the 16-byte header. 0xC3 opens a two-byte UTF-8 sequence and 0x28
  // cannot continue it, so the pair that replaces "ok" is invalid.
  err[16] = char(0xC3);
  err[17] = char(0x28);
  EXPECT_FALSE(std::get<dbn::ErrorMsg>(decode(err, 2)).text);
}

TEST(DbnRecords, BrokenFramingAndMetadataAreDecodeErrors) {
  std::string zero(16, '\0');
  EXPECT_THROW(dbn::record_length(bytes(zero)), dbn::DbnError);
  zero[0] = 3;  // 12 bytes: under a header
  EXPECT_THROW(dbn::record_length(bytes(zero)), dbn::DbnError);

  std::string meta = dbn::encode_metadata(2, "GLBX.MDP3");
  EXPECT_EQ(dbn::read_metadata_prefix(bytes(meta)).version, 2);
  std::string bad = meta;
  bad[3] = 4;
  EXPECT_THROW(dbn::read_metadata_prefix(bytes(bad)), dbn::DbnError);
  bad = meta;
  bad[0] = 'X';
  EXPECT_THROW(dbn::read_metadata_prefix(bytes(bad)), dbn::DbnError);
  bad = meta;
  // Bytes 4 to 7 hold the metadata length, low byte first: 0x7F in the highest gives at least
  // 2,130,706,432 bytes, which must be refused from the prefix alone.
  bad[7] = char(0x7F);  // about 2 GB of metadata
  EXPECT_THROW(dbn::read_metadata_prefix(bytes(bad)), dbn::DbnError);
}

TEST(DbnClient, GatewayAddressAndSymbolsFitForTheControlLine) {
  EXPECT_EQ(dbn::gateway_address("GLBX.MDP3"), "glbx-mdp3.lsg.databento.com:13000");
  EXPECT_TRUE(dbn::symbol_is_safe("ESZ6"));
  EXPECT_TRUE(dbn::symbol_is_safe("ES.FUT"));
  for (const std::string& s :
       std::vector<std::string>{"ES|start=0", "ES\nstart_session", "ES,NQ", "ES=1", std::string("E\0S", 3), "ES\x7f"})
    EXPECT_FALSE(dbn::symbol_is_safe(s)) << s;
}

class ClientTest : public testing::Test {
 protected:
  dbn::ClientOptions options(std::string key = fakes::kTestKey) {
    dbn::ClientOptions o;
    o.key = std::move(key);
    o.dataset = "GLBX.MDP3";
    o.heartbeat_s = 15;
    o.address = fake.address();
    o.connect_limit = 2000ms;
    o.auth_limit = 400ms;
    return o;
  }
  // Returns the error text, or "<connected>" when nothing was thrown, so an unexpected success
  // shows as a plain text mismatch. `kind` is written only for a `dbn::Error`; other exceptions
  // pass through.
  std::string connect_failure(dbn::ClientOptions o, dbn::ErrorKind* kind = nullptr) {
    try {
      pool.run(dbn::LiveClient::connect(std::move(o)));
    } catch (const dbn::Error& e) {
      if (kind) *kind = e.kind();
      return e.what();
    }
    return "<connected>";
  }
  testing_support::Pool pool;
  fakes::FakeDatabento fake{fakes::kTestKey};
};

TEST_F(ClientTest, AuthenticatesSubscribesAndReadsTheStream) {
  fake.set_version(1);
  fake.on_start([](fakes::FakeDatabento& f, const fakes::DbSession&) {
    f.send_mapping(9, "ESZ6");
    f.send_trade(9, 5'000'000'000, 6000.25, 2, 'B');
  });
  // The closure needs a name: a coroutine lambda reads its captures through the closure object,
  // which must live until `pool.run` returns.
  auto run = [&]() -> boost::asio::awaitable<std::vector<dbn::Record>> {
    auto c = co_await dbn::LiveClient::connect(options());
    co_await c->subscribe("ESZ6", 1'766'000'000'000'000'000);
    co_await c->start(1000ms);
    std::vector<dbn::Record> out;
    dbn::Record r;
    while (out.size() < 2 && co_await c->next(1000ms, r) == dbn::LiveClient::Next::Record) out.push_back(r);
    co_return out;
  };
  fake.set_clock([] { return std::int64_t(1'766'000'000'000); });
  auto recs = pool.run(run());
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(std::get<dbn::SymbolMapping>(recs[0]).input_symbol, "ESZ6");
  // Prices are integers in units of 1e-9, so 6000.25 arrives as 6000250000000.
  EXPECT_EQ(std::get<dbn::Trade>(recs[1]).price, 6000'250'000'000);
  auto s = fake.sessions().at(0);
  EXPECT_TRUE(s.authenticated);
  EXPECT_NE(s.auth_line.find("|dataset=GLBX.MDP3|encoding=dbn|ts_out=0|heartbeat_interval_s=15"), std::string::npos);
  EXPECT_EQ(s.auth_line.find(fakes::kTestKey), std::string::npos) << "the key itself never goes out";
  ASSERT_EQ(s.subscriptions.size(), 1u);
  EXPECT_EQ(s.subscriptions[0].schema, "trades");
  EXPECT_EQ(s.subscriptions[0].stype_in, "raw_symbol");
  EXPECT_EQ(s.subscriptions[0].symbols, "ESZ6");
  EXPECT_EQ(s.subscriptions[0].start, "1766000000000000000");
}

TEST_F(ClientTest, FailuresAreOfTheirKindAndNeverCarryTheKey) {
  // One variable serves all four cases. Each expected kind differs from the one before it, so a
  // value left over from an earlier case cannot pass.
  dbn::ErrorKind kind;
  EXPECT_EQ(connect_failure(options("short"), &kind), "bad argument `key`: expected to be 32 characters long");
  EXPECT_EQ(kind, dbn::ErrorKind::BadArgument);

  std::string other = fakes::kTestKey;
  // The length is unchanged, so this key passes the check that stopped "short", and it is the
  // gateway that refuses it.
  other[5] = 'x';
  EXPECT_EQ(connect_failure(options(other), &kind), "authentication failed: Authentication failed.");
  EXPECT_EQ(kind, dbn::ErrorKind::AuthFailed);

  fake.set_auth(fakes::DbAuth::Stall);
  EXPECT_EQ(connect_failure(options(), &kind), "auth timeout: authentication did not complete within 400ms");
  EXPECT_EQ(kind, dbn::ErrorKind::AuthTimeout);

  auto o = options();
  // Nothing is expected to listen on port 1, so the connection itself fails. Only the kind is
  // compared, as the wording of a system error varies.
  o.address = "127.0.0.1:1";
  connect_failure(o, &kind);
  EXPECT_EQ(kind, dbn::ErrorKind::Io);
}

}  // namespace
