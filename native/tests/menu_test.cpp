/*
 * Checks the application menu without a real window system: what the menu bar holds, how it is
 * adapted for Linux, which window a click reaches and how the view check marks follow the page.
 * Most behaviour tests start with menu::install on a MenuApp, which keeps the bar and click
 * handler it is given and makes one fake check for each check entry. A test then fires the stored
 * handler or sends sync_view_menu through the dispatcher, and looks at the recorded events or the
 * marks. Install has to come first, because the handler and the marks do not exist before it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <map>

#include "fake_app.hpp"
#include "shell/dispatcher.hpp"
#include "shell/menu.hpp"

using testing_support::Answer;
using webview::Json;
using webview::MenuEntryKind;
using webview::SystemAction;

namespace {

// A window that can differ in label and focus and answers everything else with fixed values. The
// setters report success without changing anything, so set_focus does not alter is_focused.
class FocusWindow final : public webview::Window {
 public:
  FocusWindow(std::string label, bool focused) : label_(std::move(label)), focused_(focused) {}
  const std::string& label() const override { return label_; }
  std::optional<webview::Monitor> current_monitor() const override { return std::nullopt; }
  std::optional<webview::Size> outer_size() const override { return std::nullopt; }
  std::optional<webview::Size> inner_size() const override { return std::nullopt; }
  std::optional<webview::Position> outer_position() const override { return std::nullopt; }
  double scale_factor() const override { return 1; }
  bool is_maximized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_focused() const override { return focused_; }
  std::string title() const override { return "DevuverUziz"; }
  bool set_inner_size(webview::Size) override { return true; }
  bool set_position(webview::Position) override { return true; }
  bool center() override { return true; }
  bool set_maximized(bool) override { return true; }
  bool set_fullscreen(bool) override { return true; }
  bool set_decorated(bool) override { return true; }
  bool set_visible(bool) override { return true; }
  bool set_focus() override { return true; }
  bool close() override { return true; }
  void emit(const std::string&, const std::string&) override {}

 private:
  std::string label_;
  bool focused_;
};

// A check mark held in memory. set_checked follows the shell's convention that an empty optional
// means success and a string is the error.
class FakeCheck final : public webview::MenuCheck {
 public:
  explicit FakeCheck(bool on) : on(on) {}
  bool checked() const override { return on; }
  std::optional<std::string> set_checked(bool v) override {
    // A failing mark keeps its old value, which lets a test tell a refused change from a completed
    // one.
    if (fail) return std::string("cannot set the mark");
    on = v;
    return std::nullopt;
  }
  bool on;
  bool fail = false;
};

// The fake shell with a menu: it keeps the bar and the click handler, and records where events go.
class MenuApp : public testing_support::FakeApp {
 public:
  std::optional<std::string> set_menu(const webview::MenuBar& b, webview::MenuClick c) override {
    // Refusal comes before anything is stored, so a refused menu leaves the bar, the handler and
    // the checks empty.
    if (refuse) return std::string("menu refused");
    bar = b;
    click = std::move(c);
    // Each check starts with the mark its entry asks for and is found by the entry's id. Shared
    // ownership lets the installed menu state and the test look at the same object.
    for (const auto& m : b.menus)
      for (const auto& e : m.entries)
        if (e.kind == MenuEntryKind::Check) checks[e.id] = std::make_shared<FakeCheck>(e.checked);
    return std::nullopt;
  }
  std::shared_ptr<webview::MenuCheck> menu_check(std::string_view id) override {
    // The map is keyed by std::string, so the view is copied for the lookup. An id that is not a
    // check entry gives null.
    auto it = checks.find(std::string(id));
    return it == checks.end() ? nullptr : it->second;
  }
  // Events are kept in the order they were sent, so a test can check both the number of deliveries
  // and their targets.
  void emit_to(const std::string& label, const std::string& e, const Json& p) override {
    sent.push_back({label, e, p});
  }

  struct Sent {
    std::string label, event;
    Json payload;
  };
  bool refuse = false;
  webview::MenuBar bar;
  webview::MenuClick click;
  std::map<std::string, std::shared_ptr<FakeCheck>> checks;
  std::vector<Sent> sent;
};

// Searches the menus in order and returns the first match, or null. The pointer leads into the bar
// passed in, so the caller must keep that bar alive while using it.
const webview::MenuEntry* find_entry(const webview::MenuBar& bar, std::string_view id) {
  for (const auto& m : bar.menus)
    for (const auto& e : m.entries)
      if (e.id == id) return &e;
  return nullptr;
}

TEST(MenuBar, HoldsTheSixMenusWithTheirItemsSeparatorsAndSystemItems) {
  auto bar = menu::menu_bar();
  std::vector<std::string> titles;
  int ids = 0, checks = 0, separators = 0, system = 0;
  for (const auto& m : bar.menus) {
    titles.push_back(m.title);
    for (const auto& e : m.entries) {
      // Each comparison adds 0 or 1. The counts are independent: a check entry with an id raises
      // both ids and checks.
      ids += !e.id.empty();
      checks += e.kind == MenuEntryKind::Check;
      separators += e.kind == MenuEntryKind::Separator;
      system += e.kind == MenuEntryKind::System;
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"DevuverUziz", "File", "Edit", "View", "Window", "Help"}));
  // The item table further down has 23 rows as well. A new item with an id needs this count
  // raised, and a row there if its text and accelerator are to be checked.
  EXPECT_EQ(ids, 23);
  EXPECT_EQ(checks, 4);
  EXPECT_EQ(separators, 10);
  EXPECT_EQ(system, 11);

  std::vector<std::string> help;
  // Separators appear as "--", so the comparison fixes where they stand as well as the order of
  // the items.
  for (const auto& e : bar.menus[5].entries) help.push_back(e.kind == MenuEntryKind::Separator ? "--" : e.id);
  EXPECT_EQ(help, (std::vector<std::string>{"shortcuts", "whatsnew", "terms", "--", "feedback", "help-support",
                                            "help-website"}));
  std::vector<SystemAction> edit;
  // Every entry adds one element, so the Edit menu must hold exactly these four, with no separator
  // between them.
  for (const auto& e : bar.menus[2].entries) edit.push_back(e.system);
  EXPECT_EQ(edit, (std::vector<SystemAction>{SystemAction::Cut, SystemAction::Copy, SystemAction::Paste,
                                             SystemAction::SelectAll}));
}

struct ItemCase {
  const char* id;
  const char* text;
  const char* accelerator;
};
// gtest prints a failing parameter through this operator, so the report shows the item's id.
std::ostream& operator<<(std::ostream& os, const ItemCase& c) {
  return os << c.id;
}

class MenuItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P(MenuItems, CarryTheirTextAndAccelerator) {
  auto bar = menu::menu_bar();
  auto* e = find_entry(bar, GetParam().id);
  // Stops here if the id is unknown, since the next lines read through the pointer.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, GetParam().text);
  EXPECT_EQ(e->accelerator, GetParam().accelerator);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuItems,
    ::testing::Values(ItemCase{"about", "About DevuverUziz", ""},
                      ItemCase{"check-updates", "Check for Updates\u2026", ""},
                      ItemCase{"settings", "Settings\u2026", "CmdOrCtrl+,"},
                      ItemCase{"import-csv", "Import CSV\u2026", "CmdOrCtrl+I"},
                      ItemCase{"export-png", "Export Chart as PNG", "CmdOrCtrl+E"},
                      ItemCase{"export-workspace", "Export Workspace\u2026", ""},
                      ItemCase{"import-workspace", "Import Workspace\u2026", ""},
                      ItemCase{"view-multi", "Multi-day", ""}, ItemCase{"view-composite", "Composite", ""},
                      ItemCase{"fit-recent", "Fit Recent Days", ""}, ItemCase{"fit-all", "Fit All Days", ""},
                      ItemCase{"toggle-rail", "Controls", ""}, ItemCase{"toggle-insights", "Daro'd Ozev", ""},
                      ItemCase{"new-chart-window", "New Chart Window", "CmdOrCtrl+Shift+N"},
                      ItemCase{"new-chart-tab", "New Chart Tab", "CmdOrCtrl+T"},
                      ItemCase{"new-grid-window", "New Grid Window", ""}, ItemCase{"new-grid-tab", "New Grid Tab", ""},
                      ItemCase{"shortcuts", "Keyboard Shortcuts", ""}, ItemCase{"whatsnew", "What's New", ""},
                      ItemCase{"terms", "Terms & Risk Disclosure", ""}, ItemCase{"feedback", "Send Feedback\u2026", ""},
                      ItemCase{"help-support", "DevuverUziz Support", ""},
                      ItemCase{"help-website", "DevuverUziz Website", ""}));

TEST(MenuBar, OnLinuxLeavesOutServicesAndHidingWithoutDoubledSeparators) {
  auto bar = menu::menu_bar();
  std::vector<std::string> shown;
  // System entries are listed by their text and the others by id. With the entries between
  // "settings" and Quit left out, the separators around them must shrink to one.
  for (const auto& e : webview::linux_entries(bar.menus[0]))
    shown.push_back(e.kind == MenuEntryKind::Separator ? "--" : e.kind == MenuEntryKind::System ? e.text : e.id);
  EXPECT_EQ(shown, (std::vector<std::string>{"about", "check-updates", "--", "settings", "--", "Quit DevuverUziz"}));
  // The File menu must keep its number of entries, which shows that the Linux filter does not drop
  // entries it has no reason to.
  EXPECT_EQ(webview::linux_entries(bar.menus[1]).size(), bar.menus[1].entries.size());
}

TEST(MenuBar, AcceleratorsInGtkNotation) {
  // The modifier becomes <Primary> and the letter goes to lower case, while a comma needs its key
  // name. An unknown modifier such as Hyper gives an empty string and not a partial accelerator.
  EXPECT_EQ(webview::gtk_accelerator_name("CmdOrCtrl+Shift+N"), "<Primary><Shift>n");
  EXPECT_EQ(webview::gtk_accelerator_name("CmdOrCtrl+,"), "<Primary>comma");
  EXPECT_EQ(webview::gtk_accelerator_name("CmdOrCtrl+T"), "<Primary>t");
  EXPECT_EQ(webview::gtk_accelerator_name(""), "");
  EXPECT_EQ(webview::gtk_accelerator_name("Hyper+X"), "");
}

struct RouteCase {
  std::vector<std::pair<std::string, bool>> windows;  // label, focused
  std::string target;
};
std::ostream& operator<<(std::ostream& os, const RouteCase& c) {
  // A star marks the focused window, so a case prints as "main chart-2 chart-3* -> chart-3".
  for (const auto& [label, focused] : c.windows) os << label << (focused ? "*" : "") << " ";
  return os << "-> " << c.target;
}

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, AClickGoesToExactlyOneWindow) {
  MenuApp app;
  std::vector<std::unique_ptr<FocusWindow>> owned;
  for (const auto& [label, focused] : GetParam().windows) {
    // The app keeps plain pointers, so this vector has to own the windows until the click has been
    // handled.
    owned.push_back(std::make_unique<FocusWindow>(label, focused));
    app.windows[label] = owned.back().get();
  }
  // install returns an optional error, so a false value means success.
  ASSERT_FALSE(menu::install(app));
  // Calls the handler that install gave to set_menu, just as the shell would on a real click.
  app.click(app, "fit-all");
  ASSERT_EQ(app.sent.size(), 1u);
  EXPECT_EQ(app.sent[0].label, GetParam().target);
  EXPECT_EQ(app.sent[0].event, "bx-menu");
  EXPECT_EQ(app.sent[0].payload, Json("fit-all"));
}

// A focused chart window gets the click itself. With no focus, or with focus on a label such as
// "foo", it goes to "main". The last case shows that "main" is the target even when no window of
// that name is listed.
INSTANTIATE_TEST_SUITE_P(Focus, Routing,
                         ::testing::Values(RouteCase{{{"main", false}, {"chart-2", false}, {"chart-3", true}},
                                                     "chart-3"},
                                           RouteCase{{{"main", false}, {"chart-3", false}}, "main"},
                                           RouteCase{{{"main", false}, {"foo", true}}, "main"},
                                           RouteCase{{{"main", true}, {"chart-2", false}}, "main"},
                                           RouteCase{{{"chart-4", false}}, "main"}));

TEST(Routing, TheFirstQualifyingFocusedLabelWins) {
  // "foo" does not qualify, and "chart-" comes before "main", so it wins; the bare prefix is
  // enough.
  EXPECT_EQ(menu::route_target({"foo", "chart-", "main"}), "chart-");
  // Neither label qualifies, because the dash is required and case matters. The result "main" is
  // the fallback here, not a match with "Main".
  EXPECT_EQ(menu::route_target({"chart", "Main"}), "main");
}

TEST(Install, RegistersTheFourViewChecksWithTheirInitialMarks) {
  MenuApp app;
  ASSERT_FALSE(menu::install(app));
  auto& checks = app.state<menu::MenuChecks>();
  EXPECT_TRUE(checks.multi->checked());
  EXPECT_FALSE(checks.composite->checked());
  EXPECT_TRUE(checks.rail->checked());
  EXPECT_FALSE(checks.insights->checked());
  // Compares the pointers: the registered state must hold the shell's own check object, or later
  // changes would not reach the visible menu.
  EXPECT_EQ(checks.composite, app.checks.at("view-composite"));
}

TEST(Install, AMenuTheShellRefusesFailsWithoutRegisteringAnything) {
  MenuApp app;
  app.refuse = true;
  // The shell's error text is passed on unchanged, and the state must not be registered for a menu
  // that was never shown.
  EXPECT_EQ(menu::install(app), std::optional<std::string>("menu refused"));
  EXPECT_FALSE(app.states().has<menu::MenuChecks>());
}

// The view and the first two flags are what the page sends; multi and composite are the marks
// expected from the view name. The rail and insights marks must equal the flags sent.
struct SyncCase {
  const char* view;
  bool rail, insights;
  bool multi, composite;
};
std::ostream& operator<<(std::ostream& os, const SyncCase& c) {
  return os << c.view << (c.rail ? " rail" : "") << (c.insights ? " insights" : "");
}

class SyncViewMenu : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncViewMenu, SetsTheFourMarksThroughTheCommand) {
  MenuApp app;
  ASSERT_FALSE(menu::install(app));
  auto p = GetParam();
  shell::Dispatcher dispatch(links::Launcher{});
  // Collects the command's reply; get() hands over the outcome that the responder received.
  Answer a;
  ASSERT_TRUE(
      dispatch(app,
               webview::Invoke{
                   "sync_view_menu", {{"view", p.view}, {"railShown", p.rail}, {"insightsOpen", p.insights}}, "main"},
               a.responder));
  auto out = a.get();
  ASSERT_TRUE(out.ok) << out.text;
  // The command has no result to report, so a success is answered with JSON null.
  EXPECT_EQ(out.text, "null");
  EXPECT_EQ(app.checks.at("view-multi")->on, p.multi);
  EXPECT_EQ(app.checks.at("view-composite")->on, p.composite);
  EXPECT_EQ(app.checks.at("toggle-rail")->on, p.rail);
  EXPECT_EQ(app.checks.at("toggle-insights")->on, p.insights);
}

// The view name is matched with its case: "Multi" clears both view marks, as the unrelated
// "single" does. The "composite" case also shows that the mark set on multi at install is taken
// away.
INSTANTIATE_TEST_SUITE_P(Views, SyncViewMenu,
                         ::testing::Values(SyncCase{"composite", false, true, false, true},
                                           SyncCase{"multi", true, false, true, false},
                                           SyncCase{"Multi", true, true, false, false},
                                           SyncCase{"single", false, false, false, false}));

TEST(SyncViewMenuFailure, StopsAtTheFirstMarkThatCannotBeSet) {
  MenuApp app;
  ASSERT_FALSE(menu::install(app));
  // The rail is third in the order multi, composite, rail, insights, so there are marks on both
  // sides of the failure to check.
  app.checks.at("toggle-rail")->fail = true;
  EXPECT_THROW(menu::sync_view_menu(app.state<menu::MenuChecks>(), "composite", false, true), std::runtime_error);
  // The two view marks changed before the failure and are not rolled back. The rail keeps its
  // initial true although false was asked for, and insights is not reached, so it stays false
  // although true was asked for.
  EXPECT_FALSE(app.checks.at("view-multi")->on);
  EXPECT_TRUE(app.checks.at("view-composite")->on);
  EXPECT_TRUE(app.checks.at("toggle-rail")->on);
  EXPECT_FALSE(app.checks.at("toggle-insights")->on);
}

TEST(SyncViewMenuFailure, ArgumentsOfTheWrongTypeChangeNoMark) {
  MenuApp app;
  ASSERT_FALSE(menu::install(app));
  shell::Dispatcher dispatch(links::Launcher{});
  Answer a;
  // railShown is a string here where a boolean is needed, while the view name is valid.
  dispatch(
      app,
      webview::Invoke{"sync_view_menu", {{"view", "composite"}, {"railShown", "no"}, {"insightsOpen", true}}, "main"},
      a.responder);
  EXPECT_FALSE(a.get().ok);
  // "composite" would have switched both of these marks. They keep their initial values, so the
  // arguments have to be read and checked before the first mark is set.
  EXPECT_TRUE(app.checks.at("view-multi")->on);
  EXPECT_FALSE(app.checks.at("view-composite")->on);
}

}  // namespace
