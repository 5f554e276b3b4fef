/*
 * Each copy of a Responder shares one State, whose atomic flag lets a single outcome through to
 * the sink.
 */
#include "webview/responder.hpp"

#include <atomic>

namespace webview {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};

  void answer(Outcome outcome) {
    // exchange returns the old value, so of two racing threads just one sees false and goes on.
    if (answered.exchange(true)) return;
    // Held in a local so that the sink's captures are released on return, not with the last copy.
    auto s = std::move(sink);
    s(std::move(outcome));
  }
  ~State() {
    if (!answered.load() && sink) sink(Outcome{false, "command was dropped without an answer"});
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

void Responder::resolve(const Json& value) const {
  state_->answer(Outcome{true, to_reply_text(value)});
}

void Responder::resolve_text(std::string json) const {
  state_->answer(Outcome{true, std::move(json)});
}

void Responder::reject(std::string_view message) const {
  state_->answer(Outcome{false, std::string(message)});
}

bool Responder::answered() const {
  return state_->answered.load();
}

}  // namespace webview
