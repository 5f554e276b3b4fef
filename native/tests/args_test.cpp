/*
 * Checks how the dispatcher turns a call's JSON arguments into typed values, and the exact text it
 * rejects with when they do not fit. The parameterised test runs a table of bad arguments through
 * call(), which builds a fresh dispatcher each time and returns the captured outcome. The last
 * test sends arguments that do fit and expects the command's own error instead.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "databento_live/state.hpp"
#include "fake_app.hpp"
#include "shell/dispatcher.hpp"

using shell::Json;
using testing_support::Answer;
using testing_support::FakeApp;

namespace {

// One row of the table: a command, its arguments as JSON text and the full rejection text
// expected.
struct ArgCase {
  const char* cmd;
  const char* args;
  const char* error;
};
// GoogleTest prints the parameter through this when a row fails, so the command and arguments are
// readable in the report.
std::ostream& operator<<(std::ostream& os, const ArgCase& c) {
  return os << c.cmd << " " << c.args;
}

// Runs one command as window "main" and returns what its responder received.
webview::Outcome call(FakeApp& app, const std::string& cmd, const Json& args) {
  shell::Dispatcher d([](const std::string&) { return std::optional<std::string>(); });
  Answer a;
  bool handled = d(app, webview::Invoke{cmd, args, "main"}, a.responder);
  // A command the dispatcher does not know would also come back as not ok; the marker text makes
  // the comparison of messages fail, so a misspelt name in the table cannot pass.
  if (!handled) return {false, "<not handled>"};
  return a.get();
}

class ArgErrors : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgErrors, RejectBeforeTheBodyWithTheDecodersText) {
  FakeApp app;
  auto [cmd, args, error] = GetParam();
  // The row's text must itself be valid JSON, since a parse error would throw here, before the
  // dispatcher is reached.
  auto out = call(app, cmd, Json::parse(args));
  EXPECT_FALSE(out.ok);
  // The whole text is compared, so a change in wording, quoting or key name fails the row.
  EXPECT_EQ(out.text, error);
}

// Several rows sit on a limit or a type boundary. 2147483648 is one above the largest i32, and
// 70000 is above the u16 maximum of 65535. 2.0 is refused for an i64 although it is a whole
// number, because the type is judged by how the JSON number is written. A bad element inside an
// array, such as -1 in ports, is reported under the key of the array.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgErrors,
    ::testing::Values(
        ArgCase{"open_link", R"({})",
                "invalid args `target` for command `open_link`: command open_link missing required key target"},
        ArgCase{"open_link", R"({"target":null})",
                "invalid args `target` for command `open_link`: invalid type: null, expected a string"},
        ArgCase{"open_link", R"({"target":7})",
                "invalid args `target` for command `open_link`: invalid type: integer `7`, expected a string"},
        ArgCase{"sync_view_menu", R"({"view":"multi","railShown":"yes","insightsOpen":true})",
                "invalid args `railShown` for command `sync_view_menu`: invalid type: string \"yes\", expected a "
                "boolean"},
        // the first failing key in table order is the one reported
        ArgCase{"sync_view_menu", R"({"insightsOpen":1})",
                "invalid args `view` for command `sync_view_menu`: command sync_view_menu missing required key view"},
        ArgCase{"ib_bars", R"({"symbol":"ES","exchange":"CME","contractMonth":"202603","days":1.5,"sinceMs":0})",
                "invalid args `days` for command `ib_bars`: invalid type: floating point `1.5`, expected i64"},
        ArgCase{"ib_bars", R"({"symbol":"ES","exchange":"CME","contractMonth":"202603","days":2.0,"sinceMs":0})",
                "invalid args `days` for command `ib_bars`: invalid type: floating point `2.0`, expected i64"},
        ArgCase{"ib_direct_connect", R"({"host":"127.0.0.1","port":-1,"clientId":1})",
                "invalid args `port` for command `ib_direct_connect`: invalid value: integer `-1`, expected u16"},
        ArgCase{"ib_direct_connect", R"({"host":"127.0.0.1","port":70000,"clientId":1})",
                "invalid args `port` for command `ib_direct_connect`: invalid value: integer `70000`, expected u16"},
        ArgCase{"ib_direct_connect", R"({"host":"h","port":4002,"clientId":2147483648})",
                "invalid args `clientId` for command `ib_direct_connect`: invalid value: integer `2147483648`, "
                "expected i32"},
        ArgCase{"rth_live_release", R"({})",
                "invalid args `owner` for command `rth_live_release`: command rth_live_release missing required key "
                "owner"},
        ArgCase{"rth_live_subscribe", R"({"symbol":"ES","exchange":"CME","storeKey":"k","generation":-3})",
                "invalid args `generation` for command `rth_live_subscribe`: invalid value: integer `-3`, expected "
                "u64"},
        ArgCase{"rth_live_start",
                R"({"symbol":"ES","exchange":"CME","storeKey":"k","generation":1,"owner":null,"remember":"y"})",
                "invalid args `remember` for command `rth_live_start`: invalid type: string \"y\", expected a "
                "boolean"},
        ArgCase{"ib_doctor_check", R"({"host":"h","ports":[4002,-1],"clientId":1})",
                "invalid args `ports` for command `ib_doctor_check`: invalid value: integer `-1`, expected u16"},
        ArgCase{"databento_fetch", R"({"method":"GET","path":"/x","params":[["a"]],"key":"k"})",
                "invalid args `params` for command `databento_fetch`: invalid length 1, expected a tuple of size 2"},
        ArgCase{"iqfeed_history", R"({"req":[]})",
                "invalid args `req` for command `iqfeed_history`: invalid type: sequence, expected a map"}));

// Arguments that fit reach the body, which answers with its own check.
TEST(Args, ValidArgumentsReachTheBody) {
  FakeApp app;
  // Registered before the call, because StateRegistry::get throws for a type that was never
  // registered.
  app.states().manage(std::make_shared<databento_live::DbLiveState>());
  // The key is two spaces, which is a valid string for the decoder. The null replayStartMs and the
  // unknown key "extra" must not be rejected either.
  auto out = call(app, "db_live_start",
                  Json::parse(R"({"key":"  ","dataset":"GLBX.MDP3","symbol":"ES","storeKey":"s","generation":0,
                                  "replayStartMs":null,"heartbeatSecs":30,"extra":"ignored"})"));
  EXPECT_FALSE(out.ok);
  // The text has no "invalid args" prefix, which shows that decoding succeeded and the blank key
  // was turned down afterwards.
  EXPECT_EQ(out.text, "No Databento key on file.");
}

}  // namespace
