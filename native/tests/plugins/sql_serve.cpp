// The SQL plugin over standard input and output, for the page's benchmarks: they reach the
// plugin's own reads this way, with the answer crossing to another process as text, as it
// does on the bridge.
//   bx_sql_serve <folder>
// Each input line is one call, {"cmd": "load" | "select" | "select_columns" | …, "args": {…}};
// each answer is one line, "ok <JSON text>" or "error <text>" (newlines in the text as blanks).
#include <future>
#include <iostream>
#include <string>

#include "history_schema.hpp"
#include "sql.hpp"

using namespace bx::plugins;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bx_sql_serve <folder>\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  SqlPlugin sql(argv[1], {{kHistoryDatabase, history_cache_migrations()}});
  std::string line;
  while (std::getline(std::cin, line)) {
    std::promise<Outcome> answered;
    auto answer = answered.get_future();
    try {
      const Json call = Json::parse(line);
      sql.call(call.at("cmd").get<std::string>(), call.at("args"),
               [&answered](Outcome o) { answered.set_value(std::move(o)); });
    } catch (const std::exception& e) {
      answered.set_value(Outcome::failure(e.what()));
    }
    const Outcome o = answer.get();
    if (o.ok) {
      std::cout << "ok " << (o.json_text.empty() ? o.value.dump() : o.json_text) << '\n';
    } else {
      std::string text = o.error;
      for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
      std::cout << "error " << text << '\n';
    }
    std::cout.flush();
  }
  return 0;
}
