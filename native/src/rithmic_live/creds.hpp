#pragma once
// The login a Rithmic session uses, and how it comes from what the user typed and the saved login.
#include <optional>
#include <string>
#include <variant>

#include "rithmic_live/rithmic_creds.hpp"

namespace rithmic_live {

struct TypedLogin {
  std::string user, password, system_name;
  std::optional<std::string> url;
  std::optional<bool> remember;
};

struct Creds {
  std::string user, password, system_name, url;
};

struct Resolution {
  Creds creds;
  std::optional<rithmic_creds::StoredLogin> pending;
  bool forget = false;
};

/// The login to use, or the failure text. `test_gateway` stands in for a fresh login that names
/// no gateway. A saved password goes only to the saved login's own host.
std::variant<Resolution, std::string> resolve_fresh_creds(const TypedLogin& typed,
                                                          const std::optional<rithmic_creds::StoredLogin>& saved,
                                                          const std::string& test_gateway);

/// Trims Unicode white space from both ends.
std::string trim(std::string_view s);

}  // namespace rithmic_live
