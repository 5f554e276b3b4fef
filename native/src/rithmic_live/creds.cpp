/*
 * Chooses the login a session starts with. A typed password makes a fresh login; without one the
 * saved login is reused, provided the typed user and gateway host agree with it. The result also
 * says whether to save or forget a login, but the storing itself is left to the caller.
 */
#include "rithmic_live/creds.hpp"

#include <algorithm>

#include "rprotocol/client.hpp"

namespace rithmic_live {

namespace {

// Host and port of a wss:// address, the host in lower case; what a saved password is bound to.
std::string host_of(const std::string& url) {
  auto ep = rprotocol::parse_wss(url);
  if (!ep) return {};
  std::string h = ep->host;
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return h + ":" + ep->port;
}

// Fills placeholders from left to right: "{} for {}" with "a" and "b" gives "a for b". Surplus
// values are ignored.
std::string fill(std::string text, std::initializer_list<std::string_view> values) {
  for (auto v : values) {
    auto at = text.find("{}");
    if (at == std::string::npos) break;
    text.replace(at, 2, v);
  }
  return text;
}

}  // namespace

std::variant<Resolution, std::string> resolve_fresh_creds(const TypedLogin& typed,
                                                          const std::optional<rithmic_creds::StoredLogin>& saved,
                                                          const std::string& test_gateway) {
  std::string user = trim(typed.user);
  std::string system = trim(typed.system_name);
  std::optional<std::string> url;
  if (typed.url) {
    std::string u = trim(*typed.url);
    // A blank address counts as none, so the default gateway applies.
    if (!u.empty()) {
      if (u.rfind("wss://", 0) != 0) return std::string("The Rithmic gateway address must start with wss://.");
      url = std::move(u);
    }
  }
  Resolution r;
  if (!typed.password.empty()) {
    if (user.empty()) return std::string("Enter your Rithmic username and password first.");
    if (system.empty()) return std::string("Pick a Rithmic system first.");
    r.creds = {user, typed.password, system, url ? *url : test_gateway};
    rithmic_creds::StoredLogin fresh{1, r.creds.user, r.creds.password, r.creds.system_name, r.creds.url};
    // Typing the login that is already saved again leaves nothing pending.
    if (typed.remember == true && (!saved || !(*saved == fresh))) r.pending = fresh;
    // An unset `remember` does not forget; it takes an explicit false and an existing saved login.
    r.forget = typed.remember == false && saved.has_value();
    return r;
  }
  if (saved) {
    if (!user.empty() && user != saved->user)
      return fill("Enter the password for {}. The saved Rithmic login is for {}.", {user, saved->user});
    std::string target = url ? *url : saved->url;
    // The saved password is only ever sent to the gateway it was saved for.
    if (host_of(target) != host_of(saved->url))
      return fill("Enter the password for {} to use the gateway {}. The saved Rithmic login is for {}.",
                  {saved->user, target, saved->url});
    // A typed system replaces the saved one while the password is reused. With `remember` true,
    // that difference makes the changed login pending.
    r.creds = {saved->user, saved->password, system.empty() ? saved->system_name : system, target};
    rithmic_creds::StoredLogin now{1, r.creds.user, r.creds.password, r.creds.system_name, r.creds.url};
    if (typed.remember == true && !(*saved == now)) r.pending = now;
    r.forget = false;
    return r;
  }
  // Reached with neither a typed password nor a saved login.
  if (!user.empty()) return std::string("No saved Rithmic login on this computer. Enter your password.");
  return std::string("Enter your Rithmic username and password first.");
}

}  // namespace rithmic_live
