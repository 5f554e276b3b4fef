#include "sql.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>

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

[[noreturn]] void fail_with(sqlite3* db) { throw SqlFailure(sqlite3_errmsg(db)); }

// Where the value for a placeholder comes from: "$N" and "?N" name the N-th value, a
// bare "?" takes its own position. Other named forms get no value (they bind NULL).
std::optional<size_t> value_slot(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_bind_parameter_name(stmt, index);
  if (!name) return static_cast<size_t>(index - 1);
  if ((name[0] != '$' && name[0] != '?') || name[1] == '\0') return std::nullopt;
  size_t n = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(*p - '0');
    if (n > 1'000'000) return std::nullopt;
  }
  if (n == 0) return std::nullopt;
  return n - 1;
}

void bind_value(sqlite3* db, sqlite3_stmt* stmt, int index, const Json& v) {
  int rc = SQLITE_OK;
  switch (v.type()) {
    case Json::value_t::null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case Json::value_t::boolean:
      rc = sqlite3_bind_int(stmt, index, v.get<bool>() ? 1 : 0);
      break;
    case Json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt, index, v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      rc = u <= static_cast<std::uint64_t>(INT64_MAX)
               ? sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(u))
               : sqlite3_bind_double(stmt, index, static_cast<double>(u));
      break;
    }
    case Json::value_t::number_float:
      rc = sqlite3_bind_double(stmt, index, v.get<double>());
      break;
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

Json column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, col);
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
      Json bytes = Json::array();
      const int n = sqlite3_column_bytes(stmt, col);
      for (int i = 0; i < n; ++i) bytes.push_back(p[i]);
      return bytes;
    }
    default:
      return nullptr;
  }
}

// Runs every statement of `query` in turn, each with `values` bound; rows of all of
// them are appended to `rows` when given.
void run_query(sqlite3* db, const std::string& query, const Json& values, Json* rows) {
  const char* sql = query.c_str();
  const char* end = sql + query.size();
  std::vector<std::string> names;
  while (sql < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql, static_cast<int>(end - sql), &raw, &tail) != SQLITE_OK) fail_with(db);
    sql = tail;
    if (!raw) continue;  // whitespace or a comment
    Statement stmt(raw);
    const int params = sqlite3_bind_parameter_count(raw);
    for (int i = 1; i <= params; ++i) {
      auto slot = value_slot(raw, i);
      if (slot && *slot < values.size()) bind_value(db, raw, i, values[*slot]);
    }
    const int cols = sqlite3_column_count(raw);
    names.clear();
    for (int c = 0; c < cols; ++c) names.emplace_back(sqlite3_column_name(raw, c));
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail_with(db);
      if (!rows) continue;
      Json row = Json::object();
      for (int c = 0; c < cols; ++c) row[names[static_cast<size_t>(c)]] = column_value(raw, c);
      rows->push_back(std::move(row));
    }
  }
}

void exec_script(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : sqlite3_errmsg(db);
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
    Json rows = Json::array();
    run_query(db, "SELECT version FROM _bx_migrations", Json::array(), &rows);
    for (const auto& r : rows) applied.insert(r["version"].get<std::int64_t>());
  }
  std::stable_sort(list.begin(), list.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (const auto& m : list) {
    if (applied.count(m.version)) continue;
    exec_script(db, "BEGIN IMMEDIATE");
    try {
      exec_script(db, m.sql.c_str());
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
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
  const bool plain = !file.empty() && file.front() != '.' && file.size() <= 200 &&
                     std::all_of(file.begin(), file.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '_' || c == '-';
                     });
  if (!plain) throw std::invalid_argument("database name must be a plain file name: " + name);
  return folder / file;
}

// Jobs hold a plain pointer: the worker is joined before its database is freed, and a
// job holding the last reference would make the worker join itself.
struct SqlPlugin::Database {
  sqlite3* conn = nullptr;  // touched only by `worker`
  SerialWorker worker;      // declared last: joined before the connection is closed

  ~Database() {
    if (conn) sqlite3_close_v2(conn);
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
        sqlite3* conn = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
          std::string text = conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
          sqlite3_close_v2(conn);
          throw SqlFailure(text);
        }
        db->conn = conn;
        sqlite3_busy_timeout(conn, 5000);
        exec_script(conn, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
      }
      apply_migrations(db->conn, std::move(list));
      reply(Outcome::success(name));
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    }
  });
}

void SqlPlugin::select(const Json& args, Reply reply) {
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
  db->worker.post([db = db.get(), name, query = std::move(query), values = std::move(values), reply = std::move(reply)] {
    if (!db->conn) return reply(Outcome::failure("database " + name + " is not loaded"));
    try {
      Json rows = Json::array();
      run_query(db->conn, query, values, &rows);
      reply(Outcome::success(std::move(rows)));
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    }
  });
}

void SqlPlugin::execute(const Json& args, Reply reply) {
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
  db->worker.post([db = db.get(), name, query = std::move(query), values = std::move(values), reply = std::move(reply)] {
    if (!db->conn) return reply(Outcome::failure("database " + name + " is not loaded"));
    try {
      const auto before = sqlite3_total_changes64(db->conn);
      run_query(db->conn, query, values, nullptr);
      Json out = Json::object();
      out["rowsAffected"] = static_cast<std::int64_t>(sqlite3_total_changes64(db->conn) - before);
      out["lastInsertId"] = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db->conn));
      reply(Outcome::success(std::move(out)));
    } catch (const std::exception& e) {
      reply(Outcome::failure(e.what()));
    }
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
      if (db->conn) {
        sqlite3_close_v2(db->conn);
        db->conn = nullptr;
      }
      if (remaining->fetch_sub(1) == 1) (*shared_reply)(Outcome::success(true));
    });
  }
}

void SqlPlugin::call(std::string_view command, const Json& args, Reply reply) {
  if (command == "load") return load(args, std::move(reply));
  if (command == "select") return select(args, std::move(reply));
  if (command == "execute") return execute(args, std::move(reply));
  if (command == "close") return close(args, std::move(reply));
  reply(Outcome::failure("unknown sql command: " + std::string(command)));
}

}  // namespace bx::plugins
