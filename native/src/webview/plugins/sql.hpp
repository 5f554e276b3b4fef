#pragma once
// SQL access for the page: databases named "sqlite:<file>" live in the configuration
// folder; loading one applies the migrations registered for that name. Every database
// has one connection, used only by its own worker thread, so calls on it run in the
// order they arrived and never block the main thread.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin_result.hpp"

namespace bx::plugins {

struct Migration {
  int version;
  std::string description;
  std::string sql;  // one script, several statements allowed
};

class SqlPlugin {
 public:
  // `migrations` maps a database name as the page writes it ("sqlite:x.db") to its list.
  SqlPlugin(std::filesystem::path folder, std::map<std::string, std::vector<Migration>> migrations);
  ~SqlPlugin();
  SqlPlugin(const SqlPlugin&) = delete;
  SqlPlugin& operator=(const SqlPlugin&) = delete;

  // {db} → the name; applies pending migrations, each with its record in one transaction.
  void load(const Json& args, Reply reply);
  // {db, query, values?} → rows as objects keyed by column name, in column order.
  void select(const Json& args, Reply reply);
  // {db, query, values?} → {rowsAffected, lastInsertId}.
  void execute(const Json& args, Reply reply);
  // {db, statements: [{query, values?}, …]} → {rowsAffected}. The statements run in one
  // transaction, with nothing else on the database between them: all of them take effect or,
  // when one fails, none (the failure names the statement's position).
  void batch(const Json& args, Reply reply);
  // {db, query, values?} → {rows, columns: {name: base64 text}}: one statement that only reads,
  // each column's values packed as little-endian 64-bit floats, row after row. An integer is
  // given as the nearest float; NULL, text and blobs as NaN, so a reader that wants numbers
  // sees at once which records hold something else.
  void select_columns(const Json& args, Reply reply);
  // {db?} → true; without a name every open database is closed.
  void close(const Json& args, Reply reply);

  // Dispatches by command name ("load", "select", "select_columns", "execute", "batch", "close").
  void call(std::string_view command, const Json& args, Reply reply);

 private:
  struct Database;
  std::shared_ptr<Database> database(const std::string& name, bool create);
  // Decodes {db, query, values?} and runs `body` on the database's worker, answering its outcome.
  using StatementBody = std::function<Outcome(Database& db, const std::string& query, const Json& values)>;
  void on_statement(const Json& args, Reply reply, StatementBody body);

  std::filesystem::path folder_;
  std::map<std::string, std::vector<Migration>> migrations_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Database>> databases_;
};

// Maps "sqlite:<file>" to the file in `folder`; throws std::invalid_argument for a name
// that is not a plain file name, so the page cannot reach files outside the folder.
std::filesystem::path database_file(const std::filesystem::path& folder, const std::string& name);

}  // namespace bx::plugins
