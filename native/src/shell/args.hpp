#pragma once
// Decoding of command arguments from the call's JSON object, with the texts the page sees:
//   invalid args `{key}` for command `{cmd}`: {decoder message}
// where the decoder message is "command {cmd} missing required key {key}" for an absent key,
// "invalid type: {found}, expected {wanted}" for a wrong JSON type (a fraction for an integer
// included) and "invalid value: integer `{n}`, expected {type}" for a number out of range.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webview/json.hpp"

namespace shell {

using webview::Json;

class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// `IqfeedRequest`: {symbol: text, intervalSeconds: u32, days: u32} as a map, or the three values as
/// a sequence in that order.
enum class ArgKind { Text, Bool, I32, I64, U16, U32, U64, U16List, TextPairs, Object, IqfeedRequest };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool optional = false;
};

/// How a JSON value reads in a decoder message: `string "x"`, "integer `5`", "floating point
/// `1.5`", "boolean `true`", "null", "map", "sequence".
std::string describe(const Json& value);

/// Checks one value against its kind; answers the decoder message, or nothing when it fits.
std::optional<std::string> check_value(const Json& value, ArgKind kind);

/// Checks every argument of `specs` in order and throws ArgError for the first that fails.
void check_args(std::string_view cmd, const Json& args, const std::vector<ArgSpec>& specs);

/// Typed readers (after check_args, or on their own: they throw the same ArgError).
std::string arg_text(std::string_view cmd, const Json& args, std::string_view key);
std::optional<std::string> arg_opt_text(std::string_view cmd, const Json& args, std::string_view key);
bool arg_bool(std::string_view cmd, const Json& args, std::string_view key);

}  // namespace shell
