/*
 * Exercises the shell side of the web view: who may call which command, how a call's text is cut
 * and parsed, where a window may navigate, where downloads land, and what the embedded page and
 * its configuration contain. Routing tests pass an Answer's responder to the router with a FakeApp
 * and then read the outcome from that Answer. The JSON tests keep no expected results of their
 * own: they hold the shell's reader and writer against the JSON library on the same input.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <variant>

#include "fake_app.hpp"
#include "shell/embedded.hpp"
#include "webview/assets.hpp"
#include "webview/downloads.hpp"
#include "webview/json.hpp"
#include "webview/launch.hpp"
#include "webview/origin.hpp"
#include "webview/router.hpp"

using testing_support::Answer;
using testing_support::FakeApp;
using webview::Json;

namespace {

// Records the calls that reach it.
class Recorder : public webview::Plugin {
 public:
  // The vector is borrowed, not owned, so it has to outlive the plugin. The tests that use it
  // declare it before the router, which is therefore destroyed first.
  explicit Recorder(std::string name, std::vector<std::string>* seen) : name_(std::move(name)), seen_(seen) {}
  std::string_view name() const override { return name_; }
  bool handle(webview::AppHandle&, const webview::PluginCall& call, const webview::Responder& reply) override {
    // Returning false without touching the responder says that the plugin does not know the
    // command; the router is then expected to answer in its place.
    if (call.command == "set_title") return false;
    seen_->push_back(name_ + "|" + std::string(call.command) + "@" + std::string(call.window));
    reply.resolve(nullptr);
    return true;
  }

 private:
  std::string name_;
  std::vector<std::string>* seen_;
};

struct GrantCase {
  const char* window;
  const char* cmd;
  bool allowed;
};
// Lets the test framework print a failing case as window and command instead of as raw bytes of
// the struct.
std::ostream& operator<<(std::ostream& os, const GrantCase& c) {
  return os << c.window << " " << c.cmd;
}

class Grants : public ::testing::TestWithParam<GrantCase> {};

TEST_P(Grants, EveryPluginCallIsCheckedByWindowLabel) {
  FakeApp app;
  std::vector<std::string> seen;
  webview::Router r;
  // Each plugin named in the table is registered and accepts the commands used there, so a refusal
  // can come from the grant check and not from a missing plugin.
  for (const char* p : {"sql", "webview", "process", "updater", "window-state", "window"})
    r.add_plugin(std::make_unique<Recorder>(p, &seen));
  auto [window, cmd, allowed] = GetParam();
  Answer a;
  r.route(app, "bx://app/index.html", window, cmd, Json::object(), a.responder);
  auto out = a.get();
  EXPECT_EQ(out.ok, allowed) << out.text;
  // A refused call must not reach the plugin at all; an error reply after the plugin had already
  // acted would not be enough.
  EXPECT_EQ(seen.size(), allowed ? 1u : 0u);
  if (!allowed) {
    std::string_view plugin, command;
    ASSERT_TRUE(webview::split_plugin_command(cmd, plugin, command));
    // For the window "settings" and "plugin:sql|load" the text is "sql.load not allowed on window
    // settings".
    EXPECT_EQ(out.text, std::string(plugin) + "." + std::string(command) + " not allowed on window " + window);
  }
}

// Grants go to the label "main" and to labels that start with "chart-", even with nothing after
// the dash. "Main", "main2", "chart" and "xchart-2" each miss by a little, so matching must
// respect case, compare "main" as a whole and anchor the prefix at the start. Even "main" is
// refused commands outside the granted list, such as "sql|drop".
INSTANTIATE_TEST_SUITE_P(
    Matrix, Grants,
    ::testing::Values(GrantCase{"main", "plugin:sql|load", true}, GrantCase{"main", "plugin:sql|execute", true},
                      GrantCase{"chart-2", "plugin:sql|select", true},
                      GrantCase{"chart-anything", "plugin:webview|create_webview_window", true},
                      GrantCase{"chart-", "plugin:process|exit", true},
                      GrantCase{"chart-5", "plugin:updater|download_and_install", true},
                      GrantCase{"main", "plugin:window|title", true}, GrantCase{"main", "plugin:sql|drop", false},
                      GrantCase{"main", "plugin:window-state|save_window_state", false},
                      GrantCase{"main", "plugin:window|set_focus", false},
                      GrantCase{"settings", "plugin:sql|load", false}, GrantCase{"Main", "plugin:sql|load", false},
                      GrantCase{"chart", "plugin:webview|create_webview_window", false},
                      GrantCase{"xchart-2", "plugin:process|restart", false},
                      GrantCase{"main2", "plugin:updater|check", false}));

TEST(Router, AppCommandsNeedNoGrantButOnlyTheAppOrigin) {
  FakeApp app;
  webview::Router r;
  std::vector<std::string> seen;
  r.set_handler([&](webview::AppHandle&, const webview::Invoke& call, const webview::Responder& reply) {
    seen.emplace_back(call.window);
    reply.resolve(nullptr);
    return true;
  });
  // Scheme and host are compared without regard to case, and the query does not matter. The label
  // "any-label" would get no plugin grant, yet it may call an app command.
  for (const char* page : {"bx://app/index.html?view=grid", "BX://APP/index.html"}) {
    Answer a;
    r.route(app, page, "any-label", "ping", Json::object(), a.responder);
    EXPECT_TRUE(a.get().ok) << page;
  }
  // The host must match as a whole, so "app.evil" is foreign although it begins with "app". An
  // empty page address counts as foreign too.
  for (const char* page :
       {"https://evil.example/", "bx://evil/index.html", "file:///tmp/x.html", "about:blank", "", "bx://app.evil/"}) {
    Answer a;
    r.route(app, page, "main", "ping", Json::object(), a.responder);
    auto out = a.get();
    EXPECT_FALSE(out.ok) << page;
    EXPECT_EQ(out.text, webview::kForeignOriginText);
  }
  // Two calls came from the app's pages; the six foreign ones must have been stopped before the
  // handler.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(Router, UnknownPluginCommandsAreNotFound) {
  FakeApp app;
  std::vector<std::string> seen;
  webview::Router r;
  r.add_plugin(std::make_unique<Recorder>("tray", &seen));
  // The first command has a plugin that declines it, the second has no plugin by that name. The
  // page gets the same answer for both.
  for (const char* cmd : {"plugin:tray|set_title", "plugin:menu|append"}) {
    Answer a;
    r.route(app, "bx://app/", "main", cmd, Json::object(), a.responder);
    EXPECT_EQ(a.get().text, "Command " + std::string(cmd) + " not found");
  }
}

// The bridge script writes a call as "<name.length>:<name><args>", the length in UTF-16 code
// units as the page counts it; the shell must cut the name where the page meant it to end.
TEST(CallText, SplitsWhereThePageCountedTheName) {
  struct Case {
    const char* text;
    bool ok;
    const char* cmd;
    const char* args;
  };
  for (const auto& c : std::vector<Case>{
           {"4:ping{}", true, "ping", "{}"},
           {"15:plugin:sql|load{\"db\":\"sqlite:caf\xc3\xa9.db\"}", true, "plugin:sql|load",
            "{\"db\":\"sqlite:caf\xc3\xa9.db\"}"},
           {"4:ping", true, "ping", ""},
           {"4:p\u00efng{}", true, "p\u00efng", "{}"},        // "ï": one unit, two bytes
           {"2:\u20acx{}{}", true, "\u20acx", "{}{}"},        // "€": one unit, three bytes
           {"3:\U0001F600a[1]", true, "\U0001F600a", "[1]"},  // an emoji: two units, four bytes
           {"1:\U0001F600{}", false, "", ""},                 // half of a pair is no name
           {"99:ping{}", false, "", ""},
           {"garbage", false, "", ""},
           {":ping{}", false, "", ""},
           {"x4:ping{}", false, "", ""},
           {"1234567890:ping", false, "", ""},
       }) {
    std::string cmd, args;
    EXPECT_EQ(webview::split_call(c.text, cmd, args), c.ok) << c.text;
    // After a refusal the two output strings are not looked at, so nothing is promised about what
    // they hold.
    if (!c.ok) continue;
    EXPECT_EQ(cmd, c.cmd) << c.text;
    EXPECT_EQ(args, c.args) << c.text;
  }
}

struct NavCase {
  const char* uri;
  webview::Navigation want;
};
std::ostream& operator<<(std::ostream& os, const NavCase& c) {
  return os << c.uri;
}
class Navigation : public ::testing::TestWithParam<NavCase> {};
TEST_P(Navigation, AppWindowsStayOnTheAppOrigin) {
  EXPECT_EQ(webview::classify_navigation(GetParam().uri), GetParam().want) << GetParam().uri;
}
INSTANTIATE_TEST_SUITE_P(Table, Navigation,
                         ::testing::Values(NavCase{"bx://app/index.html", webview::Navigation::Allow},
                                           NavCase{"bx://app/index.html?view=grid#x", webview::Navigation::Allow},
                                           NavCase{"https://devuveruziz.com/support",
                                                   webview::Navigation::OpenInBrowser},
                                           NavCase{"HTTP://example.com", webview::Navigation::OpenInBrowser},
                                           NavCase{"mailto:help@example.com", webview::Navigation::OpenInBrowser},
                                           NavCase{"bx://other/index.html", webview::Navigation::Refuse},
                                           NavCase{"bx://app@evil/index.html", webview::Navigation::Refuse},
                                           NavCase{"file:///etc/passwd", webview::Navigation::Refuse},
                                           NavCase{"javascript:alert(1)", webview::Navigation::Refuse},
                                           // what the page made itself is saved, never shown
                                           NavCase{"data:text/html,<b>x</b>", webview::Navigation::Download},
                                           NavCase{"blob:bx://app/5e1c-7a", webview::Navigation::Download},
                                           NavCase{"blob:https://evil.example/5e1c", webview::Navigation::Refuse},
                                           NavCase{"blob:bx://evil/5e1c", webview::Navigation::Refuse}));

TEST(Downloads, SafeNamesAndFreeNames) {
  // What follows the last slash or backslash is kept, then leading dots and control characters go:
  // "../../.bashrc" becomes "bashrc". When nothing is left, as with "..", the name is "download".
  for (auto [in, want] :
       std::vector<std::pair<const char*, const char*>>{{"devuveruziz-chart.png", "devuveruziz-chart.png"},
                                                        {"../../.bashrc", "bashrc"},
                                                        {"a\\b/c.json", "c.json"},
                                                        {"..", "download"},
                                                        {"", "download"},
                                                        {"x\ny\t.txt", "xy.txt"}})
    EXPECT_EQ(webview::safe_file_name(in), want) << in;

  // The process id keeps parallel runs apart. The parent is removed first, since files left by an
  // earlier run would shift the numbers expected below; it also means that reserve_download has to
  // create the folder itself.
  auto dir = std::filesystem::temp_directory_path() / ("bx-downloads-" + std::to_string(::getpid())) / "Downloads";
  std::filesystem::remove_all(dir.parent_path());
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // The test writes no file between the calls, so the new name each time shows that reserving a
    // name also occupies it.
    auto got = webview::reserve_download(dir, "report.tar.gz");
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(got)) << std::get<std::string>(got);
    names.push_back(std::get<std::filesystem::path>(got).filename().string());
  }
  // The number goes before the last extension, which puts it between "tar" and "gz"; a name
  // without an extension gets it at the end.
  EXPECT_EQ(names, (std::vector<std::string>{"report.tar.gz", "report.tar (1).gz", "report.tar (2).gz"}));
  auto plain = webview::reserve_download(dir, "notes");
  EXPECT_EQ(std::get<std::filesystem::path>(plain).filename(), "notes");
  EXPECT_EQ(std::get<std::filesystem::path>(webview::reserve_download(dir, "notes")).filename(), "notes (1)");

  // Without the write bit no new file can be created in the folder, which must come back as a
  // message in the variant's other alternative.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto refused = webview::reserve_download(dir, "x.json");
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_NE(std::get<std::string>(refused).find("Could not write"), std::string::npos);
  }
  // The write bit has to return before the cleanup, because deleting the files inside needs it.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  std::filesystem::remove_all(dir.parent_path());

  ::setenv("XDG_DOWNLOAD_DIR", "/tmp/dl-here", 1);
  // The environment variable wins over the folder passed in, which serves once the variable is
  // gone. It is set for the whole process, so it is removed again before the second check.
  EXPECT_EQ(webview::download_dir("/home/u/Configured"), "/tmp/dl-here");
  ::unsetenv("XDG_DOWNLOAD_DIR");
  EXPECT_EQ(webview::download_dir("/home/u/Configured"), "/home/u/Configured");
}

TEST(Origin, WindowAddressesResolveOnlyToAppPages) {
  EXPECT_EQ(webview::resolve_window_url("index.html?view=grid"), "bx://app/index.html?view=grid");
  EXPECT_EQ(webview::resolve_window_url("/index.html"), "bx://app/index.html");
  EXPECT_EQ(webview::resolve_window_url("bx://app/index.html"), "bx://app/index.html");
  // An address that starts with two slashes keeps the scheme but names another host, and browsers
  // may read backslashes as slashes, so neither may pass as a relative path. A trailing newline
  // spoils an otherwise good name.
  for (const char* bad : {"https://example.com/", "http://localhost:1420/", "//example.com/x", "file:///tmp/a.html",
                          "javascript:alert(1)", "data:text/html,x", "bx://evil/", "\\\\host\\x", "index.html\n"})
    EXPECT_FALSE(webview::resolve_window_url(bad)) << bad;
}

TEST(Origin, OnlyTheAppOriginGetsNotificationsAndNothingElseIsGranted) {
  using webview::PermissionKind;
  EXPECT_TRUE(webview::grant_permission(PermissionKind::Notification, "bx://app/index.html"));
  EXPECT_FALSE(webview::grant_permission(PermissionKind::Notification, "https://example.com/"));
  EXPECT_FALSE(webview::grant_permission(PermissionKind::Notification, "bx://app.evil/index.html"));
  // Being the app's own page is not enough: any other kind of permission is refused there as well.
  EXPECT_FALSE(webview::grant_permission(PermissionKind::Other, "bx://app/index.html"));
}

TEST(Origin, RequestPaths) {
  EXPECT_EQ(webview::app_request_path("bx://app/"), "/index.html");
  EXPECT_EQ(webview::app_request_path("bx://app"), "/index.html");
  // Query and fragment are cut off, because the result has to equal a path in the table of
  // embedded files.
  EXPECT_EQ(webview::app_request_path("bx://app/assets/a.js?v=1#h"), "/assets/a.js");
  EXPECT_FALSE(webview::app_request_path("https://app/assets/a.js"));
}

TEST(EmbeddedPage, EveryFileDecompressesToItsSizeAndTheIndexIsThePage) {
  const auto& table = embedded::assets();
  // Guards the loop below, which would pass without checking anything if the table were empty.
  ASSERT_GT(table.size(), 1u);
  for (const auto& a : table.all()) {
    auto bytes = webview::decompress(a);
    ASSERT_TRUE(bytes) << a.path;
    EXPECT_EQ(bytes->size(), a.size) << a.path;
  }
  // find gives a pointer to the entry, or null for a path that the table does not hold.
  auto index = webview::decompress(*table.find("/index.html"));
  EXPECT_NE(index->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(table.find("/missing.js"), nullptr);
  EXPECT_EQ(webview::mime_type("/assets/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(webview::mime_type("/assets/f.woff2"), "font/woff2");
  EXPECT_EQ(webview::mime_type("/noext"), "application/octet-stream");
}

TEST(EmbeddedPage, ConfigurationAndPolicy) {
  FakeApp app;
  const auto& c = app.config();
  EXPECT_EQ(c.product_name, "DevuverUziz");
  EXPECT_EQ(c.version, "0.2.9");
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].width, 1480);
  EXPECT_EQ(c.windows[0].min_height, 640);
  EXPECT_EQ(c.updater.endpoints.at(0).substr(0, 8), "https://");
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  // A policy with a hash in script-src lets the browser run the inline script whose content has
  // that hash. The hash is taken from the embedded files, so the configured policy must follow
  // when the page's script changes.
  auto hash = embedded::assets().csp_hashes().at(0);
  EXPECT_EQ(c.csp.substr(0, 21), "default-src 'self'; s");
  EXPECT_NE(c.csp.find("script-src 'self' " + hash + ";"), std::string::npos);
  EXPECT_NE(c.csp.find("img-src 'self' data: blob:"), std::string::npos);
}

}  // namespace

// A restart must run the file the process was started from, with the same arguments, even after an
// update has replaced that file (when /proc/self/exe would name the old, deleted one).
TEST(LaunchCommand, NamesTheRealExecutableAndItsArguments) {
  const auto c = webview::LaunchCommand::of_this_process();
  EXPECT_NE(c.path, "/proc/self/exe");
  EXPECT_TRUE(std::filesystem::path(c.path).is_absolute());
  // Tied to the name of the test program; renaming that target means changing it here and in the
  // check of the first argument.
  EXPECT_EQ(std::filesystem::path(c.path).filename(), "bx_shell_tests");
  // The arguments include the program name at index 0, so the list must not be empty before it is
  // read.
  ASSERT_FALSE(c.args.empty());
  EXPECT_EQ(std::filesystem::path(c.args[0]).filename(), "bx_shell_tests");
}

namespace {

// The same value, down to the kind of each number (the library's == takes 1 and 1u as equal).
bool same(const Json& a, const Json& b) {
  // The library keeps signed, unsigned and floating numbers as separate types, so comparing types
  // tells them apart. Equal sizes let the loops below walk both values in step without running
  // past the end of the second.
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    auto x = a.begin(), y = b.begin();
    for (; x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same(*x, *y)) return false;
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  // Comparing bits tells -0.0 from 0.0, which == would accept as equal, and catches an error in
  // the last digit.
  if (a.is_number_float())
    return std::bit_cast<std::uint64_t>(a.get<double>()) == std::bit_cast<std::uint64_t>(b.get<double>());
  return a == b;
}

class ArgsText : public ::testing::TestWithParam<const char*> {};

// Call arguments read as the JSON library reads them, malformed ones included.
TEST_P(ArgsText, ReadAsTheLibraryReadsThem) {
  const std::string text = GetParam();
  Json ours = webview::parse_json(text);
  // The null is the absent callback, and false turns exceptions off, so malformed text gives a
  // discarded value that can be compared with the shell's result.
  Json library = Json::parse(text, nullptr, false);
  EXPECT_EQ(ours.is_discarded(), library.is_discarded()) << text;
  if (!library.is_discarded()) {
    EXPECT_TRUE(same(ours, library)) << text << " -> " << ours.dump();
  }
}

// The number cases sit on type borders: 18446744073709551615 is the largest unsigned 64-bit value
// and one more no longer fits, as with -9223372036854775808 and one less. Others cover overflow,
// underflow, a repeated key, surrogate escapes, invalid UTF-8, a raw control character, a byte
// order mark and text after the end.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgsText,
    ::testing::Values("{}", " { } ", "[]", "null", "true", "false", "0", "-0", "7", "-7", "1.5", "-0.0", "1e3", "1E-3",
                      "2.5e+2", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                      "-9223372036854775809", "1e400", "-1e400", "5e-324", "1e-400", "0.1", "6001.25",
                      "1234567890.123456789", "{\"db\":\"sqlite:x.db\",\"v\":[1,-2,3.5]}", "{\"a\":1,\"a\":2,\"b\":3}",
                      "{\"z\":1,\"a\":{\"y\":[],\"b\":{}}}", "\"tab\\there\"", "\"caf\xc3\xa9\"", "\"bad \xff\"",
                      "\"\\u00e9\\ud83d\\ude00\"", "\"ctl\x01\"", "01", "1.", ".5", "-", "+1", "1e", "[1,]", "{,}",
                      "{\"a\" 1}", "{\"a\":1,}", "[1 2]", "\"open", "tru", "nul", "{} x", "[[[[[[[[[[]]]]]]]]]]",
                      "\xef\xbb\xbf{}", "{\"a\":\"$1 ?2 :k\",\"b\":[null,true,false,\"\"]}", " \t\r\n[ 1 , 2 ]\n"));

// Insert-sized calls, the shape the history cache sends, with random values.
TEST(ArgsText, ManyValuesReadAsTheLibraryReadsThem) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> px(-1e7, 1e7);
  Json values = Json::array();
  for (int i = 0; i < 2000; ++i) {
    values.push_back("ESZ6");
    // Shifting a random 64-bit value right by 0 to 63 bits gives integers of every length and both
    // signs, not just very long ones.
    values.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 64));
    values.push_back(rng());
    // Rounds to quarters, so 1234.3 becomes 1234.25; the next value keeps its full run of digits.
    values.push_back(std::round(px(rng) * 4) / 4);
    values.push_back(px(rng));
    // The mask clears the lowest exponent bit. An infinity or NaN needs all exponent bits set, so
    // neither can occur; JSON has no way to write them, and dump would put null in their place.
    values.push_back(std::bit_cast<double>(rng() & 0xffefffffffffffffULL));
  }
  const std::string text = Json{{"db", "sqlite:x.db"}, {"query", "INSERT ..."}, {"values", values}}.dump();
  EXPECT_TRUE(same(webview::parse_json(text), Json::parse(text)));
}

}  // namespace

// Long texts in a reply are written by the shell's own quoting; the reply must read exactly as
// the library writes it, escapes, non-ASCII characters and invalid bytes included.
TEST(ReplyText, LongTextsReadAsTheLibraryWritesThem) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 127);
  // These are sequences that random single bytes would seldom or never form: characters of two and
  // four bytes, and runs that need escaping.
  const std::string pieces[] = {"caf\xC3\xA9", "\xF0\x9F\x98\x80", "\"quoted\"",
                                "back\\slash", "\x01\x1f\x7f",     "tab\tnew\nline\rform\fbell\b"};
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 70000) {
      // Draws 0 to 15 out of 128 add a whole piece, about one in eight; the rest add a single byte
      // from 0 to 127, quotes, backslashes and control characters included.
      if (byte(rng) < 16)
        text += pieces[static_cast<std::size_t>(byte(rng)) % std::size(pieces)];
      else
        text += static_cast<char>(byte(rng));
    }
    if (round == 3) text += "\xff\xfe broken";  // invalid UTF-8: the library's replacement holds
    // The short "tail" and the number stand beside the long body, so the shell's quoting has to
    // fit into the library's output for the rest of the object.
    webview::Json reply = webview::Json::object();
    reply["status"] = 200;
    reply["body"] = text;
    reply["tail"] = "short";
    // The expected text is compact, keeps non-ASCII characters as they are and replaces invalid
    // bytes. The library's default handler would throw on the broken text of the last round.
    EXPECT_EQ(webview::to_reply_text(reply), reply.dump(-1, ' ', false, webview::Json::error_handler_t::replace))
        << "round " << round;
    // The same text as the whole reply, with no object around it, must be quoted the same way.
    webview::Json alone = text;
    EXPECT_EQ(webview::to_reply_text(alone), alone.dump(-1, ' ', false, webview::Json::error_handler_t::replace));
  }
}
