#include "sql.hpp"

#include "history_schema.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <set>
#include <stdexcept>
#include <utility>

#include "serial_worker.hpp"

namespace bx::plugins {
namespace {

constexpr std::string_view kScheme = "sqlite:";

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct SqlFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Why the authorizer refused the statement being prepared or run on this thread (each
// connection is used by its own worker thread only); SQLite itself says only "not authorized".
thread_local std::string refusal;

[[noreturn]] void fail_with(sqlite3* db) {
  if (!refusal.empty()) throw SqlFailure(std::exchange(refusal, {}));
  throw SqlFailure(sqlite3_errmsg(db));
}

// The page reaches only the files its database names allow (see `database_file`). ATTACH, and
// VACUUM INTO, which attaches its target, would create or open a file anywhere; DETACH goes with
// them. Plain VACUUM attaches an unnamed temporary copy, which stays allowed.
int authorize(void*, int action, const char* arg1, const char*, const char*, const char*) {
  const bool temporary_copy = action == SQLITE_ATTACH && arg1 && *arg1 == '\0';
  if ((action == SQLITE_ATTACH && !temporary_copy) || action == SQLITE_DETACH) {
    refusal = "ATTACH, DETACH and VACUUM INTO are not allowed: the database stays in its own file.";
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

// "$N" placeholders are rewritten before the text is prepared: to a bare "?" when they
// run $1, $2, … in order (the usual multi-row insert), else to SQLite's numbered "?N".
// Either way the N-th value binds straight to index N. SQLite looks named placeholders
// up one by one, which costs time quadratic in their number (a 100-row insert has 800).
// Quoted text, quoted names and comments are left alone, so only placeholders change
// and values are still bound, never spliced.
std::string numbered_placeholders(const std::string& sql) {
  const size_t n = sql.size();
  auto ident = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  struct Spot {
    size_t at, len;
    unsigned long number;
  };
  std::vector<Spot> spots;
  for (size_t i = 0; i < n; ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A doubled quote closes and reopens, which this scan reads the same way.
      const char close = c == '[' ? ']' : c;
      for (++i; i < n && sql[i] != close; ++i) {
      }
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      while (i < n && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      i += 2;
      while (i + 1 < n && !(sql[i] == '*' && sql[i + 1] == '/')) ++i;
      ++i;
    } else if (c == '$' && i + 1 < n && sql[i + 1] == '0' && (i == 0 || !ident(sql[i - 1]))) {
      // SQLite would take "$0" as a name and bind it to the first value.
      throw SqlFailure("Placeholder $0 is not allowed: placeholders are numbered from $1.");
    } else if (c == '$' && i + 1 < n && sql[i + 1] >= '1' && sql[i + 1] <= '9' && (i == 0 || !ident(sql[i - 1]))) {
      size_t j = i + 1;
      unsigned long number = 0;
      while (j < n && sql[j] >= '0' && sql[j] <= '9' && number < 1'000'000) number = number * 10 + (sql[j++] - '0');
      if (j == n || !ident(sql[j])) spots.push_back({i, j - i, number});
      i = j - 1;
    }
  }
  if (spots.empty()) return sql;
  bool in_order = true;
  for (size_t k = 0; k < spots.size() && in_order; ++k) in_order = spots[k].number == k + 1;
  std::string out;
  out.reserve(n);
  size_t from = 0;
  for (const auto& s : spots) {
    out.append(sql, from, s.at - from);
    out += '?';
    if (!in_order) out.append(sql, s.at + 1, s.len - 1);
    from = s.at + s.len;
  }
  out.append(sql, from, std::string::npos);
  return out;
}

// Prepared single statements of one connection, most recent first. The page repeats the
// same few statements (its inserts, its reads by day), so they are compiled once.
class StatementCache {
 public:
  static constexpr size_t kCapacity = 32;

  sqlite3_stmt* find(const std::string& sql) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first != sql) continue;
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().second.get();
    }
    return nullptr;
  }

  void keep(std::string sql, Statement stmt) {
    entries_.emplace_front(std::move(sql), std::move(stmt));
    if (entries_.size() > kCapacity) entries_.pop_back();
  }

  void clear() { entries_.clear(); }

 private:
  std::list<std::pair<std::string, Statement>> entries_;
};

void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const Json& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case Json::value_t::null: rc = sqlite3_bind_null(stmt, index); break;
    case Json::value_t::boolean: rc = sqlite3_bind_int(stmt, index, v.get<bool>() ? 1 : 0); break;
    case Json::value_t::number_integer: rc = sqlite3_bind_int64(stmt, index, v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      rc = u <= static_cast<std::uint64_t>(INT64_MAX) ? sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u))
                                                      : sqlite3_bind_double(stmt, index, static_cast<double>(u));
      break;
    }
    case Json::value_t::number_float: rc = sqlite3_bind_double(stmt, index, v.get<double>()); break;
    case Json::value_t::string: {
      // The JSON value outlives the statement's step, so SQLite need not copy it.
      const auto& s = v.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      break;
    }
    default: {
      // Objects and arrays are stored as their JSON text.
      std::string text = v.dump();
      rc = sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
  }
  if (rc != SQLITE_OK) fail_with(db);
}

// Rows are written straight to the reply's JSON text: building a JSON tree per row and
// serialising it afterwards costs more than the database read itself.
void append_json_string(std::string& out, const unsigned char* p, size_t n) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Copy a well-formed UTF-8 sequence; anything else becomes U+FFFD.
      size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
      bool ok = len != 0 && c <= 0xf4 && i + len <= n;
      for (size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xc0) == 0x80;
      if (ok && len == 3) ok = !(c == 0xe0 && p[i + 1] < 0xa0) && !(c == 0xed && p[i + 1] >= 0xa0);
      if (ok && len == 4) ok = !(c == 0xf0 && p[i + 1] < 0x90) && !(c == 0xf4 && p[i + 1] >= 0x90);
      if (ok) {
        out.append(reinterpret_cast<const char*>(p + i), len);
        i += len;
      } else {
        out += "\\ufffd";
        ++i;
      }
    }
  }
  out += '"';
}

// A real with a few decimals and at most 15 significant digits (every price and size the
// history cache holds) is written from its integer scaled value, the text std::to_chars would
// give: fifteen digits name one double at most, so a text that reads back to the value is its
// shortest one once the fewest decimals are taken, and with a whole part and decimals the fixed
// form is shorter than the exponent form. Anything else is left to std::to_chars, which costs
// several times more per value.
bool append_decimal(std::string& out, double d) {
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  const double a = std::fabs(d);
  if (!(a >= 1 && a < 1e14) || a == std::floor(a)) return false;
  for (int k = 1; k < 7; ++k) {
    const double m = std::nearbyint(a * kScale[k]);
    if (m >= 1e15) return false;
    if (m / kScale[k] != a) continue;
    auto digits = static_cast<std::uint64_t>(m);
    char buf[24];
    char* p = buf + sizeof buf;
    for (int i = 0; i < k; ++i, digits /= 10) *--p = static_cast<char>('0' + digits % 10);
    *--p = '.';
    do {
      *--p = static_cast<char>('0' + digits % 10);
      digits /= 10;
    } while (digits);
    if (d < 0) *--p = '-';
    out.append(p, buf + sizeof buf);
    return true;
  }
  return false;
}

void append_column(std::string& out, sqlite3_stmt* stmt, int col) {
  char buf[32];
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: {
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
      out.append(buf, r.ptr);
      break;
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(stmt, col);
      if (!std::isfinite(d)) {
        out += "null";
        break;
      }
      if (append_decimal(out, d)) break;
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, r.ptr);
      // A REAL stays recognisably a real number ("12.0"), as a JSON writer would print it.
      if (std::find_if(buf, r.ptr, [](char ch) { return ch == '.' || ch == 'e'; }) == r.ptr) out += ".0";
      break;
    }
    case SQLITE_TEXT:
      append_json_string(out, sqlite3_column_text(stmt, col), static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
      break;
    case SQLITE_BLOB: {
      // Bytes as an array of numbers.
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
      const int n = sqlite3_column_bytes(stmt, col);
      out += '[';
      for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(p[i]));
        out.append(buf, r.ptr);
      }
      out += ']';
      break;
    }
    default: out += "null";
  }
}

std::string values_text(size_t n) {
  return std::to_string(n) + (n == 1 ? " value was" : " values were");
}

// Appends each row as a JSON object to `rows`, a JSON array still open ("[" and rows).
// A statement with placeholders takes exactly one value for each; `last` says that no other
// statement of the text is left to take values that this one has no place for.
void run_statement(sqlite3* db, sqlite3_stmt* stmt, const Json& values, std::string* rows, bool last = true) {
  // Index N is "?N" (so "$N"), and a bare "?" takes its own position.
  const int params = sqlite3_bind_parameter_count(stmt);
  if (params > 0 && static_cast<size_t>(params) != values.size())
    throw SqlFailure("The query has " + std::to_string(params) + " placeholder" + (params == 1 ? "" : "s") + " but " +
                     values_text(values.size()) + " given.");
  if (params == 0 && last && !values.empty())
    throw SqlFailure("The query has no placeholders but " + values_text(values.size()) + " given.");
  for (int i = 1; i <= params; ++i) bind_value(db, stmt, i, values[static_cast<size_t>(i - 1)]);
  const int cols = sqlite3_column_count(stmt);
  std::vector<std::string> keys;  // `"name":` with the separator before it
  if (rows) {
    for (int c = 0; c < cols; ++c) {
      std::string key = c ? "," : "{";
      const char* name = sqlite3_column_name(stmt, c);
      append_json_string(key, reinterpret_cast<const unsigned char*>(name), std::strlen(name));
      key += ':';
      keys.push_back(std::move(key));
    }
  }
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail_with(db);
    if (!rows) continue;
    if (rows->size() > 1) *rows += ',';
    if (cols == 0) *rows += '{';
    for (int c = 0; c < cols; ++c) {
      *rows += keys[static_cast<size_t>(c)];
      append_column(*rows, stmt, c);
    }
    *rows += '}';
  }
}

bool only_space(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != ';') return false;
  return true;
}

// Twelve bits at a time: each look-up writes two digits.
struct Base64Pairs {
  char pair[4096][2];
  Base64Pairs() {
    static constexpr char digit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 4096; ++i) {
      pair[i][0] = digit[i >> 6];
      pair[i][1] = digit[i & 63];
    }
  }
};

void append_base64(std::string& out, const unsigned char* p, size_t n) {
  static const Base64Pairs table;
  static constexpr char digit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t at = out.size();
  out.resize(at + (n + 2) / 3 * 4);
  char* w = out.data() + at;
  size_t i = 0;
  for (; i + 3 <= n; i += 3, w += 4) {
    const std::uint32_t v = std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2];
    std::memcpy(w, table.pair[v >> 12], 2);
    std::memcpy(w + 2, table.pair[v & 4095], 2);
  }
  if (i < n) {
    const std::uint32_t v = std::uint32_t{p[i]} << 16 | (i + 1 < n ? std::uint32_t{p[i + 1]} << 8 : 0);
    w[0] = digit[v >> 18];
    w[1] = digit[(v >> 12) & 63];
    w[2] = i + 1 < n ? digit[(v >> 6) & 63] : '=';
    w[3] = '=';
  }
}

// The statement of `text` for `select_columns`: one statement that reads and answers columns,
// from the cache or newly prepared (and then kept).
sqlite3_stmt* reading_statement(sqlite3* db, StatementCache& cache, const std::string& text) {
  const std::string query = numbered_placeholders(text);
  sqlite3_stmt* stmt = cache.find(query);
  if (!stmt) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, query.c_str(), static_cast<int>(query.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail) !=
        SQLITE_OK)
      fail_with(db);
    Statement owned(raw);
    if (!raw) throw SqlFailure("The query holds no statement.");
    if (!only_space(tail, query.c_str() + query.size()))
      throw SqlFailure("A columns read takes one statement; the query holds more.");
    stmt = raw;
    cache.keep(query, std::move(owned));
  }
  if (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0)
    throw SqlFailure("A columns read takes only a statement that reads rows.");
  return stmt;
}

// Runs the reading statement of `text` and answers its columns as {rows, columns}.
std::string read_columns(sqlite3* db, StatementCache& cache, const std::string& text, const Json& values,
                         size_t& rows_hint) {
  refusal.clear();
  sqlite3_stmt* stmt = reading_statement(db, cache, text);
  struct Rewind {
    sqlite3_stmt* s;
    ~Rewind() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } rewind{stmt};
  const int params = sqlite3_bind_parameter_count(stmt);
  if (static_cast<size_t>(params) != values.size())
    throw SqlFailure("The query has " + std::to_string(params) + " placeholder" + (params == 1 ? "" : "s") + " but " +
                     values_text(values.size()) + " given.");
  for (int i = 1; i <= params; ++i) bind_value(db, stmt, i, values[static_cast<size_t>(i - 1)]);
  const int cols = sqlite3_column_count(stmt);
  std::vector<std::vector<double>> columns(static_cast<size_t>(cols));
  for (auto& list : columns) list.reserve(rows_hint);
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail_with(db);
    for (int c = 0; c < cols; ++c) {
      // One look-up of the value serves both its type and its number.
      sqlite3_value* v = sqlite3_column_value(stmt, c);
      double d;
      switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: d = static_cast<double>(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: d = sqlite3_value_double(v); break;
        default: d = std::numeric_limits<double>::quiet_NaN();
      }
      columns[static_cast<size_t>(c)].push_back(d);
    }
  }
  const size_t rows = cols ? columns[0].size() : 0;
  rows_hint = std::min<size_t>(rows + rows / 4, 1 << 20);
  std::string out;
  out.reserve(64 + static_cast<size_t>(cols) * (32 + (rows * 8 + 2) / 3 * 4));
  out += "{\"rows\":";
  out += std::to_string(rows);
  out += ",\"columns\":{";
  std::vector<unsigned char> bytes;
  for (int c = 0; c < cols; ++c) {
    if (c) out += ',';
    const char* name = sqlite3_column_name(stmt, c);
    append_json_string(out, reinterpret_cast<const unsigned char*>(name), std::strlen(name));
    out += ":\"";
    const auto& list = columns[static_cast<size_t>(c)];
    if constexpr (std::endian::native == std::endian::little) {
      append_base64(out, reinterpret_cast<const unsigned char*>(list.data()), rows * 8);
    } else {
      bytes.resize(rows * 8);
      for (size_t r = 0; r < rows; ++r) {
        auto bits = std::bit_cast<std::uint64_t>(list[r]);
        for (size_t b = 0; b < 8; ++b, bits >>= 8) bytes[r * 8 + b] = static_cast<unsigned char>(bits);
      }
      append_base64(out, bytes.data(), bytes.size());
    }
    out += '"';
  }
  out += "}}";
  return out;
}

// Runs every statement of `text` in turn, each with `values` bound; rows of all of them
// are appended to the open array `rows` when given. A text of one statement is kept in `cache`.
void run_query(sqlite3* db, StatementCache* cache, const std::string& text, const Json& values, std::string* rows) {
  refusal.clear();
  const std::string query = numbered_placeholders(text);
  if (cache) {
    if (sqlite3_stmt* kept = cache->find(query)) {
      struct Rewind {
        sqlite3_stmt* s;
        ~Rewind() {
          sqlite3_reset(s);
          sqlite3_clear_bindings(s);
        }
      } rewind{kept};
      return run_statement(db, kept, values, rows);
    }
  }
  const char* sql = query.c_str();
  const char* end = sql + query.size();
  bool first = true;
  bool bound = false;  // some statement so far took the values
  while (sql < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, sql, static_cast<int>(end - sql), cache ? SQLITE_PREPARE_PERSISTENT : 0, &raw, &tail) !=
        SQLITE_OK)
      fail_with(db);
    sql = tail;
    if (!raw) continue;  // whitespace or a comment
    Statement stmt(raw);
    const bool last = only_space(tail, end);
    const bool single = first && last;
    first = false;
    bound = bound || sqlite3_bind_parameter_count(raw) > 0;
    run_statement(db, raw, values, rows, last && !bound);
    if (cache && single) {
      sqlite3_reset(raw);
      sqlite3_clear_bindings(raw);
      cache->keep(query, std::move(stmt));
    }
  }
}

void run_query(sqlite3* db, const std::string& text, const Json& values, std::string* rows) {
  run_query(db, nullptr, text, values, rows);
}

void exec_script(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = !refusal.empty() ? std::exchange(refusal, {}) : err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw SqlFailure(text);
  }
}

// Applies, in ascending order, each migration the database has not recorded. A
// migration and its record commit together, so a failed one leaves no trace and the
// next load tries it again.
void apply_migrations(sqlite3* db, std::vector<Migration> list) {
  exec_script(db,
              "CREATE TABLE IF NOT EXISTS _bx_migrations ("
              "version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL)");
  std::set<std::int64_t> applied;
  {
    std::string rows = "[";
    run_query(db, "SELECT version FROM _bx_migrations", Json::array(), &rows);
    for (const auto& r : Json::parse(rows + "]")) applied.insert(r["version"].get<std::int64_t>());
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (const auto& m : list) {
    if (applied.count(m.version)) continue;
    exec_script(db, "BEGIN IMMEDIATE");
    try {
      exec_script(db, m.sql.c_str());
      const auto now =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
              .count();
      run_query(db, "INSERT INTO _bx_migrations (version, description, applied_at) VALUES ($1, $2, $3)",
                Json::array({m.version, m.description, now}), nullptr);
      exec_script(db, "COMMIT");
    } catch (const SqlFailure& e) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw SqlFailure("migration " + std::to_string(m.version) + " (" + m.description + ") failed: " + e.what());
    }
    applied.insert(m.version);
  }
}

std::string text_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string())
    throw std::invalid_argument(std::string("missing text argument `") + key + "`");
  return args[key].get<std::string>();
}

const Json& values_arg(const Json& args) {
  static const Json empty = Json::array();
  if (!args.is_object() || !args.contains("values") || args["values"].is_null()) return empty;
  if (!args["values"].is_array()) throw std::invalid_argument("`values` must be an array");
  return args["values"];
}

}  // namespace

std::filesystem::path database_file(const std::filesystem::path& folder, const std::string& name) {
  if (name.rfind(kScheme, 0) != 0) throw std::invalid_argument("database name must begin with \"sqlite:\": " + name);
  const std::string file = name.substr(kScheme.size());
  const bool plain =
      !file.empty() && file.front() != '.' && file.size() <= 200 && std::all_of(file.begin(), file.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
      });
  if (!plain) throw std::invalid_argument("database name must be a plain file name: " + name);
  if (name == bx::plugins::kHistoryDatabase) return folder / bx::plugins::kHistoryFile;
  return folder / file;
}

namespace {

// A history cache still under the earlier file name moves to the current one, with its write-ahead
// log and shared-memory files, before anything opens it. Answers the file to open: the earlier one
// when it could not be moved, so that no stored history is left behind.
std::filesystem::path adopt_earlier_file(const std::filesystem::path& file) {
  if (file.filename() != bx::plugins::kHistoryFile) return file;
  const std::filesystem::path before = file.parent_path() / bx::plugins::kHistoryFileBefore;
  std::error_code ec;
  if (std::filesystem::exists(file, ec) || !std::filesystem::exists(before, ec)) return file;
  auto with = [](const std::filesystem::path& p, const char* suffix) {
    return std::filesystem::path(p.string() + suffix);
  };
  std::filesystem::rename(before, file, ec);
  if (ec) return before;
  for (const char* suffix : {"-wal", "-shm"}) {
    if (!std::filesystem::exists(with(before, suffix), ec)) continue;
    std::filesystem::rename(with(before, suffix), with(file, suffix), ec);
    if (ec) {
      // A log left under the other name would be lost to the moved file: move everything back.
      std::error_code back;
      if (std::string_view(suffix) == "-shm") std::filesystem::rename(with(file, "-wal"), with(before, "-wal"), back);
      std::filesystem::rename(file, before, back);
      return before;
    }
  }
  return file;
}

}  // namespace

// Jobs hold a plain pointer: the worker is joined before its database is freed, and a
// job holding the last reference would make the worker join itself.
struct SqlPlugin::Database {
  sqlite3* conn = nullptr;  // touched only by `worker`, like `statements`
  StatementCache statements;
  size_t reply_hint = 4096;  // room for the next select's reply text, from the last one
  size_t rows_hint = 0;      // room for the next columns read's rows, from the last one
  SerialWorker worker;       // declared last: joined before the statements and connection go

  void close() {
    statements.clear();
    if (conn) sqlite3_close_v2(conn);
    conn = nullptr;
  }

  // The close is the worker's last job: jobs still queued (the page's last writes) run before
  // it, and the connection is never touched from this thread while the worker uses it.
  ~Database() {
    worker.post([this] { close(); });
  }
};

SqlPlugin::SqlPlugin(std::filesystem::path folder, std::map<std::string, std::vector<Migration>> migrations)
    : folder_(std::move(folder)), migrations_(std::move(migrations)) {}

SqlPlugin::~SqlPlugin() = default;

std::shared_ptr<SqlPlugin::Database> SqlPlugin::database(const std::string& name, bool create) {
  std::lock_guard lock(mutex_);
  auto it = databases_.find(name);
  if (it != databases_.end()) return it->second;
  if (!create) return nullptr;
  auto db = std::make_shared<Database>();
  databases_.emplace(name, db);
  return db;
}

void SqlPlugin::load(const Json& args, Reply reply) {
  std::string name;
  std::filesystem::path file;
  try {
    name = text_arg(args, "db");
    file = database_file(folder_, name);
  } catch (const std::exception& e) {
    return reply(Outcome::failure(e.what()));
  }
  auto it = migrations_.find(name);
  std::vector<Migration> list = it == migrations_.end() ? std::vector<Migration>{} : it->second;
  auto db = database(name, true);
  db->worker.post([db = db.get(), name, file, list = std::move(list), reply = std::move(reply)]() mutable {
    try {
      if (!db->conn) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        file = adopt_earlier_file(file);
        sqlite3* conn = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &conn,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
          std::string text = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
          sqlite3_close_v2(conn);
          throw SqlFailure(text);
        }
        db->conn = conn;
        sqlite3_set_authorizer(conn, authorize, nullptr);
        sqlite3_busy_timeout(conn, 5000);
        // WAL lets reads run beside a write; memory-mapped reads keep a cache larger than
        // the page cache out of read() calls.
        exec_script(conn, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456;");
      }
      apply_migrations(db->conn, std::move(list));
      reply(Outcome::success(name));
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    }
  });
}

void SqlPlugin::on_statement(const Json& args, Reply reply, StatementBody body) {
  std::string name, query;
  Json values;
  try {
    name = text_arg(args, "db");
    query = text_arg(args, "query");
    values = values_arg(args);
  } catch (const std::exception& e) {
    return reply(Outcome::failure(e.what()));
  }
  auto db = database(name, false);
  if (!db) return reply(Outcome::failure("database " + name + " is not loaded"));
  db->worker.post([db = db.get(), name, query = std::move(query), values = std::move(values), reply = std::move(reply),
                   body = std::move(body)] {
    if (!db->conn) return reply(Outcome::failure("database " + name + " is not loaded"));
    try {
      reply(body(*db, query, values));
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    }
  });
}

void SqlPlugin::select(const Json& args, Reply reply) {
  on_statement(args, std::move(reply), [](Database& db, const std::string& query, const Json& values) {
    std::string rows;
    rows.reserve(db.reply_hint);
    rows += '[';
    run_query(db.conn, &db.statements, query, values, &rows);
    rows += ']';
    db.reply_hint = std::max<size_t>(4096, rows.size() + rows.size() / 4);
    return Outcome::success_text(std::move(rows));
  });
}

void SqlPlugin::select_columns(const Json& args, Reply reply) {
  on_statement(args, std::move(reply), [](Database& db, const std::string& query, const Json& values) {
    return Outcome::success_text(read_columns(db.conn, db.statements, query, values, db.rows_hint));
  });
}

void SqlPlugin::execute(const Json& args, Reply reply) {
  on_statement(args, std::move(reply), [](Database& db, const std::string& query, const Json& values) {
    const auto before = sqlite3_total_changes64(db.conn);
    run_query(db.conn, &db.statements, query, values, nullptr);
    Json out = Json::object();
    out["rowsAffected"] = static_cast<std::int64_t>(sqlite3_total_changes64(db.conn) - before);
    out["lastInsertId"] = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db.conn));
    return Outcome::success(std::move(out));
  });
}

void SqlPlugin::batch(const Json& args, Reply reply) {
  std::string name;
  std::vector<std::pair<std::string, Json>> statements;
  try {
    name = text_arg(args, "db");
    if (!args.contains("statements") || !args["statements"].is_array())
      throw std::invalid_argument("`statements` must be an array");
    for (const auto& s : args["statements"]) statements.emplace_back(text_arg(s, "query"), values_arg(s));
  } catch (const std::exception& e) {
    return reply(Outcome::failure(e.what()));
  }
  auto db = database(name, false);
  if (!db) return reply(Outcome::failure("database " + name + " is not loaded"));
  db->worker.post([db = db.get(), name, statements = std::move(statements), reply = std::move(reply)] {
    if (!db->conn) return reply(Outcome::failure("database " + name + " is not loaded"));
    const auto before = sqlite3_total_changes64(db->conn);
    size_t at = 0;
    try {
      exec_script(db->conn, "BEGIN IMMEDIATE");
    } catch (const std::exception& e) {
      return reply(Outcome::failure(std::string("could not begin the batch: ") + e.what()));
    }
    try {
      for (; at < statements.size(); ++at)
        run_query(db->conn, &db->statements, statements[at].first, statements[at].second, nullptr);
      exec_script(db->conn, "COMMIT");
    } catch (const std::exception& e) {
      sqlite3_exec(db->conn, "ROLLBACK", nullptr, nullptr, nullptr);
      const std::string where = at < statements.size() ? "statement " + std::to_string(at + 1) : "commit";
      return reply(Outcome::failure("batch rolled back at " + where + ": " + e.what()));
    }
    Json out = Json::object();
    out["rowsAffected"] = static_cast<std::int64_t>(sqlite3_total_changes64(db->conn) - before);
    reply(Outcome::success(std::move(out)));
  });
}

void SqlPlugin::close(const Json& args, Reply reply) {
  std::vector<std::shared_ptr<Database>> targets;
  if (args.is_object() && args.contains("db") && args["db"].is_string()) {
    if (auto db = database(args["db"].get<std::string>(), false)) targets.push_back(db);
  } else {
    std::lock_guard lock(mutex_);
    for (auto& [_, db] : databases_) targets.push_back(db);
  }
  if (targets.empty()) return reply(Outcome::success(true));
  auto remaining = std::make_shared<std::atomic<size_t>>(targets.size());
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  for (auto& db : targets) {
    db->worker.post([db = db.get(), remaining, shared_reply] {
      db->close();
      if (remaining->fetch_sub(1) == 1) (*shared_reply)(Outcome::success(true));
    });
  }
}

void SqlPlugin::call(std::string_view command, const Json& args, Reply reply) {
  if (command == "load") return load(args, std::move(reply));
  if (command == "select") return select(args, std::move(reply));
  if (command == "select_columns") return select_columns(args, std::move(reply));
  if (command == "execute") return execute(args, std::move(reply));
  if (command == "batch") return batch(args, std::move(reply));
  if (command == "close") return close(args, std::move(reply));
  reply(Outcome::failure("unknown sql command: " + std::string(command)));
}

}  // namespace bx::plugins
