/*
 * Runs the connection doctor against fake TWS servers on loopback and checks its report on each
 * port, on an optional bar request and on the operating system's name. A shared helper builds the
 * arguments and an environment with short time limits, then waits on the pool for the finished
 * report. The fakes are scripted before that call and questioned after it, so a test can compare
 * what the doctor claims with what really arrived on the wire. The last fixture needs no server
 * and gives release files from a temporary directory straight to the name reader.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <filesystem>
#include <fstream>

#include "chart_feed/diagnostics.hpp"
#include "support.hpp"

namespace {

using namespace cf_test;
namespace asio = boost::asio;
using asio::ip::tcp;

// Resolves numeric loopback addresses only; "slow.test" never answers; every other name is
// unknown. No lookup leaves the machine and nothing but 127.0.0.0/8 is ever dialled.
chart_feed::Resolver loopback_resolver() {
  // The coroutine takes host by value because its text must outlive the suspension below, and the
  // lambda captures nothing that could dangle.
  return [](std::string host, std::uint16_t port) -> asio::awaitable<chart_feed::Endpoints> {
    if (host == "slow.test") {
      // Must stay far above the knock's time limit, so that the caller's timeout ends the lookup
      // and not this timer.
      asio::steady_timer t(co_await asio::this_coro::executor, 60s);
      co_await t.async_wait(asio::use_awaitable);
    }
    boost::system::error_code ec;
    auto addr = asio::ip::make_address(host, ec);
    if (ec || !addr.is_loopback()) throw boost::system::system_error(asio::error::host_not_found);
    co_return chart_feed::Endpoints{tcp::endpoint(addr, port)};
  };
}

// A listener whose accept queue is full, so that a new connection's SYN goes unanswered, as
// behind a firewall that drops packets.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind picks a free port; getsockname then writes the chosen one
    // back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n);
    ::listen(fd_, 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // The kernel completes this connect without an accept. With a backlog of 0, Linux has room for
    // one waiting connection, and this one takes it for the object's lifetime.
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(filler_, reinterpret_cast<sockaddr*>(&a), n);
  }
  ~FullListener() {
    ::close(filler_);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1, filler_ = -1;
  std::uint16_t port_ = 0;
};

// The base class supplies the fake and the pool but opens no connection by itself, so a test's
// connection counts start at zero unless it calls connect().
class DoctorTest : public Connector {
 protected:
  chart_feed::DoctorCheckResult check(std::vector<std::uint16_t> ports, std::string host = "127.0.0.1",
                                      std::optional<std::string> month = std::nullopt) {
    chart_feed::DoctorArgs a;
    a.host = std::move(host);
    a.ports = std::move(ports);
    a.client_id = 907;
    // Without a month the symbol and exchange stay unset too, which leaves the doctor no contract
    // to check. The odd spacing and case are deliberate: " es " and "cme" must reach TWS as "ES"
    // and "CME".
    if (month) {
      a.symbol = " es ";
      a.exchange = "cme";
      a.contract_month = month;
    }
    chart_feed::DoctorEnv env{fast_timing(), loopback_resolver(), os};
    // run hands back the finished result, so the local env outlives the coroutine that works with
    // it.
    return pool.run(chart_feed::doctor_check(env, std::move(a)));
  }
  static const chart_feed::DoctorPortProbe& at(const chart_feed::DoctorCheckResult& r, std::size_t i) {
    return r.ports.at(i);
  }
  // No such file exists, so the reported name is the fallback "linux (x86_64)" whatever
  // distribution runs the test.
  chart_feed::OsFiles os{{"/nonexistent/os-release"}};
};

TEST_F(DoctorTest, PortsInOrderHandshakeOnlyUntilOneSucceeds) {
  fakes::FakeTws second;
  std::uint16_t closed = fakes::closed_port();
  // The order matters: a refused port must not end the run, and the third must come after the
  // success to show that it is knocked on but not greeted.
  auto r = check({closed, fake.port(), second.port()});
  ASSERT_EQ(r.ports.size(), 3u);
  EXPECT_EQ(at(r, 0).port, closed);
  EXPECT_EQ(at(r, 0).tcp, "refused");
  EXPECT_FALSE(at(r, 0).handshake);
  EXPECT_FALSE(at(r, 0).raw);
  EXPECT_EQ(at(r, 1).tcp, "accepted");
  EXPECT_EQ(at(r, 1).handshake, "ok");
  EXPECT_FALSE(at(r, 1).raw);
  EXPECT_EQ(at(r, 2).tcp, "accepted");
  EXPECT_FALSE(at(r, 2).handshake);
  EXPECT_EQ(r.local_address, "127.0.0.1");
  EXPECT_FALSE(r.bar_check);  // no contract
  EXPECT_EQ(second.greeted(), 0);
  // The doctor's own client id, on a connection of its own next to the knock.
  EXPECT_EQ(fake.wait_for(71)->fields.at(2), "907");
  EXPECT_EQ(fake.accepted(), 2);

  // Comparing the whole text also fixes the key order and shows that unset values are left out,
  // not written as null: the first port has no "handshake" and the report has no bar check.
  EXPECT_EQ(chart_feed::to_json(r).dump(), R"({"ports":[{"port":)" + std::to_string(closed) +
                                               R"(,"tcp":"refused"},{"port":)" + std::to_string(fake.port()) +
                                               R"(,"tcp":"accepted","handshake":"ok"},{"port":)" +
                                               std::to_string(second.port()) + R"(,"tcp":"accepted"}],"os":")" + r.os +
                                               R"(","localAddress":"127.0.0.1"})");
}

TEST_F(DoctorTest, SilentListenerAndRefusedClientIdThenAWorkingPort) {
  fakes::FakeTws silent, refusing;
  silent.set_handshake(fakes::Handshake::Stall);
  refusing.set_handshake(fakes::Handshake::RefuseClientId);
  // The working port is last, so "ok" there proves that neither a timeout nor a refusal stops the
  // search for a handshake.
  auto r = check({silent.port(), refusing.port(), fake.port()});
  EXPECT_EQ(at(r, 0).tcp, "accepted");
  EXPECT_EQ(at(r, 0).handshake, "timeout");
  EXPECT_FALSE(at(r, 0).raw);
  EXPECT_EQ(at(r, 1).tcp, "accepted");
  EXPECT_EQ(at(r, 1).handshake, "failed");
  EXPECT_EQ(at(r, 1).raw,
            "TWS error 326: Unable to connect as the client id is already in use. Retry with a unique client id.");
  EXPECT_EQ(at(r, 2).handshake, "ok");
}

TEST_F(DoctorTest, AddressFailuresAndAnEmptyList) {
  FullListener full;
  auto r = check({full.port()});
  EXPECT_EQ(at(r, 0).tcp, "timeout");
  EXPECT_FALSE(at(r, 0).raw);

  // Taken from the error code itself, so the test does not depend on the library's wording.
  std::string unknown = boost::system::system_error(asio::error::host_not_found).code().message();
  for (std::string host : {" 127.0.0.1", "gateway.invalid"}) {
    // One failed lookup must mark both ports. The fake's port would accept if it were dialled, so
    // an "error" there means the host was never reached.
    r = check({fake.port(), 7497}, host);
    ASSERT_EQ(r.ports.size(), 2u);
    for (const auto& p : r.ports) {
      EXPECT_EQ(p.tcp, "error") << host;
      EXPECT_EQ(p.raw, unknown) << host;
      EXPECT_FALSE(p.handshake);
    }
    EXPECT_FALSE(r.local_address);
  }
  r = check({fake.port()}, "slow.test");  // the lookup counts against the knock's limit
  EXPECT_EQ(at(r, 0).tcp, "timeout");
  // Covers all the lookups above: none of them led to a connection.
  EXPECT_EQ(fake.accepted(), 0);

  r = check({});
  EXPECT_EQ(chart_feed::to_json(r).dump(), R"j({"ports":[],"os":"linux (x86_64)"})j");
}

// The bar check against the fake's answer to the one-minute request.
struct BarCase {
  const char* name;
  const char* answer;  // bars, none, dates, silent, error
  bool ok;
  // Empty means that the result must carry no raw text at all.
  const char* raw;
};

class DoctorBars : public DoctorTest, public testing::WithParamInterface<BarCase> {};

TEST_P(DoctorBars, BarCheckOutcome) {
  const auto& c = GetParam();
  // A std::string makes the comparisons below compare text rather than pointers, and lets the
  // handler own its copy.
  std::string answer = c.answer;
  fake.on_message([answer](fakes::FakeTws& t, const fakes::Received& r) {
    // Other messages get no reply. "silent" matches none of the branches below, so its request
    // runs into the time limit.
    if (r.msg_id() != 20) return;
    int id = fakes::req_id_of(r);
    // The date-only bar is dropped and the timed one is kept, which is enough for ok. In the
    // "dates" case both bars fall away, so the outcome equals an empty history.
    if (answer == "bars") t.send_history(id, {{"20261217", 1, 1, 1, 1, 1}, {"1766000000", 1, 2, 0.5, 1.5, 10}});
    if (answer == "none") t.send_history(id, {});
    if (answer == "dates") t.send_history(id, {{"20261217", 1, 1, 1, 1, 1}, {"0", 1, 1, 1, 1, 1}});
    if (answer == "error") t.send_error(id, 162, "HMDS query returned no data: ESZ6@CME Trades");
  });
  auto r = check({fake.port()}, "127.0.0.1", std::string(" 202612 "));
  ASSERT_TRUE(r.bar_check);
  EXPECT_EQ(r.bar_check->ok, c.ok);
  if (c.raw[0]) {
    EXPECT_EQ(r.bar_check->raw, c.raw);
  } else {
    EXPECT_FALSE(r.bar_check->raw);
  }
  auto req = *fake.wait_for(20);
  EXPECT_EQ(req.fields[fakes::kHistSymbol], "ES");
  EXPECT_EQ(req.fields[fakes::kHistExchange], "CME");
  EXPECT_EQ(req.fields[fakes::kHistMonth], "202612");
  EXPECT_EQ(req.fields[fakes::kHistEnd], "");
  EXPECT_EQ(req.fields[fakes::kHistDuration], "1 D");
  EXPECT_EQ(req.fields[fakes::kHistBarSize], "1 min");
  EXPECT_EQ(req.fields[fakes::kHistWhat], "TRADES");
  EXPECT_EQ(req.fields[fakes::kHistRth], "0");
  // A one-off request, with no updates to follow.
  EXPECT_EQ(req.fields[fakes::kHistKeepUp], "0");
  if (answer == "silent") {
    EXPECT_TRUE(fake.wait_for(25));  // the expired request is dropped
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DoctorBars,
                         testing::Values(BarCase{"bars", "bars", true, ""},
                                         BarCase{"empty", "none", false, "IB returned no bars for the request."},
                                         BarCase{"allFallAway", "dates", false, "IB returned no bars for the request."},
                                         BarCase{"silent", "silent", false, "The data request timed out."},
                                         BarCase{"error", "error", false,
                                                 "TWS error 162: HMDS query returned no data: ESZ6@CME Trades"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoctorTest, NoBarCheckWithoutAContractAMonthThatParsesOrAHandshake) {
  // The month does not parse, yet the handshake still runs: a bad contract costs only the bar
  // check.
  auto r = check({fake.port()}, "127.0.0.1", std::string("2026-09"));
  EXPECT_EQ(at(r, 0).handshake, "ok");
  EXPECT_FALSE(r.bar_check);
  fakes::FakeTws refusing;
  refusing.set_handshake(fakes::Handshake::RefuseClientId);
  r = check({refusing.port()}, "127.0.0.1", std::string("202612"));
  EXPECT_FALSE(r.bar_check);
  EXPECT_EQ(fake.count(20) + refusing.count(20), 0u);
}

TEST_F(DoctorTest, LeavesTheSharedConnectionAndItsStreamsAlone) {
  connect();
  bars("ES", "202612");
  auto req = fake.wait_for(20);
  ASSERT_TRUE(req);
  fake.send_history(fakes::req_id_of(*req), {{"1766000000", 1, 2, 0.5, 1.5, 10}});
  ASSERT_TRUE(testing_support::eventually([&] { return bars("ES", "202612")["status"] == "live"; }));
  // Taken once the stream is live, so that any change the doctor makes to the shared state shows
  // up in the comparison.
  Json before = status();
  auto r = check({fake.port()});
  EXPECT_EQ(at(r, 0).handshake, "ok");
  EXPECT_EQ(status(), before);
  EXPECT_EQ(bars("ES", "202612")["status"], "live");
  // The doctor closed its own connections; the shared one stays.
  EXPECT_TRUE(testing_support::eventually([&] { return fake.open_connections() == 1; }));
  // One minute after the history bar, sent on the original request id, so it arrives only if the
  // old subscription survived.
  fake.send_update(fakes::req_id_of(*req), {"1766000060", 1.5, 2, 1, 1.75, 20});
  EXPECT_EQ(app.wait_events("bx-bar", 1).size(), 1u);  // the stream still flows
}

class DoctorOs : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path write(const std::string& name, const std::string& text) {
    auto p = dir / name;
    // Binary mode keeps "\r\n" and the invalid bytes as given. The temporary stream closes at the
    // end of this statement, so the file is complete before its path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Process id and test name keep parallel runs apart. The initializer runs while the fixture is
  // being built, when the current test is already known.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("doctor-os-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(DoctorOs, NameFromTheFirstReadableReleaseFile) {
  auto plain = write("plain", "NAME=Debian\nPRETTY_NAME=Debian\nID=debian\n");
  auto quoted = write("quoted", "ID=debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  // Of two PRETTY_NAME lines the later one wins, and its \" escapes become plain quotes: Say "hi".
  auto escaped = write("escaped", "PRETTY_NAME='Arch Linux'\r\nPRETTY_NAME=\"Say \\\"hi\\\"\"\n");
  auto none = write("none", "NAME=Debian\n");
  // Only blanks between the quotes count as no name, and so does the text below, which is not
  // valid UTF-8.
  auto empty = write("empty", "PRETTY_NAME=\"  \"\n");
  auto bad = write("bad", "PRETTY_NAME=\"Deb\xff\xfe\"\n");
  std::filesystem::path missing = dir / "missing";
  for (auto [files, want] : std::vector<std::pair<std::vector<std::filesystem::path>, std::string>>{
           {{plain}, "Debian (x86_64)"},
           {{quoted}, "Debian GNU/Linux 12 (bookworm) (x86_64)"},
           {{escaped}, "Say \"hi\" (x86_64)"},
           {{missing, quoted}, "Debian GNU/Linux 12 (bookworm) (x86_64)"},
           {{missing, missing}, "linux (x86_64)"},
           {{none, quoted}, "linux (x86_64)"},  // the first readable file decides
           {{empty}, "linux (x86_64)"},
           {{bad}, "linux (x86_64)"}})
    EXPECT_EQ(chart_feed::doctor_os({files}), want) << files.front();
}

}  // namespace
