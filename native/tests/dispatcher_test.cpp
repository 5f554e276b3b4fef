/*
 * Sends commands through a webview router into a fresh dispatcher, as a page's call would go, and
 * checks the ok flag and text of the reply. Links are collected in a list instead of opening a
 * browser, and a test can plant a launch failure. The cases cover exact name matching, the command
 * table's order and modes, the link targets and commands that answer from the runtime. The tests
 * at the end leave the dispatcher out and check the reply text and the one-answer rule of a
 * responder directly.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>

#include "fake_app.hpp"
#include "rithmic_live/state.hpp"
#include "shell/dispatcher.hpp"
#include "webview/router.hpp"

using shell::Json;
using testing_support::Answer;
using testing_support::FakeApp;

namespace {

// The launcher captures this object by address, so a Launches has to stay in place for as long as
// a dispatcher built from it is used. The url is recorded even when `fail` is set; an empty `fail`
// reports success.
struct Launches {
  std::vector<std::string> urls;
  std::optional<std::string> fail;
  links::Launcher launcher() {
    return [this](const std::string& url) {
      urls.push_back(url);
      return fail;
    };
  }
};

// The router is new for each call, so no handler carries over. Waiting in Answer::get lets
// synchronous commands and those finishing on a runtime thread share this helper.
webview::Outcome route(FakeApp& app, shell::Dispatcher d, const std::string& cmd, const Json& args,
                       const std::string& page = "bx://app/index.html") {
  webview::Router r;
  r.set_handler(std::move(d));
  Answer a;
  r.route(app, page, "main", cmd, args, a.responder);
  return a.get();
}

TEST(Dispatcher, PingAnswersWithAnyArgumentObject) {
  FakeApp app;
  Launches l;
  for (const char* args : {"{}", R"({"x":1,"target":"website"})"}) {
    auto out = route(app, shell::Dispatcher(l.launcher()), "ping", Json::parse(args));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.text, R"("TovrinZevirov core online")");
  }
}

TEST(Dispatcher, NamesMatchExactly) {
  FakeApp app;
  Launches l;
  // Near misses by case, trailing space, length and prefix. Nothing is trimmed from the echo: the
  // empty name must give "Command  not found" with two spaces.
  for (const char* name : {"PING", "Ping", "ping ", "pin", "pingx", "open_link2", "", "plugin:ping"}) {
    auto out = route(app, shell::Dispatcher(l.launcher()), name, Json::object());
    EXPECT_FALSE(out.ok) << name;
    EXPECT_EQ(out.text, "Command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(l.urls.empty());
}

TEST(Dispatcher, TableHoldsTheCommandsWithTheirModes) {
  const auto& t = shell::command_table();
  EXPECT_EQ(t.size(), 35u);
  std::vector<std::string> sync;
  for (const auto& c : t) {
    // Compares addresses, not names, so a name listed twice fails: the lookup can return only one
    // of the two entries.
    EXPECT_EQ(shell::find_command(c.name), &c);
    if (c.mode == shell::Mode::Sync) sync.emplace_back(c.name);
  }
  // The comparison depends on order, so moving a synchronous command within the table fails here
  // just as changing its mode does.
  EXPECT_EQ(sync, (std::vector<std::string>{"ping", "open_link", "sync_view_menu", "rth_creds_status",
                                            "rth_creds_clear", "databento_key_save", "databento_key_read",
                                            "databento_key_remove", "iqfeed_history"}));
}

struct LinkCase {
  const char* target;
  bool ok;
  // For an accepted target this is the path appended to the configured site; for a refused one it
  // is the whole error text.
  const char* url_or_error;
};
// GoogleTest prints parameters through this operator; without it a failing case would show up as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const LinkCase& c) {
  return os << '"' << c.target << '"';
}

class OpenLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OpenLink, OpensOnlyTheThreeSitePages) {
  FakeApp app;
  Launches l;
  auto [target, ok, expected] = GetParam();
  auto out = route(app, shell::Dispatcher(l.launcher()), "open_link", Json{{"target", target}});
  EXPECT_EQ(out.ok, ok);
  if (ok) {
    EXPECT_EQ(out.text, "null");
    EXPECT_EQ(l.urls, std::vector<std::string>{app.config().site + expected});
  } else {
    EXPECT_EQ(out.text, expected);
    EXPECT_TRUE(l.urls.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OpenLink,
    ::testing::Values(LinkCase{"website", true, "/"}, LinkCase{"changelog", true, "/changelog"},
                      LinkCase{"support", true, "/support"}, LinkCase{"Website", false, "unknown link target: Website"},
                      LinkCase{"", false, "unknown link target: "},
                      LinkCase{"https://evil.example", false, "unknown link target: https://evil.example"}));

TEST(Dispatcher, OpenLinkFailsWithTheSystemsTextWhenTheBrowserCannotStart) {
  FakeApp app;
  Launches l;
  l.fail = "No such file or directory";
  auto out = route(app, shell::Dispatcher(l.launcher()), "open_link", Json{{"target", "support"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "No such file or directory");
}

TEST(Dispatcher, AsyncCommandsAnswerFromTheRuntime) {
  FakeApp app;
  Launches l;
  // No state is managed yet, so the missing argument has to be reported without one.
  auto out = route(app, shell::Dispatcher(l.launcher()), "ib_bars_contfut", Json{{"symbol", "ES"}});
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text,
            "invalid args `exchange` for command `ib_bars_contfut`: command ib_bars_contfut missing "
            "required key exchange");
  app.states().manage(std::make_shared<rithmic_live::RthLiveState>());
  out = route(app, shell::Dispatcher(l.launcher()), "rth_live_stop", Json::object());
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "null");
}

TEST(Replies, KeepKeyOrderAndWriteNonFiniteNumbersAsNull) {
  Json reply;
  reply["zeta"] = 1;
  reply["alpha"] = std::numeric_limits<double>::quiet_NaN();
  reply["mid"] = std::numeric_limits<double>::infinity();
  reply["low"] = -std::numeric_limits<double>::infinity();
  reply["list"] = Json::array({1.5, std::nan("")});
  // "zeta" comes before "alpha" because keys keep the order of insertion. NaN and both infinities
  // become null, inside arrays too.
  EXPECT_EQ(webview::to_reply_text(reply), R"({"zeta":1,"alpha":null,"mid":null,"low":null,"list":[1.5,null]})");
}

TEST(Replies, FirstAnswerWinsAndADroppedCallIsRejected) {
  std::vector<webview::Outcome> got;
  {
    webview::Responder r([&](webview::Outcome o) { got.push_back(o); });
    r.resolve(Json("a"));
    r.reject("late");
  }
  {
    webview::Responder r([&](webview::Outcome o) { got.push_back(o); });
  }
  // One outcome for each responder: the late reject adds nothing, and the second responder reports
  // its own failure when its scope ends.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].ok);
  EXPECT_EQ(got[0].text, R"("a")");
  EXPECT_FALSE(got[1].ok);
  EXPECT_EQ(got[1].text, "command was dropped without an answer");
}

}  // namespace
