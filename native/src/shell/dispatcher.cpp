/*
 * Holds the fixed table of commands the page can call and carries each call from its name to an
 * answer. A call is looked up by name, its arguments are checked against the row's specs, and the
 * body then runs inline or in a coroutine spawned on the runtime. Either way a thrown
 * std::exception becomes a rejection carrying its text. The table is built once and not changed
 * afterwards, so a spawned task can keep a bare pointer to its row. Specs and bodies must agree,
 * because bodies read arguments by key and type and rely on the check having run first.
 */
#include "shell/dispatcher.hpp"

#include <exception>
#include <stdexcept>

#include "chart_feed/commands.hpp"
#include "chart_feed/diagnostics.hpp"
#include "databento_live/commands.hpp"
#include "rithmic_live/commands.hpp"
#include "runtime/runtime.hpp"
#include "shell/history_commands.hpp"
#include "shell/menu.hpp"

namespace shell {
namespace {

using K = ArgKind;

// Leaves the sync slot empty. The dispatcher chooses the slot by mode alone, and calling an empty
// std::function throws std::bad_function_call, so a row's mode must match the slot that is filled.
Command async_cmd(std::string_view name, std::vector<ArgSpec> args, AsyncBody body) {
  return {name, Mode::Async, std::move(args), {}, std::move(body)};
}

// Command names are stored as string views, so each row must use a literal or other text that
// lives as long as the table. A key in a row's specs has to be spelled exactly as the body reads
// it.
std::vector<Command> build_table() {
  std::vector<Command> t;
  t.push_back({"ping", Mode::Sync, {}, [](CommandEnv&) -> Json { return std::string(kPingReply); }, {}});
  t.push_back({"open_link",
               Mode::Sync,
               {{"target", K::Text}},
               [](CommandEnv& env) -> Json {
                 // The page sends a target name, not an address: the site comes from the app's
                 // configuration. An unknown name or a launcher failure throws, and the page gets
                 // that text as a rejection; success answers null.
                 links::open_link(env.launcher, env.app.config().site, env.args["target"].get<std::string>());
                 return nullptr;
               },
               {}});
  t.push_back({"sync_view_menu",
               Mode::Sync,
               {{"view", K::Text}, {"railShown", K::Bool}, {"insightsOpen", K::Bool}},
               [](CommandEnv& env) -> Json {
                 // MenuChecks is registered by menu::install during setup, so this command depends
                 // on setup having succeeded. The marks are changed before the call returns, on
                 // the thread that dispatched it.
                 menu::sync_view_menu(env.app.state<menu::MenuChecks>(), env.args["view"].get<std::string>(),
                                      env.args["railShown"].get<bool>(), env.args["insightsOpen"].get<bool>());
                 return nullptr;
               },
               {}});
  // Coroutine functions with the AsyncBody signature go into the row directly, without a lambda.
  // They receive the app, their own copy of the arguments and the calling window's label.
  t.push_back(async_cmd("ib_direct_connect", {{"host", K::Text}, {"port", K::U16}, {"clientId", K::I32}},
                        chart_feed::cmd_ib_direct_connect));
  t.push_back(async_cmd("ib_direct_status", {}, chart_feed::cmd_ib_direct_status));
  t.push_back(async_cmd("ib_direct_disconnect", {}, chart_feed::cmd_ib_direct_disconnect));
  t.push_back(async_cmd(
      "ib_bars",
      {{"symbol", K::Text}, {"exchange", K::Text}, {"contractMonth", K::Text}, {"days", K::I64}, {"sinceMs", K::I64}},
      chart_feed::cmd_ib_bars));
  t.push_back(async_cmd("ib_release", {{"symbol", K::Text}, {"contractMonth", K::Text}}, chart_feed::cmd_ib_release));
  t.push_back(async_cmd("ib_ticks", {{"symbol", K::Text}, {"exchange", K::Text}, {"contractMonth", K::Text}},
                        chart_feed::cmd_ib_ticks));
  t.push_back(async_cmd(
      "ib_bars_range",
      {{"symbol", K::Text}, {"exchange", K::Text}, {"contractMonth", K::Text}, {"days", K::I64}, {"endMs", K::I64}},
      chart_feed::cmd_ib_bars_range));
  t.push_back(async_cmd(
      "ib_bars_daily",
      {{"symbol", K::Text}, {"exchange", K::Text}, {"contractMonth", K::Text}, {"years", K::I32}, {"endMs", K::I64}},
      chart_feed::cmd_ib_bars_daily));
  t.push_back(
      async_cmd("ib_bars_contfut", {{"symbol", K::Text}, {"exchange", K::Text}}, chart_feed::cmd_ib_bars_contfut));
  t.push_back(
      async_cmd("ib_depth_probe", {{"symbol", K::Text}, {"exchange", K::Text}}, chart_feed::cmd_ib_depth_probe));
  t.push_back(async_cmd("ib_doctor_check",
                        {{"host", K::Text},
                         {"ports", K::U16List},
                         {"clientId", K::I32},
                         {"symbol", K::Text, true},
                         {"exchange", K::Text, true},
                         {"contractMonth", K::Text, true}},
                        chart_feed::cmd_ib_doctor_check));
  t.push_back(async_cmd("rth_live_start",
                        {{"symbol", K::Text},
                         {"exchange", K::Text},
                         {"storeKey", K::Text},
                         {"generation", K::U64},
                         {"owner", K::Text, true},
                         {"user", K::Text, true},
                         {"password", K::Text, true},
                         {"systemName", K::Text, true},
                         {"url", K::Text, true},
                         {"remember", K::Bool, true}},
                        rithmic_live::cmd_rth_live_start));
  t.push_back(async_cmd("rth_live_subscribe",
                        {{"symbol", K::Text}, {"exchange", K::Text}, {"storeKey", K::Text}, {"generation", K::U64}},
                        rithmic_live::cmd_rth_live_subscribe));
  t.push_back(async_cmd("rth_live_release", {{"owner", K::Text}}, rithmic_live::cmd_rth_live_release));
  t.push_back(async_cmd("rth_live_status", {}, rithmic_live::cmd_rth_live_status));
  t.push_back(async_cmd("rth_live_stop", {}, rithmic_live::cmd_rth_live_stop));
  t.push_back(
      async_cmd("rth_front_month", {{"symbol", K::Text}, {"exchange", K::Text}}, rithmic_live::cmd_rth_front_month));
  t.push_back(async_cmd("rth_list_systems", {{"url", K::Text, true}}, rithmic_live::cmd_rth_list_systems));
  t.push_back(async_cmd("rth_load_ticks",
                        {{"symbol", K::Text}, {"exchange", K::Text}, {"startMs", K::I64}, {"endMs", K::I64}},
                        rithmic_live::cmd_rth_load_ticks));
  t.push_back(async_cmd("rth_load_time_bars",
                        {{"symbol", K::Text}, {"exchange", K::Text}, {"startMs", K::I64}, {"endMs", K::I64}},
                        rithmic_live::cmd_rth_load_time_bars));
  // The credential commands need only the app handle, so the lambda adapts them to the SyncBody
  // signature. As Sync rows they have finished and answered by the time the dispatcher returns.
  t.push_back({"rth_creds_status",
               Mode::Sync,
               {},
               [](CommandEnv& env) -> Json { return rithmic_live::rth_creds_status(env.app); },
               {}});
  t.push_back({"rth_creds_clear",
               Mode::Sync,
               {},
               [](CommandEnv& env) -> Json { return rithmic_live::rth_creds_clear(env.app); },
               {}});
  t.push_back(async_cmd("db_live_start",
                        {{"key", K::Text},
                         {"dataset", K::Text},
                         {"symbol", K::Text},
                         {"storeKey", K::Text},
                         {"generation", K::U64},
                         {"replayStartMs", K::I64, true},
                         {"heartbeatSecs", K::U64, true},
                         {"owner", K::Text, true}},
                        databento_live::cmd_db_live_start));
  t.push_back(
      async_cmd("db_live_subscribe",
                {{"symbol", K::Text}, {"storeKey", K::Text}, {"generation", K::U64}, {"replayStartMs", K::I64, true}},
                databento_live::cmd_db_live_subscribe));
  t.push_back(async_cmd("db_live_release", {{"owner", K::Text}}, databento_live::cmd_db_live_release));
  t.push_back(async_cmd("db_live_stop", {}, databento_live::cmd_db_live_stop));
  t.push_back(async_cmd("db_live_status", {}, databento_live::cmd_db_live_status));
  // The params argument is a list of pairs rather than an object, which lets the same name occur
  // twice and keeps the page's order.
  t.push_back(async_cmd("databento_fetch",
                        {{"method", K::Text}, {"path", K::Text}, {"params", K::TextPairs}, {"key", K::Text}},
                        cmd_databento_fetch));
  t.push_back({"databento_key_save",
               Mode::Sync,
               {{"key", K::Text}},
               [](CommandEnv& env) -> Json { return cmd_databento_key_save(env.args); },
               {}});
  // A missing key is a normal answer here: the page gets null, not a rejection.
  t.push_back({"databento_key_read", Mode::Sync, {}, [](CommandEnv&) -> Json { return cmd_databento_key_read(); }, {}});
  t.push_back(
      {"databento_key_remove", Mode::Sync, {}, [](CommandEnv&) -> Json { return cmd_databento_key_remove(); }, {}});
  // The request is one nested argument with a kind of its own, because the body accepts it either
  // as an array or as an object.
  t.push_back({"iqfeed_history",
               Mode::Sync,
               {{"req", K::IqfeedRequest}},
               [](CommandEnv& env) -> Json { return cmd_iqfeed_history(env.args); },
               {}});
  return t;
}

// Everything that belongs to the call is taken by value, so the coroutine frame owns it after the
// dispatcher has returned. The two pointers are not owned: the command lives in the static table,
// and the app must outlive the tasks on its runtime.
boost::asio::awaitable<void> run_async(const Command* cmd, webview::AppHandle* app, Json args, std::string window,
                                       webview::Responder reply) {
  try {
    // The check has to come before the arguments are moved into the body. It runs inside the task,
    // so a bad argument is rejected from the runtime, after the dispatcher has already answered
    // true.
    check_args(cmd->name, args, cmd->args);
    Json result = co_await cmd->async(*app, std::move(args), std::move(window));
    reply.resolve(result);
  } catch (const std::exception& e) {
    reply.reject(e.what());
  }
}

}  // namespace

// The local static is built on first use, and the language guarantees one initialisation even when
// threads race for it. Callers may keep the addresses of its rows, since nothing adds to or
// reorders the vector later.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table = build_table();
  return table;
}

const Command* find_command(std::string_view name) {
  // A linear scan where the first match wins, so a second row with the same name would never be
  // reached. Prefixes do not match: "ib_bars" has 7 characters and "ib_bars_range" has 13, so the
  // size test alone tells them apart.
  for (const auto& c : command_table())
    if (c.name.size() == name.size() && c.name == name) return &c;
  return nullptr;
}

// True means the call has been taken over, even when it ends in a rejection. On false the
// responder has not been touched, which leaves the caller free to answer.
bool Dispatcher::operator()(webview::AppHandle& app, const webview::Invoke& call,
                            const webview::Responder& reply) const {
  const Command* cmd = find_command(call.cmd);
  if (!cmd) return false;
  if (cmd->mode == Mode::Async) {
    // The arguments, the window label and the responder are copied into the coroutine here,
    // because the references passed in need not outlive this call. Returning true says only that
    // the task was spawned, not that the command succeeded.
    app.runtime().spawn(run_async(cmd, &app, call.args, std::string(call.window), reply));
    return true;
  }
  try {
    check_args(cmd->name, call.args, cmd->args);
    // The environment only refers to the call's arguments and window, so a synchronous body must
    // not keep it, or anything that points into it, after returning.
    CommandEnv env{app, call.args, call.window, launcher_};
    reply.resolve(cmd->sync(env));
  } catch (const std::exception& e) {
    reply.reject(e.what());
  }
  return true;
}

}  // namespace shell
