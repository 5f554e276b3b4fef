/*
 * Sorts addresses into the app's own and foreign ones, working on the text alone without a full
 * URL parser. scheme_of and is_app_uri do the recognising, and the other functions build on them,
 * so a change to either shifts navigation, permissions, window addresses and request paths
 * together. Nothing is stored between calls.
 */
#include "webview/origin.hpp"

#include <algorithm>
#include <cctype>

namespace webview {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The scheme of an absolute address, lower-cased; empty for a relative one.
std::string scheme_of(std::string_view uri) {
  // A colon counts only if everything before it is a legal scheme name. "index.html?t=a:b" is
  // therefore relative, because '.' passes but '?' does not.
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = uri[i];
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(uri.substr(0, colon));
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  if (scheme_of(uri) != kScheme) return false;
  auto rest = uri.substr(kScheme.size() + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  auto end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, end);
  return lower(authority) == "app";
}

Navigation classify_navigation(std::string_view uri) {
  if (is_app_uri(uri)) return Navigation::Allow;
  auto scheme = scheme_of(uri);
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return Navigation::OpenInBrowser;
  if (scheme == "data") return Navigation::Download;
  if (scheme == "blob" && is_app_uri(uri.substr(5))) return Navigation::Download;
  return Navigation::Refuse;
}

bool grant_permission(PermissionKind kind, std::string_view page_uri) {
  return kind == PermissionKind::Notification && is_app_uri(page_uri);
}

std::optional<std::string> resolve_window_url(std::string_view url) {
  if (is_app_uri(url)) return std::string(url);
  if (!scheme_of(url).empty()) return std::nullopt;  // any other absolute address
  // A leading "//" would name another host, and URL parsers may read a backslash as a slash.
  if (url.substr(0, 2) == "//" || url.find('\\') != std::string_view::npos) return std::nullopt;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  std::string out(kAppOrigin);
  if (url.empty() || url.front() != '/') out += '/';
  out += url;
  return out;
}

std::optional<std::string> app_request_path(std::string_view uri) {
  if (!is_app_uri(uri)) return std::nullopt;
  auto rest = uri.substr(kScheme.size() + 3);  // after "bx://"
  auto slash = rest.find_first_of("/?#");
  std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return std::string("/index.html");
  return std::string(path);
}

}  // namespace webview
