/*
 * Tests the SQL plugin against real SQLite files, each test in a temporary folder of its own. A
 * test builds a plugin with a list of migrations, loads the database, which applies those not yet
 * recorded, and then sends statements through helpers that wait for the reply. Closing one plugin
 * and opening another on the same folder plays the part of an application restart. The cases cover
 * migrations, value conversion in both directions, the packed columns read, refused statements,
 * and the order and atomicity of queued writes.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ostream>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "history_schema.hpp"
#include "sql.hpp"
#include "test_support.hpp"

namespace bx::plugins {
namespace {

using testing::await;
using testing::TempDir;

const std::string kDb = kHistoryDatabase;

// The list as it stood at version `n`, for making a database of that age. `n` must not exceed the
// length of the full list.
std::vector<Migration> first_versions(size_t n) {
  const auto& all = history_cache_migrations();
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The plugin answers through a callback; the helpers wrap each call in `await` so a test reads
// from top to bottom.
class SqlTest : public ::testing::Test {
 protected:
  // Takes the list by value, so a test can pass a shortened or broken one. A second call in the
  // same test opens the same folder.
  std::unique_ptr<SqlPlugin> open_with(std::vector<Migration> list) {
    return std::make_unique<SqlPlugin>(dir.path(),
                                       std::map<std::string, std::vector<Migration>>{{kDb, std::move(list)}});
  }
  static Outcome load(SqlPlugin& sql, const std::string& db = kDb) {
    return await([&](Reply r) { sql.load({{"db", db}}, std::move(r)); });
  }
  static Outcome select(SqlPlugin& sql, const std::string& q, Json values = Json::array()) {
    return await([&](Reply r) { sql.select({{"db", kDb}, {"query", q}, {"values", values}}, std::move(r)); });
  }
  static Outcome execute(SqlPlugin& sql, const std::string& q, Json values = Json::array()) {
    return await([&](Reply r) { sql.execute({{"db", kDb}, {"query", q}, {"values", values}}, std::move(r)); });
  }
  // For queries that are expected to work. A failure is noted but does not stop the test, since
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  static Json rows(SqlPlugin& sql, const std::string& q) {
    auto o = select(sql, q);
    EXPECT_TRUE(o.ok) << o.error;
    return o.value;
  }
  static std::vector<std::string> column_names(SqlPlugin& sql, const std::string& table) {
    std::vector<std::string> out;
    for (const auto& r : rows(sql, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
      out.push_back(r["name"]);
    return out;
  }
  // The versions recorded as applied, in ascending order, read from the plugin's own table in the
  // database.
  static std::vector<std::int64_t> applied(SqlPlugin& sql) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows(sql, "SELECT version FROM _bx_migrations ORDER BY version")) out.push_back(r["version"]);
    return out;
  }

  // gtest makes a new fixture for each test, so no database carries over. The plugins are locals
  // of the test body and so close their files before the folder goes.
  TempDir dir;
};

TEST_F(SqlTest, FreshDatabaseGetsTheFourTablesInTheConfigFolder) {
  auto sql = open_with(history_cache_migrations());
  auto o = load(*sql);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value, kDb);
  // The name the page uses and the file name differ: the plugin maps one to the other.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "devuveruziz-history.db"));

  // In LIKE an underscore matches any one character, so it is escaped; a bare '_%' would filter
  // out every table and not just those that begin with an underscore, such as `_bx_migrations`.
  Json tables = rows(
      *sql, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_%' ESCAPE '\\' ORDER BY name");
  EXPECT_EQ(tables.dump(), R"([{"name":"bars"},{"name":"day_summary"},{"name":"meta"},{"name":"vap"}])");
  EXPECT_EQ(column_names(*sql, "vap"), (std::vector<std::string>{"contract", "t", "p", "v", "bv", "av"}));
  // One row for each migration and in number order, so a fresh database takes the same steps as an
  // old one.
  EXPECT_EQ(applied(*sql), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(rows(*sql, "SELECT description FROM _bx_migrations WHERE version = 4")[0]["description"],
            "cache_schema_v4_vap_aggressor_split");

  // A summary written without `complete` holds 0.
  ASSERT_TRUE(execute(*sql,
                      "INSERT INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t) "
                      "VALUES ('ESZ6', '1m', '2026-12-01', 1, 2, 3, 4)")
                  .ok);
  EXPECT_EQ(rows(*sql, "SELECT complete FROM day_summary")[0]["complete"], 0);
}

// A cache left under the file name of earlier builds, its last write still in the write-ahead log.
void write_earlier_cache(const std::filesystem::path& file) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &conn), SQLITE_OK);
  // Closing the last connection normally copies the log into the database and deletes it.
  // Switching that off leaves the -wal file behind, as after a crash.
  sqlite3_db_config(conn, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // With automatic checkpoints off as well, the 'kept' row stays in the log. A takeover that moved
  // the main file alone would lose it.
  ASSERT_EQ(sqlite3_exec(conn,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE meta (k TEXT PRIMARY KEY, "
                         "v TEXT NOT NULL); INSERT INTO meta VALUES ('kept', 'yes');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(conn);
}

TEST_F(SqlTest, TakesOverACacheKeptUnderTheEarlierFileName) {
  const auto earlier = dir.path() / "brenvikedge-history.db";
  write_earlier_cache(earlier);
  // Makes sure the set-up did leave a log; without one the check on the 'kept' row would prove
  // little.
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "brenvikedge-history.db-wal"));

  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // The row is found although the log held it, and the migrations ran over a `meta` table that was
  // already there.
  EXPECT_EQ(rows(*sql, "SELECT v FROM meta WHERE k = 'kept'").dump(), R"([{"v":"yes"}])");
  EXPECT_FALSE(std::filesystem::exists(earlier));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "brenvikedge-history.db-wal"));

  // With both files there, the current one is opened and the earlier one left alone.
  sql.reset();
  // The first load moved the earlier file away, so this creates a new one; CREATE TABLE would fail
  // if the old one were still in place.
  write_earlier_cache(earlier);
  auto again = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*again).ok);
  EXPECT_EQ(rows(*again, "SELECT count(*) AS n FROM meta").dump(), R"([{"n":1}])");
  EXPECT_TRUE(std::filesystem::exists(earlier));
}

TEST_F(SqlTest, LoadingAgainAppliesNothing) {
  {
    auto sql = open_with(history_cache_migrations());
    ASSERT_TRUE(load(*sql).ok);
    ASSERT_TRUE(load(*sql).ok);  // same run: the ALTERs of version 4 would fail if repeated
  }
  // A new plugin has no memory of the first run, so what to skip must come from the versions
  // recorded in the file.
  auto later = open_with(history_cache_migrations());
  auto o = load(*later);
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(applied(*later), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Four columns up to version 3 plus the two that version 4 adds.
  EXPECT_EQ(column_names(*later, "vap").size(), 6u);
}

// An upgrade of a cache with data in it: rows written before the split columns existed must
// survive and read 0 in them.
TEST_F(SqlTest, DatabaseAtVersionThreeKeepsItsVapRowsWithZeroSplit) {
  {
    // Stops at version 3, which gives the table as an older build left it. The block closes this
    // plugin before the next one opens the file.
    auto old = open_with(first_versions(3));
    ASSERT_TRUE(load(*old).ok);
    ASSERT_TRUE(
        execute(*old,
                "INSERT INTO vap (contract, t, p, v) VALUES ('ESZ6', 60000, 24000, 12.5), ('ESZ6', 60000, 24001, 3)")
            .ok);
    EXPECT_EQ(column_names(*old, "vap").size(), 4u);
  }
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // The volume inserted as 3 reads back as 3.0 because its column holds reals, while the price
  // stays a whole number.
  EXPECT_EQ(rows(*sql, "SELECT p, v, bv, av FROM vap ORDER BY p").dump(),
            R"([{"p":24000,"v":12.5,"bv":0.0,"av":0.0},{"p":24001,"v":3.0,"bv":0.0,"av":0.0}])");
}

// Each migration stands or falls alone: versions 1 to 3 stay applied when version 4 fails, and a
// later load goes on from there.
TEST_F(SqlTest, FailedMigrationStaysUnrecordedAndIsRetriedByALaterLoad) {
  auto broken = history_cache_migrations();
  // Index 3 is version 4. The bad statement is added at the end, so the version's own ALTERs have
  // already run when it fails.
  broken[3].sql += "INSERT INTO no_such_table VALUES (1);\n";
  {
    auto sql = open_with(broken);
    auto o = load(*sql);
    ASSERT_FALSE(o.ok);
    EXPECT_NE(o.error.find("no such table: no_such_table"), std::string::npos) << o.error;
    // The connection still answers queries after the failed load, which is what lets the test look
    // inside.
    EXPECT_EQ(applied(*sql), (std::vector<std::int64_t>{1, 2, 3}));
    // The ALTERs that ran before the failure were rolled back with it.
    EXPECT_EQ(column_names(*sql, "vap").size(), 4u);
  }
  auto sql = open_with(history_cache_migrations());
  auto o = load(*sql);
  // This would fail with a duplicate column if the first attempt had left its ALTERs in place.
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(applied(*sql), (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(column_names(*sql, "vap").size(), 6u);
}

// Runs the same test once for each text in the list below, each with its own folder and database.
class SqlDataTest : public SqlTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SqlDataTest, ParametersAreStoredAsData) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  const std::string text = GetParam();
  // $2 is written before $1: values follow their numbers, not their order in the text.
  auto o = execute(*sql, "INSERT INTO meta (v, k) VALUES ($2, $1)", Json::array({"key", text}));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value["rowsAffected"], 1);
  auto back = select(*sql, "SELECT k, v FROM meta WHERE k = $1", Json::array({"key"}));
  ASSERT_TRUE(back.ok) << back.error;
  ASSERT_EQ(back.value.size(), 1u);
  EXPECT_EQ(back.value[0]["v"], text);
  // Both tables are still there, so no part of the text ran as SQL.
  EXPECT_EQ(rows(*sql, "SELECT count(*) AS n FROM sqlite_master WHERE name IN ('meta', 'bars')")[0]["n"], 2);
}

// The first four try to end the string or add statements; the last one looks like placeholders,
// which must not be counted or replaced inside a value.
INSTANTIATE_TEST_SUITE_P(Hostile, SqlDataTest,
                         ::testing::Values("O'Brien", "x'); DROP TABLE meta; --", "a; DELETE FROM bars; b",
                                           "\"double\" and 'single'", "$1 ?2 :k"));

TEST_F(SqlTest, ValuesMapToJsonTypesAndExecuteReportsIds) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // The big number is 2^53 + 1, which a double cannot hold, so integers must stay 64-bit on the
  // way out. A blob becomes an array of its byte values.
  EXPECT_EQ(rows(*sql, "SELECT 7 AS i, 1.5 AS r, 'x' AS s, NULL AS n, x'00ff' AS b, 9007199254740993 AS big").dump(),
            R"([{"i":7,"r":1.5,"s":"x","n":null,"b":[0,255],"big":9007199254740993}])");

  ASSERT_TRUE(execute(*sql,
                      "CREATE TABLE IF NOT EXISTS settings_backup (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "at INTEGER NOT NULL, payload TEXT NOT NULL)")
                  .ok);
  // `$1` is used in both rows but takes one value, so three values serve four places.
  auto first = execute(*sql, "INSERT INTO settings_backup (at, payload) VALUES ($1, $2), ($1, $3)",
                       Json::array({1700000000000, "{}", "{\"a\":1}"}));
  ASSERT_TRUE(first.ok) << first.error;
  // Two rows went in with ids 1 and 2, and the id reported is that of the last.
  EXPECT_EQ(first.value.dump(), R"({"rowsAffected":2,"lastInsertId":2})");
  // The 10 must be bound as a number: both ids are below it, so two rows go.
  auto del = execute(*sql, "DELETE FROM settings_backup WHERE id < $1", Json::array({10}));
  EXPECT_EQ(del.value["rowsAffected"], 2);
}

// Reals are written as the shortest text that reads back to them (whole ones with ".0"),
// whichever way the writer takes: prices and sizes with a few decimals, the edges of that
// form, and arbitrary doubles.
TEST_F(SqlTest, RealsAreWrittenAsTheirShortestText) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  std::vector<double> values = {6001.25,       -6001.75,         0.5,        1.0,        100000.0,
                                1e21,          0.1 + 0.2,        2.675,      1.000001,   1.0000001,
                                123456.000001, 99999999999999.9, 1e14 - 0.5, 1e15 + 0.5, 4503599627370495.5,
                                1.0000000001,  6001.2500000001,  0.000123,   1.0 / 3,    5e-324};
  // A fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-1e7, 1e7);
  // Four values a round plus the 20 above make 1220 columns in one row. SQLite's default limit is
  // 2000 columns, so there is little room for many more rounds.
  for (int i = 0; i < 300; ++i) {
    // Quarter steps, as in prices; the next line gives up to four decimals and the one after it
    // full precision.
    values.push_back(std::round(wide(rng) * 4) / 4);
    values.push_back(std::round(wide(rng) * 1e4) / 1e4);
    values.push_back(wide(rng));
    // Random bits cover the whole range of magnitudes. The mask clears the sign and the lowest
    // exponent bit, so the exponent is never all ones, which would mean infinity or NaN and has no
    // JSON form.
    values.push_back(std::bit_cast<double>(rng() & 0x7fefffffffffffffULL));
  }
  std::string query = "SELECT ", expected = "[{";
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string name = "r" + std::to_string(i);
    // Placeholders count from 1 while the column names count from 0: the first part is "$1 AS r0",
    // the next ", $2 AS r1".
    query += (i ? ", $" : "$") + std::to_string(i + 1) + " AS " + name;
    char buf[32];
    // Without a precision, `to_chars` gives the shortest text that reads back to the same double.
    // That is 24 characters at most, so the buffer is large enough.
    auto end = std::to_chars(buf, buf + sizeof buf, values[i]).ptr;
    std::string text(buf, end);
    // 1.0 comes out as "1" and becomes "1.0"; 1e+21 already has an exponent and is left as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    expected += (i ? ",\"" : "\"") + name + "\":" + text;
  }
  expected += "}]";
  auto o = await([&](Reply r) { sql->select({{"db", kDb}, {"query", query}, {"values", values}}, std::move(r)); });
  ASSERT_TRUE(o.ok) << o.error;
  // Compares the answer's text and not the parsed value, since parsing would hide a longer
  // spelling of the same number.
  EXPECT_EQ(o.json_text, expected);
}

// The numbers of one column of a columns read (base64 of little-endian 64-bit floats).
std::vector<double> unpacked(const std::string& text) {
  // The position of a character in this string is its 6-bit value. Decoding by hand keeps the test
  // independent of the plugin's own encoder.
  static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  std::uint32_t bits = 0;
  int held = 0;
  for (char ch : text) {
    // One double is 8 bytes, so 12 characters with one '=' at the end; the bits still held at that
    // point are filler and are dropped.
    if (ch == '=') break;
    const auto at = digits.find(ch);
    EXPECT_NE(at, std::string::npos) << "not base64: " << ch;
    bits = bits << 6 | static_cast<std::uint32_t>(at);
    // `held` counts the bits not yet given out. Four characters take it through 6, 12, 10 and 8:
    // none, then one byte from each of the next three, with 0 left over. Older bits stay in
    // `bits`, but the cast to a byte cuts them off.
    if ((held += 6) >= 8) bytes.push_back(static_cast<unsigned char>(bits >> (held -= 8)));
  }
  EXPECT_EQ(bytes.size() % 8, 0u);
  std::vector<double> out;
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t v = 0;
    // Starts at the last byte, which is the most significant: 1.0 is stored as six zero bytes,
    // then F0 and 3F, and comes together as 0x3FF0000000000000.
    for (int b = 7; b >= 0; --b) v = v << 8 | bytes[i + static_cast<size_t>(b)];
    out.push_back(std::bit_cast<double>(v));
  }
  return out;
}

TEST_F(SqlTest, ColumnsReadPacksNumbersAndGivesNaNForAnythingElse) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // `x` has no declared type, so SQLite stores each value as it is given. A numeric column would
  // turn the text '12' into a number and spoil row 6.
  ASSERT_TRUE(execute(*sql, "CREATE TABLE mix (k INTEGER PRIMARY KEY, x)").ok);
  // Rows 5 to 7 are not numbers, though the text and the blob both spell 12. Literals beyond the
  // range of a double, 9e999 and its negative, become infinities.
  ASSERT_TRUE(execute(*sql,
                      "INSERT INTO mix (k, x) VALUES (1, 5300.25), (2, -3), (3, 1.5e20), (4, 5e-324), (5, NULL), "
                      "(6, '12'), (7, x'3132'), (8, 9e999), (9, -9e999), (10, 9007199254740993), (11, -0.0)")
                  .ok);
  auto columns = [&](const std::string& q, Json values) {
    return await([&](Reply r) { sql->select_columns({{"db", kDb}, {"query", q}, {"values", values}}, std::move(r)); });
  };
  auto o = columns("SELECT k, x AS value FROM mix WHERE k >= $1 ORDER BY k", Json::array({1}));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value["rows"], 11);
  ASSERT_EQ(o.value["columns"].size(), 2u);
  EXPECT_EQ(o.value["columns"].begin().key(), "k");
  EXPECT_EQ(unpacked(o.value["columns"]["k"]), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  const auto x = unpacked(o.value["columns"]["value"]);
  ASSERT_EQ(x.size(), 11u);
  const double inf = std::numeric_limits<double>::infinity();
  // Row 10 held 2^53 + 1 and rounds to 2^53, as the packed form has doubles alone.
  const double expected[] = {5300.25, -3, 1.5e20, 5e-324, NAN, NAN, NAN, inf, -inf, 9007199254740992.0, -0.0};
  for (size_t i = 0; i < x.size(); ++i) {
    // NaN is not equal to itself, so it is tested by kind. The rest are compared bit by bit,
    // because == would take 0.0 for -0.0.
    if (std::isnan(expected[i]))
      EXPECT_TRUE(std::isnan(x[i])) << "row " << i + 1;
    else
      EXPECT_EQ(std::bit_cast<std::uint64_t>(x[i]), std::bit_cast<std::uint64_t>(expected[i])) << "row " << i + 1;
  }

  // No rows: the columns are named and empty; the cached statement runs again with new values.
  o = columns("SELECT k, x AS value FROM mix WHERE k >= $1 ORDER BY k", Json::array({99}));
  ASSERT_TRUE(o.ok) << o.error;
  // An empty column is an empty string, which decodes to no numbers, and the names are known even
  // without a row.
  EXPECT_EQ(o.json_text, R"({"rows":0,"columns":{"k":"","value":""}})");
  o = columns("SELECT k FROM mix WHERE k >= $1 ORDER BY k", Json::array({10}));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(unpacked(o.value["columns"]["k"]), (std::vector<double>{10, 11}));
}

// A columns read must not change anything, so each refused query is checked for its message and
// the database is checked afterwards.
TEST_F(SqlTest, ColumnsReadTakesOnlyOneStatementThatReads) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  ASSERT_TRUE(execute(*sql, "INSERT INTO meta (k, v) VALUES ('a', 'b')").ok);
  auto columns = [&](const std::string& q, Json values = Json::array()) {
    return await([&](Reply r) { sql->select_columns({{"db", kDb}, {"query", q}, {"values", values}}, std::move(r)); });
  };
  const std::string one = "A columns read takes one statement; the query holds more.";
  const std::string reads = "A columns read takes only a statement that reads rows.";
  // Returning rows is not enough to pass: the UPDATE with RETURNING does so but also writes. Two
  // statements are refused even when both just read.
  const std::pair<std::string, std::string> refused[] = {
      {"DELETE FROM meta", reads},
      {"UPDATE meta SET v = 'c' RETURNING length(v)", reads},
      {"INSERT INTO meta (k, v) VALUES ('x', 'y')", reads},
      {"BEGIN", reads},
      {"PRAGMA user_version = 5", reads},
      {"SELECT 1; DELETE FROM meta", one},
      {"SELECT 1; SELECT 2", one},
      {"  ", "The query holds no statement."},
      {"ATTACH DATABASE 'x.db' AS x",
       "ATTACH, DETACH and VACUUM INTO are not allowed: the database stays in its own file."},
  };
  for (const auto& [query, error] : refused) {
    auto o = columns(query);
    EXPECT_FALSE(o.ok) << query;
    EXPECT_EQ(o.error, error) << query;
  }
  // The values must match the placeholders, as for every other call.
  auto o = columns("SELECT length(v) FROM meta WHERE k = $1");
  EXPECT_EQ(o.error, "The query has 1 placeholder but 0 values were given.");
  // A semicolon and blanks after the statement do not count as a second one.
  o = columns("SELECT length(v) AS n FROM meta; ");
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(unpacked(o.value["columns"]["n"]), (std::vector<double>{1}));
  EXPECT_EQ(rows(*sql, "SELECT k, v FROM meta").dump(), R"([{"k":"a","v":"b"}])");
  EXPECT_EQ(rows(*sql, "PRAGMA user_version")[0]["user_version"], 0);
  o = await([&](Reply r) { sql->select_columns({{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}, std::move(r)); });
  EXPECT_EQ(o.error, "database sqlite:other.db is not loaded");
}

struct Failing {
  const char* query;
  const char* error;  // SQLite's own text
};
// gtest prints the parameter of a failing case with this; without it the output would be the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Failing& c) {
  return os << c.query;
}

class SqlErrorTest : public SqlTest, public ::testing::WithParamInterface<Failing> {};

TEST_P(SqlErrorTest, MalformedStatementRejectsWithSqliteText) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // Both ways in must give the same text, so neither may add words of its own to SQLite's message.
  for (bool as_select : {false, true}) {
    auto o = as_select ? select(*sql, GetParam().query) : execute(*sql, GetParam().query);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, GetParam().error);
  }
}

// The first two fail while the statement is being prepared, the third when it runs and meets the
// constraint.
INSTANTIATE_TEST_SUITE_P(Statements, SqlErrorTest,
                         ::testing::Values(Failing{"SELEC * FROM bars", "near \"SELEC\": syntax error"},
                                           Failing{"SELECT * FROM nope", "no such table: nope"},
                                           Failing{"INSERT INTO meta (k) VALUES ('a')",
                                                   "NOT NULL constraint failed: meta.v"}));

TEST_F(SqlTest, RefusesNamesOutsideTheFolderAndUnloadedDatabases) {
  auto sql = open_with(history_cache_migrations());
  // In turn: a step up out of the folder, an absolute path, no name, no "sqlite:" in front, and a
  // name that begins with a dot.
  for (const char* name :
       {"sqlite:../escape.db", "sqlite:/tmp/escape.db", "sqlite:", "brenvikedge-history.db", "sqlite:.hidden.db"}) {
    EXPECT_FALSE(load(*sql, name).ok) << name;
  }
  // This is where "../escape.db" would have landed, so no file was made before the refusal.
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.db"));

  // The refused loads above opened nothing, and a query does not open the database by itself.
  auto early = select(*sql, "SELECT 1");
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.error, "database sqlite:brenvikedge-history.db is not loaded");

  ASSERT_TRUE(load(*sql).ok);
  // After a close the database counts as not loaded, so queries fail until the next load.
  ASSERT_TRUE(await([&](Reply r) { sql->close({{"db", kDb}}, std::move(r)); }).ok);
  EXPECT_FALSE(select(*sql, "SELECT 1").ok);
  ASSERT_TRUE(load(*sql).ok);  // a closed database opens again
  EXPECT_TRUE(select(*sql, "SELECT 1").ok);
}

// The page's statements reach only the database file its name allows: ATTACH (also in the form of
// VACUUM INTO, which attaches its target) would create a file anywhere the user can write.
TEST_F(SqlTest, AttachDetachAndVacuumIntoAreRefused) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // An existing, empty folder, so that a missing directory cannot be what stops the file from
  // being created.
  const auto outside = dir.path() / "elsewhere";
  std::filesystem::create_directories(outside);
  const std::string refused = "ATTACH, DETACH and VACUUM INTO are not allowed: the database stays in its own file.";
  // The second ATTACH gives its file name as an expression, and the last query hides the VACUUM
  // INTO behind a harmless statement. A check on how the text begins would miss that last one.
  for (const std::string& q :
       std::vector<std::string>{"ATTACH DATABASE '" + (outside / "a.db").string() + "' AS a",
                                "ATTACH '" + (outside / "b.db").string() + "' || '' AS b", "DETACH DATABASE main",
                                "VACUUM INTO '" + (outside / "c.db").string() + "'",
                                "SELECT 1; VACUUM INTO '" + (outside / "d.db").string() + "'"}) {
    for (bool as_select : {false, true}) {
      auto o = as_select ? select(*sql, q) : execute(*sql, q);
      EXPECT_FALSE(o.ok) << q;
      EXPECT_EQ(o.error, refused) << q;
    }
  }
  // An error message alone would not show whether a file had been made first.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // Plain VACUUM (the page's after a clear) still works, and later errors are SQLite's own.
  auto vacuum = execute(*sql, "VACUUM");
  EXPECT_TRUE(vacuum.ok) << vacuum.error;
  EXPECT_EQ(select(*sql, "SELECT * FROM nope").error, "no such table: nope");
}

// Values bind by position: a count that does not match the placeholders is refused rather than
// filled with NULL or cut, and "$0" is not taken for the first value.
TEST_F(SqlTest, ValueCountMustMatchThePlaceholders) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  struct Case {
    const char* query;
    Json values;
    const char* error;
  };
  // The message adapts to the counts: "1 value was", "3 values were", and "no placeholders" for
  // none. A plain `?` counts as a placeholder like a numbered one.
  for (const auto& c : std::vector<Case>{
           {"INSERT INTO meta (k, v) VALUES ($1, $2)", {"k"}, "The query has 2 placeholders but 1 value was given."},
           {"INSERT INTO meta (k, v) VALUES ($1, $2)",
            {"k", "v", "w"},
            "The query has 2 placeholders but 3 values were given."},
           {"INSERT INTO meta (k, v) VALUES ('k', 'v')", {"x"}, "The query has no placeholders but 1 value was given."},
           {"INSERT INTO meta (k, v) VALUES ($0, $1)",
            {"k", "v"},
            "Placeholder $0 is not allowed: placeholders are numbered from $1."},
           {"INSERT INTO meta (k, v) VALUES (?, ?)", Json::array(),
            "The query has 2 placeholders but 0 values were given."},
       }) {
    for (int round = 0; round < 2; ++round) {  // the second time from the statement cache
      auto o = execute(*sql, c.query, c.values);
      EXPECT_FALSE(o.ok) << c.query;
      EXPECT_EQ(o.error, c.error) << c.query;
    }
  }
  // A cached statement is checked too, and a script's statements without placeholders pass.
  ASSERT_TRUE(execute(*sql, "INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)", {"a", "1"}).ok);
  EXPECT_FALSE(execute(*sql, "INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2)", {"a"}).ok);
  // BEGIN and COMMIT take no values; both values belong to the INSERT between them.
  auto script = execute(*sql, "BEGIN; INSERT OR REPLACE INTO meta (k, v) VALUES ($1, $2); COMMIT", {"b", "2"});
  EXPECT_TRUE(script.ok) << script.error;
  // Rows 'a' and 'b' alone: the refused inserts left nothing behind.
  EXPECT_EQ(rows(*sql, "SELECT count(*) AS n FROM meta")[0]["n"], 2);
}

// Fifty writes to one key are sent without waiting, then a read. The read gives the last value
// only if the calls ran in the order they were sent.
TEST_F(SqlTest, CallsOnOneDatabaseRunInArrivalOrder) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  std::vector<std::future<Outcome>> pending;
  std::vector<std::shared_ptr<std::promise<Outcome>>> promises;
  for (int i = 0; i < 50; ++i) {
    // Shared between the callback and this function, so the promise is still there whenever the
    // answer comes.
    auto p = std::make_shared<std::promise<Outcome>>();
    pending.push_back(p->get_future());
    sql->execute({{"db", kDb}, {"query", "INSERT OR REPLACE INTO meta (k, v) VALUES ('n', $1)"}, {"values", {i}}},
                 [p](Outcome o) { p->set_value(std::move(o)); });
    promises.push_back(p);
  }
  // Sent while inserts may still be waiting, and so queued behind them.
  auto last = select(*sql, "SELECT v FROM meta WHERE k = 'n'");
  for (auto& f : pending) EXPECT_TRUE(f.get().ok);
  ASSERT_TRUE(last.ok);
  // Text and not a number, as the column is declared TEXT.
  EXPECT_EQ(last.value[0]["v"], "49");
}

// At exit the plugin goes while the page's last writes are still queued: they run, in order,
// before the connection closes, and nothing touches the connection from two threads.
TEST_F(SqlTest, WritesQueuedAtExitRunBeforeTheConnectionCloses) {
  {
    auto sql = open_with(history_cache_migrations());
    ASSERT_TRUE(load(*sql).ok);
    // 300 batches of 4 rows, with `t` running from 0 to 1199 without repeats, so no row replaces
    // another and the full count is 1200.
    for (int i = 0; i < 300; ++i) {
      Json statements = Json::array();
      for (int k = 0; k < 4; ++k)
        statements.push_back({{"query",
                               "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, '1m', "
                               "$2, 1, 2, 0, 1, 5)"},
                              {"values", {"X", i * 4 + k}}});
      // The reply is ignored and nothing waits, which leaves the queue to the plugin's destructor.
      sql->call("batch", {{"db", kDb}, {"statements", statements}}, [](Outcome) {});
    }
  }  // the plugin goes here, with most of the batches still queued
  auto again = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*again).ok);
  // A dropped batch would lower the count by 4.
  EXPECT_EQ(rows(*again, "SELECT COUNT(*) AS n FROM bars").dump(), R"([{"n":1200}])");
}

TEST_F(SqlTest, BatchCommitsAllOfItsStatementsOrNone) {
  auto sql = open_with(history_cache_migrations());
  ASSERT_TRUE(load(*sql).ok);
  // `batch` has no helper in the fixture, so it goes through `call`, which picks the operation by
  // its name as the page does.
  auto batch = [&](Json statements) {
    return await([&](Reply r) { sql->call("batch", {{"db", kDb}, {"statements", statements}}, std::move(r)); });
  };
  const std::string bar =
      "INSERT OR REPLACE INTO bars (contract, tf, t, o, h, l, c, v) VALUES ($1, '1m', $2, 1, 2, 0, 1, 5)";
  const std::string summary =
      "INSERT OR REPLACE INTO day_summary (contract, tf, day, bar_count, volume, first_t, last_t, complete) "
      "VALUES ($1, '1m', '2026-12-14', 2, 10, 60000, 120000, 1)";
  const std::string count = "SELECT (SELECT COUNT(*) FROM bars) AS bars, (SELECT COUNT(*) FROM day_summary) AS days";

  auto ok = batch(Json::array({{{"query", bar}, {"values", {"A", 60000}}},
                               {{"query", bar}, {"values", {"A", 120000}}},
                               {{"query", summary}, {"values", {"A"}}}}));
  ASSERT_TRUE(ok.ok) << ok.error;
  // The sum over the three statements, one row each.
  EXPECT_EQ(ok.value["rowsAffected"], 3);
  EXPECT_EQ(rows(*sql, count).dump(), R"([{"bars":2,"days":1}])");

  // The third statement fails: the day's bars before it are not kept, and the connection is
  // left outside any transaction for the next caller.
  auto failed = batch(Json::array({{{"query", bar}, {"values", {"B", 60000}}},
                                   {{"query", bar}, {"values", {"B", 120000}}},
                                   {{"query", "INSERT INTO no_such_table VALUES (1)"}}}));
  EXPECT_FALSE(failed.ok);
  // Statements are counted from 1 in the message, so the third one is number 3.
  EXPECT_NE(failed.error.find("batch rolled back at statement 3"), std::string::npos) << failed.error;
  // The same counts as before: the two 'B' bars had gone in without error and were taken back.
  EXPECT_EQ(rows(*sql, count).dump(), R"([{"bars":2,"days":1}])");
  // SQLite refuses a BEGIN inside an open transaction, so this succeeds only if the failed batch
  // ended its own.
  EXPECT_TRUE(execute(*sql, "BEGIN IMMEDIATE").ok);
  EXPECT_TRUE(execute(*sql, "ROLLBACK").ok);

  // The statements must be an array, and each needs a query. An empty array is valid and does
  // nothing, so a caller need not check for it.
  EXPECT_FALSE(batch(Json::object()).ok);
  EXPECT_FALSE(batch(Json::array({{{"values", {1}}}})).ok);
  EXPECT_TRUE(batch(Json::array()).ok);
}

}  // namespace
}  // namespace bx::plugins
