// The SQL plugin over standard input and output, for the page's benchmarks: they reach the
// plugin's own reads this way, with the answer crossing to another process as text, as it
// does on the bridge.
//   bx_sql_serve <folder>
// Each input line is one call, {"cmd": "load" | "select" | "select_columns" | …, "args": {…}};
// each answer is one line, "ok <JSON text>" or "error <text>" (newlines in the text as blanks).
// Calls are handed to the plugin as they arrive and answers are written by a thread of their
// own, so the database's worker goes on to its next call while an answer is still being
// written, as in the shell; calls on one database are answered in the order they came.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "history_schema.hpp"
#include "sql.hpp"

using namespace bx::plugins;

namespace {

class Writer {
 public:
  Writer() : thread_([this] { run(); }) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

  void answer(const Outcome& o) {
    std::string line;
    if (o.ok) {
      line = "ok " + (o.json_text.empty() ? o.value.dump() : o.json_text);
    } else {
      line = "error " + o.error;
      for (size_t i = 6; i < line.size(); ++i)
        if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    }
    line += '\n';
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    ready_.notify_one();
  }

  // Waits until every call handed out so far has its answer written.
  void drain(size_t calls) {
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return done_ == calls; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return closing_ || !lines_.empty(); });
      if (lines_.empty()) return;
      std::string line = std::move(lines_.front());
      lines_.pop_front();
      lock.unlock();
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      lock.lock();
      ++done_;
      written_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, written_;
  std::deque<std::string> lines_;
  size_t done_ = 0;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bx_sql_serve <folder>\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  Writer writer;
  size_t calls = 0;
  {
    SqlPlugin sql(argv[1], {{kHistoryDatabase, history_cache_migrations()}});
    std::string line;
    while (std::getline(std::cin, line)) {
      ++calls;
      try {
        const Json call = Json::parse(line);
        sql.call(call.at("cmd").get<std::string>(), call.at("args"), [&writer](Outcome o) { writer.answer(o); });
      } catch (const std::exception& e) {
        writer.answer(Outcome::failure(e.what()));
      }
    }
    writer.drain(calls);
  }
  return 0;
}
