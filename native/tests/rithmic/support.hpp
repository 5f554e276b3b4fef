#pragma once
// Shared pieces of the Rithmic tests: a connector state on a test pool with the clock scaled and
// the saved login kept in memory, and a session that is running without a network.
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "async_test.hpp"
#include "rithmic_live/commands.hpp"

namespace rithmic_test {

using namespace std::chrono_literals;

inline rithmic_live::Timing fast_timing() {
  rithmic_live::Timing t;
  t.backoff_first = 20ms;
  t.backoff_cap = 600ms;
  t.receive_wait = 25ms;
  t.emit_every = 25ms;
  t.connect = 2000ms;
  t.login = 400ms;
  t.subscribe = 400ms;
  t.logout = 300ms;
  t.history_connect = 2000ms;
  t.history_login = 400ms;
  return t;
}

/// The saved login, in memory.
struct MemoryStore {
  std::mutex mu;
  std::optional<rithmic_creds::StoredLogin> saved;
  int saves = 0, clears = 0;
  void attach(rithmic_live::RthLiveState& st) {
    st.load = [this](webview::AppHandle&) {
      std::lock_guard lock(mu);
      return saved;
    };
    st.save = [this](webview::AppHandle&, const rithmic_creds::StoredLogin& l) -> std::optional<std::string> {
      std::lock_guard lock(mu);
      saved = l;
      ++saves;
      return std::nullopt;
    };
    st.clear = [this](webview::AppHandle&) -> std::optional<std::string> {
      std::lock_guard lock(mu);
      saved.reset();
      ++clears;
      return std::nullopt;
    };
  }
};

inline boost::asio::awaitable<void> wait_forever() {
  boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
  co_await t.async_wait(boost::asio::use_awaitable);
}

}  // namespace rithmic_test
