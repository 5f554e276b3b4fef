#pragma once
// What a plugin command answers: a JSON value, or the failure text the page receives
// as the rejection of its call.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace bx::plugins {

using Json = nlohmann::ordered_json;

struct Outcome {
  bool ok = true;
  Json value;
  std::string error;
  // When not empty, the answer already written as JSON text (and `value` is unused).
  std::string json_text;

  static Outcome success(Json v) { return {true, std::move(v), {}, {}}; }
  static Outcome success_text(std::string json) { return {true, nullptr, {}, std::move(json)}; }
  static Outcome failure(std::string text) { return {false, nullptr, std::move(text), {}}; }
};

// Called exactly once, possibly on a background thread; the shell posts the answer
// back to the main thread itself.
using Reply = std::function<void(Outcome)>;

}  // namespace bx::plugins
