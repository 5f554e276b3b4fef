/*
 * Runs coroutines off the test thread and lets the test block on their results for a limited time.
 * Pool keeps an io_context running on its own threads and hands out futures, and failure_of reads
 * the error text from such a future. EventApp stores events under a mutex and wakes waiters, so
 * tasks on other threads can emit while the test waits for a count. For conditions that nothing
 * signals, eventually polls.
 */
#pragma once
// Test helpers for coroutine code: a small worker pool to run tasks on, and an application
// handle that records the events it is asked to send.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "webview/app_handle.hpp"

namespace testing_support {

class Pool {
 public:
  // The guard has to exist before the workers start: without it run() returns as soon as no work
  // is queued, and the threads would end before the first task.
  explicit Pool(unsigned threads = 3) : guard_(boost::asio::make_work_guard(io_)) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { io_.run(); });
  }
  ~Pool() {
    guard_.reset();
    // Handlers still queued are not run. Unfinished coroutines are destroyed with io_, so what
    // they refer to has to outlive the pool.
    io_.stop();
    for (auto& t : workers_) t.join();
  }
  boost::asio::io_context& io() { return io_; }
  boost::asio::any_io_executor executor() { return io_.get_executor(); }

  template <class T>
  std::future<T> start(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future);
  }
  /// Runs a task to its end (at most 10 s) and answers its result; rethrows its failure.
  template <class T>
  T run(boost::asio::awaitable<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto f = start(std::move(task));
    // Giving up does not cancel the task, which may go on using what it captured.
    if (f.wait_for(limit) != std::future_status::ready) throw std::runtime_error("<task did not finish>");
    return f.get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::vector<std::thread> workers_;
};

/// The failure text of a task, or "<no failure>".
template <class T>
std::string failure_of(std::future<T>& f, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (f.wait_for(limit) != std::future_status::ready) return "<task did not finish>";
  try {
    // This consumes the result, so a future can be passed here only once. Exceptions not derived
    // from std::exception pass through to the caller.
    f.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no failure>";
}

class EventApp : public webview::AppHandle {
 public:
  const webview::AppConfig& config() const override { return config_; }
  webview::Window* window(std::string_view) override { return nullptr; }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  std::string create_window(const webview::WindowConfig&) override { return {}; }
  void emit_all(const std::string& e, const webview::Json& p) override {
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(e, p);
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    cv_.notify_all();
  }
  void emit_to(const std::string&, const std::string& e, const webview::Json& p) override { emit_all(e, p); }
  webview::StateRegistry& states() override { return states_; }
  // Tests whose code needs a runtime derive from this class and override this.
  runtime::Runtime& runtime() override { throw std::logic_error("no runtime in this test"); }
  void run_on_main(std::function<void()> fn) override { fn(); }
  std::filesystem::path config_dir() const override { return "/tmp"; }
  std::filesystem::path data_dir() const override { return "/tmp"; }
  void exit(int) override {}
  void restart() override {}

  std::vector<webview::Json> events(const std::string& name) const {
    std::lock_guard lock(mu_);
    std::vector<webview::Json> out;
    for (const auto& [e, p] : events_)
      if (e == name) out.push_back(p);
    return out;
  }
  /// Waits until `n` events of that name have been sent; answers them.
  std::vector<webview::Json> wait_events(const std::string& name, std::size_t n,
                                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock lock(mu_);
    // The count covers the whole history, so with two events already stored a wait for three needs
    // just one more. The result of the wait is ignored: after a timeout the caller gets fewer than
    // `n` and has to check the size.
    cv_.wait_for(lock, limit, [&] {
      std::size_t k = 0;
      for (const auto& [e, p] : events_) k += e == name;
      return k >= n;
    });
    // events() takes the same mutex, which is not recursive, so it has to be released first.
    lock.unlock();
    return events(name);
  }

 private:
  webview::AppConfig config_;
  webview::StateRegistry states_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::pair<std::string, webview::Json>> events_;
};

/// Polls `cond` every millisecond for up to `limit`.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the deadline, so a slow wake-up or a zero limit still gets a check.
  return cond();
}

}  // namespace testing_support
