#pragma once
// One JSON type for the whole shell: ordered, so replies keep their keys in the order written.
#include <nlohmann/json.hpp>
#include <string_view>

namespace webview {
using Json = nlohmann::ordered_json;

/// Serialises a reply. Non-finite numbers are written as null (the JSON library does this itself).
std::string to_reply_text(const Json& value);

/// Parses a call's arguments: the library's value for the same text, or a discarded value when
/// the text is not JSON.
Json parse_json(std::string_view text);
}  // namespace webview
