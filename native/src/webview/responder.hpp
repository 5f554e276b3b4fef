#pragma once
// The answer channel of one page call. Cheap to copy; may be answered from any thread; the first
// answer wins and later ones are ignored. A call whose every copy is dropped unanswered is rejected
// with "command was dropped without an answer", so a forgotten reply never hangs a page promise.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "webview/json.hpp"

namespace webview {

struct Outcome {
  bool ok = false;
  /// ok: the reply as JSON text; otherwise the failure message (plain text).
  std::string text;
};

class Responder {
 public:
  using Sink = std::function<void(Outcome)>;

  /// `sink` receives the one outcome, on the thread that answered. The shell's sink posts it to
  /// the main thread; tests capture it directly.
  explicit Responder(Sink sink);

  void resolve(const Json& value) const;
  /// Resolves with JSON text that is already serialised (no re-parse).
  void resolve_text(std::string json) const;
  void reject(std::string_view message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace webview
