/*
 * Checks JSON command arguments against declared kinds and words the failures. `check_args` looks
 * up each key, hands the value to `check_value` and wraps the first message that comes back in an
 * ArgError naming command and key. The checkers return nothing for a fit and a message otherwise,
 * so the list and struct checks can pass an element's message on unchanged. The typed readers run
 * `check_args` first, which lets them convert without testing again.
 */
#include "shell/args.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace shell {
namespace {

std::string float_text(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // The shortest text for 5.0 is "5", which would read like an integer in a message, so it becomes
  // "5.0". A text with an exponent, such as "1e+30", already shows what it is, and infinities and
  // NaN are left as they are.
  if (std::isfinite(v) && s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string_view wanted(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "a string";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::I32: return "i32";
    case ArgKind::I64: return "i64";
    case ArgKind::U16: return "u16";
    case ArgKind::U32: return "u32";
    case ArgKind::U64: return "u64";
    case ArgKind::U16List: return "a sequence";
    case ArgKind::TextPairs: return "a sequence";
    case ArgKind::Object: return "a map";
    case ArgKind::IqfeedRequest: return "struct IqfeedRequest";
  }
  return "a value";
}

std::string invalid_type(const Json& v, std::string_view want) {
  return "invalid type: " + describe(v) + ", expected " + std::string(want);
}

std::optional<std::string> check_integer(const Json& v, ArgKind kind) {
  // The JSON type decides, not the value: 5.0 is refused here although it is whole.
  if (!v.is_number_integer()) return invalid_type(v, wanted(kind));
  // The unsigned kinds set only `hi` and keep this zero as their lower bound, so for U16 both -1
  // and 65536 are out of range.
  long double lo = 0, hi = 0;
  switch (kind) {
    case ArgKind::I32:
      lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
      break;
    case ArgKind::I64:
      lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
      break;
    case ArgKind::U16: hi = std::numeric_limits<std::uint16_t>::max(); break;
    case ArgKind::U32: hi = std::numeric_limits<std::uint32_t>::max(); break;
    case ArgKind::U64: hi = static_cast<long double>(std::numeric_limits<std::uint64_t>::max()); break;
    default: break;
  }
  // Signed and unsigned storage are brought to one type, so that a negative number and one above
  // the signed 64-bit range can be compared with the same bounds.
  long double n = v.is_number_unsigned() ? static_cast<long double>(v.get<std::uint64_t>())
                                         : static_cast<long double>(v.get<std::int64_t>());
  if (n < lo || n > hi) return "invalid value: " + describe(v) + ", expected " + std::string(wanted(kind));
  return std::nullopt;
}

// A struct of three fields, as a map with each field once or as a sequence of exactly three.
std::optional<std::string> check_iqfeed_request(const Json& v) {
  // The order matters twice: it decides which bad field is reported first, and which position a
  // field has in the sequence form. In ["X", 60, 5] the 60 is `intervalSeconds`.
  static constexpr std::pair<std::string_view, ArgKind> kFields[] = {
      {"symbol", ArgKind::Text}, {"intervalSeconds", ArgKind::U32}, {"days", ArgKind::U32}};
  auto field = [](const Json& value, ArgKind kind) -> std::optional<std::string> {
    if (kind == ArgKind::Text)
      return value.is_string() ? std::nullopt : std::optional(invalid_type(value, wanted(kind)));
    return check_integer(value, kind);
  };
  if (v.is_array()) {
    if (v.size() != 3)
      return "invalid length " + std::to_string(v.size()) + ", expected struct IqfeedRequest with 3 elements";
    for (std::size_t i = 0; i < 3; ++i)
      if (auto m = field(v[i], kFields[i].second)) return m;
    return std::nullopt;
  }
  if (!v.is_object()) return invalid_type(v, wanted(ArgKind::IqfeedRequest));
  // Other keys in the map are ignored. A field that is present but null fails on its type, not as
  // missing.
  for (const auto& [name, kind] : kFields) {
    auto it = v.find(name);
    if (it == v.end()) return "missing field `" + std::string(name) + "`";
    if (auto m = field(*it, kind)) return m;
  }
  return std::nullopt;
}

std::string arg_error(std::string_view cmd, std::string_view key, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(cmd) + "`: " + std::string(message);
}

// Answers null both for an absent key and for `args` that is no object, so a call without an
// argument map reads as one with every key missing. The pointer goes into `args` and must not
// outlive it.
const Json* find(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string describe(const Json& v) {
  switch (v.type()) {
    // Dumping the text as JSON adds the quotes and escapes, so a line break inside it shows as \n
    // and the message stays on one line.
    case Json::value_t::string: return "string " + Json(v.get<std::string>()).dump();
    case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "value";
  }
}

std::optional<std::string> check_value(const Json& v, ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return v.is_string() ? std::nullopt : std::optional(invalid_type(v, wanted(kind)));
    case ArgKind::Bool: return v.is_boolean() ? std::nullopt : std::optional(invalid_type(v, wanted(kind)));
    case ArgKind::Object: return v.is_object() ? std::nullopt : std::optional(invalid_type(v, wanted(kind)));
    case ArgKind::IqfeedRequest: return check_iqfeed_request(v);
    case ArgKind::I32:
    case ArgKind::I64:
    case ArgKind::U16:
    case ArgKind::U32:
    case ArgKind::U64: return check_integer(v, kind);
    case ArgKind::U16List:
      if (!v.is_array()) return invalid_type(v, wanted(kind));
      // The first bad element decides: [80, 70000] is refused for 70000, without its position. An
      // empty list fits.
      for (const auto& e : v)
        if (auto m = check_integer(e, ArgKind::U16)) return m;
      return std::nullopt;
    case ArgKind::TextPairs:
      if (!v.is_array()) return invalid_type(v, wanted(kind));
      // Each entry must be an array of exactly two strings: [["a","b"],["c"]] fails on the second
      // entry with "invalid length 1".
      for (const auto& e : v) {
        if (!e.is_array()) return invalid_type(e, "a tuple of size 2");
        if (e.size() != 2) return "invalid length " + std::to_string(e.size()) + ", expected a tuple of size 2";
        for (const auto& s : e)
          if (!s.is_string()) return invalid_type(s, "a string");
      }
      return std::nullopt;
  }
  return std::nullopt;
}

void check_args(std::string_view cmd, const Json& args, const std::vector<ArgSpec>& specs) {
  for (const auto& s : specs) {
    const Json* v = find(args, s.key);
    // Null counts as absent only for an optional argument. For a required one it goes on to
    // `check_value` and is reported as "invalid type: null", not as a missing key.
    if (!v || (s.optional && v->is_null())) {
      if (s.optional) continue;
      throw ArgError(
          arg_error(cmd, s.key, "command " + std::string(cmd) + " missing required key " + std::string(s.key)));
    }
    if (auto m = check_value(*v, s.kind)) throw ArgError(arg_error(cmd, s.key, *m));
  }
}

std::string arg_text(std::string_view cmd, const Json& args, std::string_view key) {
  check_args(cmd, args, {{key, ArgKind::Text}});
  // An absent key or a value of another type has thrown by now, so `find` cannot answer null here.
  return find(args, key)->get<std::string>();
}

std::optional<std::string> arg_opt_text(std::string_view cmd, const Json& args, std::string_view key) {
  check_args(cmd, args, {{key, ArgKind::Text, true}});
  const Json* v = find(args, key);
  // Absent and null both read as nothing, while an empty string is still a value.
  return v && !v->is_null() ? std::optional(v->get<std::string>()) : std::nullopt;
}

bool arg_bool(std::string_view cmd, const Json& args, std::string_view key) {
  check_args(cmd, args, {{key, ArgKind::Bool}});
  return find(args, key)->get<bool>();
}

}  // namespace shell
