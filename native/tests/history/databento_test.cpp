// The Databento historical pass-through against the HTTPS fake on loopback, its UTF-8 repair and
// credentials, the path check, and the key in the Secret Service.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "databento/fetch.hpp"
#include "databento/key_store.hpp"
#include "fake_databento_hist.hpp"
#include "ports.hpp"
#include "runtime/runtime.hpp"
#include "test_ca.hpp"

namespace {

using databento::FetchRequest;

// GoogleTest builds a new fixture for each test, so every test has its own fake and its request
// log starts empty. The process id in the file name keeps test processes running side by side from
// overwriting each other's certificate. config is filled in SetUp, once the fake can tell its
// origin.
struct HistFixture : ::testing::Test {
  fakes::FakeDatabentoHist fake{"db-test-key"};
  std::string ca_path =
      (std::filesystem::temp_directory_path() / ("bx-hist-ca-" + std::to_string(::getpid()) + ".pem")).string();
  databento::FetchConfig config;
  void SetUp() override {
    fakes::write_text_file(ca_path, fake.ca_pem());
    config = {fake.origin(), ca_path};
  }
  void TearDown() override { std::remove(ca_path.c_str()); }
};

TEST_F(HistFixture, OnlyAnExactPostSendsAFormBodyEverythingElseIsAGetWithAQuery) {
  // The repeated name and the space are deliberate: both symbols must arrive in order, and the
  // space must be sent as %20, not as a plus sign.
  databento::Params params = {{"dataset", "GLBX.MDP3"}, {"symbols", "ES.c.0"}, {"symbols", "NQ H7"}};
  for (const char* method : {"POST", "post", "GET", "", "PUT"}) {
    auto res = databento::fetch_blocking({method, "metadata.get_cost", params, "db-test-key"}, config);
    EXPECT_EQ(res.status, 200) << method;
  }
  auto seen = fake.requests();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v0/metadata.get_cost");
  EXPECT_EQ(seen[0].body, "dataset=GLBX.MDP3&symbols=ES.c.0&symbols=NQ%20H7");
  EXPECT_EQ(seen[0].content_type, "application/x-www-form-urlencoded");
  // Lower-case "post", the empty method and PUT all land here with GET, so the method comparison
  // is case-sensitive and has no error case.
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(seen[i].method, "GET");
    EXPECT_EQ(seen[i].target, "/v0/metadata.get_cost?dataset=GLBX.MDP3&symbols=ES.c.0&symbols=NQ%20H7");
    EXPECT_EQ(seen[i].body, "");
  }
  // The key and its colon make 12 bytes, so the base64 is 16 characters without padding.
  for (const auto& r : seen) EXPECT_EQ(r.authorization, "Basic ZGItdGVzdC1rZXk6");
}

TEST_F(HistFixture, AnyStatusIsAnAnswerAndAnEmptyKeyStillAuthenticates) {
  auto ok = databento::fetch_blocking({"GET", "metadata.get_dataset_range", {{"dataset", "GLBX.MDP3"}}, "db-test-key"},
                                      config);
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find("\"start\":\"2010-06-06T00:00:00.000000000Z\""), std::string::npos);
  // A refused login is returned as a result with its body, not thrown, so callers have to look at
  // the status.
  auto wrong = databento::fetch_blocking({"GET", "metadata.get_dataset_range", {}, ""}, config);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, R"({"detail":"Authentication failed."})");
  EXPECT_EQ(fake.requests().back().authorization, "Basic Og==");
  // With no parameters the target ends at the method name, without a trailing question mark.
  EXPECT_EQ(fake.requests().back().target, "/v0/metadata.get_dataset_range");
}

TEST_F(HistFixture, AnInvalidBodyComesBackRepaired) {
  // The lone FF becomes one replacement character. E2 82 is the start of a three-byte sequence cut
  // short by the space, so the two bytes together become one as well.
  fake.set_answer(200, "ok \xff \xe2\x82 end");
  auto res = databento::fetch_blocking({"GET", "metadata.get_cost", {}, "db-test-key"}, config);
  EXPECT_EQ(res.body, "ok \xEF\xBF\xBD \xEF\xBF\xBD end");
}

TEST_F(HistFixture, ADropBeforeOrInsideTheBodyHasItsOwnText) {
  fake.set_mode(fakes::HistMode::DropMidBody);
  try {
    databento::fetch_blocking({"POST", "timeseries.get_range", {}, "db-test-key"}, config);
    FAIL() << "expected a read failure";
  } catch (const databento::DatabentoError& e) {
    // rfind with position 0 can match at the start alone, so this checks the prefix and leaves the
    // transport's own wording free.
    EXPECT_EQ(std::string(e.what()).rfind("Databento response read failed: ", 0), 0u) << e.what();
  }
  // Nothing listening: the request itself fails.
  databento::FetchConfig nowhere{"https://127.0.0.1:" + std::to_string(testing_ports::closed_port()), ca_path};
  try {
    databento::fetch_blocking({"GET", "metadata.get_cost", {}, "db-test-key"}, nowhere);
    FAIL() << "expected a request failure";
  } catch (const databento::DatabentoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Databento request failed: ", 0), 0u) << e.what();
    // The error text may reach a log or a screen, so the key must not appear in it.
    EXPECT_EQ(std::string(e.what()).find("db-test-key"), std::string::npos);
  }
}

TEST_F(HistFixture, AForeignCertificateIsRefused) {
  // Each call makes fresh keys under the same names, so this authority differs from the fake's by
  // its key, and trusting it must not make the fake's certificate acceptable.
  fakes::TestCertificates other = fakes::make_test_certificates();
  std::string other_ca = ca_path + ".other";
  fakes::write_text_file(other_ca, other.ca_pem);
  EXPECT_THROW(databento::fetch_blocking({"GET", "metadata.get_cost", {}, "db-test-key"}, {fake.origin(), other_ca}),
               databento::DatabentoError);
  std::remove(other_ca.c_str());
}

TEST_F(HistFixture, TheTaskRuntimeAwaitsTheFetchWithoutBlockingItsWorkers) {
  runtime::Runtime rt(1);
  // Two fetches at once on a one-worker runtime: each waits off the worker.
  auto one = [&]() -> boost::asio::awaitable<int> {
    FetchRequest req{"GET", "metadata.get_cost", {}, "db-test-key"};
    auto res = co_await databento::fetch(std::move(req), config);
    co_return res.status;
  };
  // A coroutine lambda reads its captures through the lambda object, so both lambdas are named
  // locals that live until block_on returns.
  auto both = [&]() -> boost::asio::awaitable<int> {
    int a = co_await one();
    int b = co_await one();
    co_return a + b;
  };
  // Two answers of 200 add up to 400.
  EXPECT_EQ(rt.block_on(both()), 400);
}

TEST(DatabentoPaths, OnlyMethodNamesPass) {
  for (const char* ok : {"metadata.get_dataset_range", "metadata.get_cost", "timeseries.get_range", "a_b.c9"})
    EXPECT_FALSE(databento::path_problem(ok)) << ok;
  // The name becomes part of the URL path, so characters that would change its structure (slash,
  // question mark, hash, percent) are refused, as are spaces, an empty name and a dot that is
  // leading, trailing or doubled.
  for (const char* bad : {"", "../admin", "metadata/get", "a?b=1", "a#b", ".a", "a.", "a..b", "a b", "a%2e"})
    EXPECT_TRUE(databento::path_problem(bad)) << bad;
}

TEST(DatabentoCredentials, AreBase64OfTheKeyAndAColon) {
  // The cases cover each padding length: the colon alone is one byte and ends in two equals signs,
  // "a:" is two bytes and ends in one, and "ab:" is three bytes and needs none.
  EXPECT_EQ(databento::basic_credentials(""), "Basic Og==");
  EXPECT_EQ(databento::basic_credentials("a"), "Basic YTo=");
  EXPECT_EQ(databento::basic_credentials("ab"), "Basic YWI6");
  EXPECT_EQ(databento::basic_credentials("db-abc123"), "Basic ZGItYWJjMTIzOg==");
}

TEST(Utf8Repair, ReplacesEachMaximalInvalidPart) {
  struct Case {
    std::string in, out;
  };
  const std::string R = "\xEF\xBF\xBD";
  // A byte that cannot continue the sequence before it starts a new part. After ED the byte A0 is
  // not allowed, so ED, A0 and 80 each get a replacement, while F0 9F 98 is a valid beginning and
  // gets one for all three. The "b" after FF has its own literal because b is a hex digit and
  // would be read into the escape.
  const Case cases[] = {
      {"plain ascii, long enough for the fast path", "plain ascii, long enough for the fast path"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\xC0\xAF", R + R},          // overlong: neither byte starts a sequence
      {"\xE2\x82", R},              // truncated at the end: one replacement
      {"\xE2\x82x", R + "x"},       // truncated before another character
      {"\xED\xA0\x80", R + R + R},  // a surrogate is not well formed
      {"\xF0\x9F\x98"
       "x",
       R + "x"},
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\x80\x80", R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(databento::repair_utf8(c.in), c.out);
}

TEST(DatabentoKey, SavesReadsAndRemovesThroughTheKeyring) {
  // A key left by an earlier run would fail the first check, so the test starts by removing it.
  databento::remove_key();
  EXPECT_FALSE(databento::read_key());
  databento::save_key("db-first");
  databento::save_key("db-second");
  // The second save replaces the first instead of adding an entry beside it.
  EXPECT_EQ(databento::read_key(), std::optional<std::string>("db-second"));
  databento::remove_key();
  EXPECT_FALSE(databento::read_key());
  databento::remove_key();  // removing none is fine
  EXPECT_THROW(databento::save_key(""), databento::KeyStoreError);
}

}  // namespace
