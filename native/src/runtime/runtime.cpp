#include "runtime/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace runtime {

Runtime::Runtime(unsigned threads) : guard_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  stop();
}

void Runtime::spawn(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "task ended with an error: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "task ended with an unknown error\n");
    }
  });
}

void Runtime::stop() {
  guard_.reset();
  io_.stop();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
  // Coroutine frames and handlers still queued are destroyed now, while what they refer to is
  // alive; left to the destructor they would go after the owner's other members.
  io_.shutdown();
}

}  // namespace runtime
