#pragma once
// Two task-runtime tools the connector's state needs: a FIFO asynchronous mutex that a waiting
// task yields on (and that a cancelled waiter leaves cleanly), and a handle that asks a spawned
// task to stop at its next wait.
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace runtime {

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        unlock();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { unlock(); }
    void unlock() {
      if (m_) std::exchange(m_, nullptr)->release();
    }

   private:
    AsyncMutex* m_ = nullptr;
  };

  explicit AsyncMutex(boost::asio::any_io_executor ex) : slot_(std::move(ex), 1) {}

  /// Waits (FIFO) until the mutex is free and answers its guard.
  boost::asio::awaitable<Guard> lock() {
    co_await slot_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
    co_return Guard(this);
  }

 private:
  void release() {
    slot_.try_receive([](boost::system::error_code) {});
  }
  // One token: holding the mutex is having put the token in; waiters queue on the full channel.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

/// A value behind an AsyncMutex.
template <class T>
class Locked {
 public:
  template <class... A>
  explicit Locked(boost::asio::any_io_executor ex, A&&... a) : mu_(std::move(ex)), value_(std::forward<A>(a)...) {}

  class Access {
   public:
    Access(AsyncMutex::Guard g, T* v) : g_(std::move(g)), v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }
    void unlock() { g_.unlock(); }

   private:
    AsyncMutex::Guard g_;
    T* v_;
  };

  boost::asio::awaitable<Access> lock() {
    auto g = co_await mu_.lock();
    co_return Access(std::move(g), &value_);
  }

 private:
  AsyncMutex mu_;
  T value_;
};

class TaskHandle {
 public:
  TaskHandle() = default;

  /// Asks the task to stop at its next wait; does not wait for it.
  void abort() const {
    if (!s_) return;
    s_->aborted = true;
    boost::asio::post(s_->strand, [s = s_] {
      if (!s->done) s->signal.emit(boost::asio::cancellation_type::terminal);
    });
  }
  bool finished() const { return !s_ || s_->done; }
  bool aborted() const { return s_ && s_->aborted; }
  /// Identity of the task, the same for every copy of its handle.
  const void* id() const { return s_.get(); }

  /// Starts `task` on its own strand of `ex`.
  template <class Executor>
  static TaskHandle spawn(Executor ex, boost::asio::awaitable<void> task) {
    return spawn_with_id(ex, [&](const void*) { return std::move(task); });
  }

  /// Starts the task `make(id)` builds, where id is the identity its handle will report.
  template <class Executor, class Make>
  static TaskHandle spawn_with_id(Executor ex, Make&& make) {
    TaskHandle h;
    h.s_ = std::make_shared<State>(boost::asio::make_strand(boost::asio::any_io_executor(ex)));
    auto s = h.s_;
    boost::asio::co_spawn(
        s->strand, make(static_cast<const void*>(s.get())),
        boost::asio::bind_cancellation_slot(s->signal.slot(), [s](std::exception_ptr) { s->done = true; }));
    return h;
  }

 private:
  struct State {
    explicit State(boost::asio::strand<boost::asio::any_io_executor> st) : strand(std::move(st)) {}
    boost::asio::strand<boost::asio::any_io_executor> strand;
    boost::asio::cancellation_signal signal;
    std::atomic<bool> done{false};
    std::atomic<bool> aborted{false};
  };
  std::shared_ptr<State> s_;
};

/// Runs `op` for at most `limit`: its result, or nothing when the time ran out first. A failure
/// of `op` is rethrown at once (the library's `||` would wait for the timer instead).
template <class T>
boost::asio::awaitable<std::optional<T>> with_timeout(boost::asio::awaitable<T> op, std::chrono::milliseconds limit) {
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(ex, limit);
  auto [order, e, value, timer_ec] =
      co_await boost::asio::experimental::make_parallel_group(
          boost::asio::co_spawn(ex, std::move(op), boost::asio::deferred), timer.async_wait(boost::asio::deferred))
          .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
  (void)timer_ec;
  if (order[0] != 0) co_return std::nullopt;
  if (e) std::rethrow_exception(e);
  co_return std::optional<T>(std::move(value));
}

/// The same for an operation without a result: true when it finished in time.
inline boost::asio::awaitable<bool> with_timeout(boost::asio::awaitable<void> op, std::chrono::milliseconds limit) {
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(ex, limit);
  auto [order, e, timer_ec] =
      co_await boost::asio::experimental::make_parallel_group(
          boost::asio::co_spawn(ex, std::move(op), boost::asio::deferred), timer.async_wait(boost::asio::deferred))
          .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
  (void)timer_ec;
  if (order[0] != 0) co_return false;
  if (e) std::rethrow_exception(e);
  co_return true;
}

}  // namespace runtime
