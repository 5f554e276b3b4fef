// Throughput of the history cache through the SQL plugin: 100,000 one-minute bars written
// in 100-row statements, then read back one trading day at a time. Each call carries its
// arguments as JSON text and its answer is written out as JSON text, as on the bridge; the
// WebKit hop itself is not part of this figure. A reference run does the same work on the
// bare SQLite API in the same process.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "history_schema.hpp"
#include "sql.hpp"
#include "test_support.hpp"

using namespace bx::plugins;
using Clock = std::chrono::steady_clock;

namespace {

// Must be a multiple of kPerStatement, since each statement is filled completely: 100,000 bars
// make 1,000 statements.
constexpr int kBars = 100'000;
constexpr int kPerStatement = 100;
constexpr std::int64_t kMinute = 60'000;
// Starting on a UTC midnight lines the day ranges up with the t / 86400000 groups of the packed
// query.
constexpr std::int64_t kStart = 1'764'547'200'000;  // a UTC midnight

// Builds one INSERT with 100 rows of 8 placeholders. Row r, column c gets number r * 8 + c + 1, so
// the first row uses $1 to $8 and the last $793 to $800. SQLite treats $1 as a name and numbers
// names by first appearance, so they must appear in rising order for binding by position to work.
std::string insert_sql() {
  std::string q = "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ";
  for (int r = 0; r < kPerStatement; ++r) {
    if (r) q += ", ";
    q += "(";
    for (int c = 0; c < 8; ++c) q += (c ? ", $" : "$") + std::to_string(r * 8 + c + 1);
    q += ")";
  }
  return q;
}

// Rows of one UTC day as objects, one call per day.
const char* kSelectDay =
    "SELECT t, o, h, l, c, v FROM bars WHERE contract = $1 AND tf = $2 AND t >= $3 AND t < $4 ORDER BY t";
constexpr std::int64_t kDay = 1440 * kMinute;
// Rounds up so that the partial last day is read too: 100,000 / 1440 is about 69.4, which gives 70
// days, the last with 640 bars.
constexpr int kDays = static_cast<int>((kBars * kMinute + kDay - 1) / kDay);

// The page's bar read: one call for a range, one row per UTC day packing its bars as text.
const char* kSelect =
    "SELECT group_concat(t || ',' || o || ',' || h || ',' || l || ',' || c || ',' || v, ';') AS pv FROM bars "
    "WHERE contract = $1 AND tf = $2 AND t >= $3 AND t <= $4 GROUP BY t / 86400000 ORDER BY t / 86400000";
// The time of the last bar itself, because the packed query includes its upper bound; the day
// query excludes its own.
constexpr std::int64_t kEnd = kStart + (kBars - 1) * kMinute;

// The answer as the shell hands it on: reply text is not parsed again here.
Outcome await_call(SqlPlugin& sql, void (SqlPlugin::*fn)(const Json&, Reply), const Json& args) {
  // Turns the callback into a blocking call. The lambda refers to this local promise, which works
  // because get() does not return before the reply has set it. A reply that never comes would
  // block here for good.
  std::promise<Outcome> p;
  auto f = p.get_future();
  (sql.*fn)(args, [&p](Outcome o) { p.set_value(std::move(o)); });
  return f.get();
}

// Bars per second for each kind of work, so a higher figure is better.
struct Rates {
  double write, read_rows, read_packed;
};

Rates plugin_run(const std::filesystem::path& dir) {
  SqlPlugin sql(dir, {{kHistoryDatabase, history_cache_migrations()}});
  // The database must be loaded before the first execute or select names it.
  if (!await_call(sql, &SqlPlugin::load, {{"db", kHistoryDatabase}}).ok) throw std::runtime_error("load failed");
  const std::string query = insert_sql();

  // The page writes its calls as text (its own work, not timed); the shell parses them.
  std::vector<std::string> calls;
  for (int first = 0; first < kBars; first += kPerStatement) {
    Json values = Json::array();
    for (int i = first; i < first + kPerStatement; ++i) {
      // Prices repeat every 97 bars, from 6000 at i = 0 to 6024 at i = 96. The reference run uses
      // the same formulas, so both write equal data; change them together.
      const double px = 6000 + (i % 97) * 0.25;
      values.push_back("ESZ6");
      values.push_back("1m");
      values.push_back(kStart + i * kMinute);
      values.push_back(px);
      values.push_back(px + 1.5);
      values.push_back(px - 1.25);
      values.push_back(px + 0.5);
      values.push_back(100 + i % 50);
    }
    calls.push_back(Json{{"db", kHistoryDatabase}, {"query", query}, {"values", std::move(values)}}.dump());
  }

  const auto w0 = Clock::now();
  for (const auto& text : calls) {
    // Parsing is inside the timed part because the shell does it for each call.
    auto o = await_call(sql, &SqlPlugin::execute, Json::parse(text));
    if (!o.ok) throw std::runtime_error(o.error);
  }
  const double write_s = std::chrono::duration<double>(Clock::now() - w0).count();

  size_t rows = 0;
  const auto d0 = Clock::now();
  for (int d = 0; d < kDays; ++d) {
    // Each range ends where the next begins and leaves its end out, so a bar on midnight is
    // counted once.
    const Json args = {{"db", kHistoryDatabase},
                       {"query", kSelectDay},
                       {"values", {"ESZ6", "1m", kStart + d * kDay, kStart + (d + 1) * kDay}}};
    auto o = await_call(sql, &SqlPlugin::select, args);
    if (!o.ok) throw std::runtime_error(o.error);
    // One row is one JSON object and no value contains a brace, so counting '{' counts rows
    // without the cost of parsing the answer.
    rows += static_cast<size_t>(std::count(o.json_text.begin(), o.json_text.end(), '{'));
  }
  const double rows_s = std::chrono::duration<double>(Clock::now() - d0).count();
  if (rows != static_cast<size_t>(kBars)) throw std::runtime_error("read back the wrong number of rows");

  const auto r0 = Clock::now();
  const Json args = {{"db", kHistoryDatabase}, {"query", kSelect}, {"values", {"ESZ6", "1m", kStart, kEnd}}};
  auto o = await_call(sql, &SqlPlugin::select, args);
  if (!o.ok) throw std::runtime_error(o.error);
  // Bars are separated by ';' within a day's text and days by the row objects.
  const size_t packed = static_cast<size_t>(std::count(o.json_text.begin(), o.json_text.end(), ';')) +
                        static_cast<size_t>(std::count(o.json_text.begin(), o.json_text.end(), '{'));
  const double read_s = std::chrono::duration<double>(Clock::now() - r0).count();
  // A full day of 1440 bars has 1439 semicolons and one brace. Over 70 days that is 99,930 plus
  // 70, which is 100,000.
  if (packed != static_cast<size_t>(kBars)) throw std::runtime_error("read back the wrong number of bars");
  return {kBars / write_s, kBars / rows_s, kBars / read_s};
}

// Does the same writes and both reads with direct SQLite calls. Return codes are not looked at
// along the way; the counts at the end are what reveals a failed step.
Rates sqlite_run(const std::filesystem::path& dir) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / "reference.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  // The table comes from the first history migration, so the reference uses the schema the plugin
  // starts from.
  sqlite3_exec(db, history_cache_migrations()[0].sql.c_str(), nullptr, nullptr, nullptr);
  const std::string query = insert_sql();
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &ins, nullptr);
  const auto w0 = Clock::now();
  for (int first = 0; first < kBars; first += kPerStatement) {
    // p starts at 1 for each statement and runs on across its rows, ending with parameter 800.
    for (int i = first, p = 1; i < first + kPerStatement; ++i) {
      const double px = 6000 + (i % 97) * 0.25;
      // SQLITE_STATIC tells SQLite not to copy the text; a string literal stays valid for as long
      // as the statement needs it.
      sqlite3_bind_text(ins, p++, "ESZ6", -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, p++, "1m", -1, SQLITE_STATIC);
      sqlite3_bind_int64(ins, p++, kStart + i * kMinute);
      sqlite3_bind_double(ins, p++, px);
      sqlite3_bind_double(ins, p++, px + 1.5);
      sqlite3_bind_double(ins, p++, px - 1.25);
      sqlite3_bind_double(ins, p++, px + 0.5);
      sqlite3_bind_int64(ins, p++, 100 + i % 50);
    }
    // No transaction is opened around the loop, so each 100-row statement commits by itself.
    sqlite3_step(ins);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(ins);
  }
  const double write_s = std::chrono::duration<double>(Clock::now() - w0).count();
  sqlite3_finalize(ins);

  sqlite3_stmt* day = nullptr;
  sqlite3_prepare_v2(db, kSelectDay, -1, &day, nullptr);
  size_t by_day = 0;
  // Adds up the columns read, so the reference fetches the values as well as stepping over the
  // rows. The final check uses the sum.
  double sink = 0;
  const auto d0 = Clock::now();
  for (int d = 0; d < kDays; ++d) {
    sqlite3_bind_text(day, 1, "ESZ6", -1, SQLITE_STATIC);
    sqlite3_bind_text(day, 2, "1m", -1, SQLITE_STATIC);
    sqlite3_bind_int64(day, 3, kStart + d * kDay);
    sqlite3_bind_int64(day, 4, kStart + (d + 1) * kDay);
    while (sqlite3_step(day) == SQLITE_ROW) {
      ++by_day;
      sink += static_cast<double>(sqlite3_column_int64(day, 0));
      for (int c = 1; c < 6; ++c) sink += sqlite3_column_double(day, c);
    }
    sqlite3_reset(day);
  }
  const double rows_s = std::chrono::duration<double>(Clock::now() - d0).count();
  sqlite3_finalize(day);

  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &sel, nullptr);
  size_t rows = 0;
  const auto r0 = Clock::now();
  sqlite3_bind_text(sel, 1, "ESZ6", -1, SQLITE_STATIC);
  sqlite3_bind_text(sel, 2, "1m", -1, SQLITE_STATIC);
  sqlite3_bind_int64(sel, 3, kStart);
  sqlite3_bind_int64(sel, 4, kEnd);
  while (sqlite3_step(sel) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
    // A day's text has one semicolon fewer than it has bars, hence the 1. The length is asked for
    // after the text, so it belongs to the UTF-8 form just fetched.
    rows += 1 + static_cast<size_t>(std::count(text, text + sqlite3_column_bytes(sel, 0), ';'));
  }
  const double read_s = std::chrono::duration<double>(Clock::now() - r0).count();
  sqlite3_finalize(sel);
  sqlite3_close(db);
  if (rows != static_cast<size_t>(kBars) || by_day != static_cast<size_t>(kBars) || sink == 0)
    throw std::runtime_error("reference read failed");
  return {kBars / write_s, kBars / rows_s, kBars / read_s};
}

// Sorts its own copy and takes the middle value, index 1 of three runs. An even count gives the
// upper of the two middle values, and the list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The verdict depends on the budget alone; the ratio to bare SQLite is there for information.
void print(const char* name, double rate, double reference, double budget) {
  std::printf("%-52s %10.0f rows/s  (bare SQLite %10.0f rows/s, ratio %.2f)  budget >= %.0f rows/s  %s\n", name, rate,
              reference, rate / reference, budget, rate >= budget ? "ok" : "UNDER BUDGET");
}

}  // namespace

int main() {
  constexpr int kRuns = 3;
  std::vector<Rates> plugin, bare;
  try {
    for (int i = 0; i < kRuns; ++i) {
      // A new directory for each run means that both databases start empty and no run reads or
      // replaces rows of an earlier one.
      testing::TempDir dir;
      plugin.push_back(plugin_run(dir.path()));
      bare.push_back(sqlite_run(dir.path()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-plugins: %s\n", e.what());
    // Exit code 2 stands for a run that broke, apart from 1 for a finished run that missed a
    // budget.
    return 2;
  }
  // Takes the median of each figure separately, so the write and read figures may come from
  // different runs.
  auto mid = [](const std::vector<Rates>& v, double Rates::*field) {
    std::vector<double> x;
    for (const auto& r : v) x.push_back(r.*field);
    return median(x);
  };
  const double write = mid(plugin, &Rates::write), rows = mid(plugin, &Rates::read_rows),
               packed = mid(plugin, &Rates::read_packed);
  print("history cache: write 100k bars, 100 per statement", write, mid(bare, &Rates::write), 50'000);
  print("history cache: read 100k bars by day, rows as objects", rows, mid(bare, &Rates::read_rows), 500'000);
  print("history cache: read 100k bars, the page's packed query", packed, mid(bare, &Rates::read_packed), 500'000);
  // These limits repeat the budgets given to print above and must be changed with them, or the
  // printed verdict and the exit code would disagree. The bare SQLite rates do not affect the
  // result.
  return write >= 50'000 && rows >= 500'000 && packed >= 500'000 ? 0 : 1;
}
