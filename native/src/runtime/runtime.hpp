#pragma once
// The task runtime: one io_context run by a small pool of worker threads. Asynchronous command
// bodies and long-lived tasks run here as coroutines or plain handlers; results go back to the
// main thread by posting, never by blocking a worker on it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <functional>
#include <thread>
#include <vector>

namespace runtime {

class Runtime {
 public:
  /// `threads` 0 picks a small pool (2 to 4 by the machine's cores).
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }
  void post(std::function<void()> fn) { boost::asio::post(io_, std::move(fn)); }

  /// Starts a coroutine and forgets it (its exceptions are swallowed after logging).
  void spawn(boost::asio::awaitable<void> task);

  /// Blocks the calling thread until the coroutine ends; rethrows its exception. Never call it
  /// from a worker thread.
  template <class T>
  T block_on(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future).get();
  }

  /// Stops the workers and joins them; pending work is dropped (destroyed) before it returns.
  /// Objects bound to the runtime may still be destroyed afterwards, until the runtime itself
  /// goes: whatever holds such objects must go before the runtime does.
  void stop();

 private:
  // An io_context whose pending handlers can be destroyed while its services stay.
  class Io : public boost::asio::io_context {
   public:
    using boost::asio::io_context::shutdown;
  };

  Io io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
  std::vector<std::thread> workers_;
};

}  // namespace runtime
