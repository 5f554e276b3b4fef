#pragma once
// The app's own origin and the decisions that keep app windows on it. Every page of the app is
// served from kAppOrigin; anything else is foreign.
#include <optional>
#include <string>
#include <string_view>

namespace webview {

inline constexpr std::string_view kScheme = "bx";
inline constexpr std::string_view kAppOrigin = "bx://app";

/// True for an absolute address on the app's own origin ("bx://app/...").
bool is_app_uri(std::string_view uri);

enum class Navigation {
  Allow,          // stays on the app origin
  OpenInBrowser,  // http(s) or mailto: hand it to the user's browser, keep the window where it is
  Download,       // a file the page made itself (data:, or blob: of the app origin): save it, never show it
  Refuse,         // anything else (file:, javascript:, foreign blob:, other custom schemes)
};
Navigation classify_navigation(std::string_view uri);

/// Turns a page-given window address into an absolute app address: relative addresses
/// ("index.html?view=grid", "/index.html") resolve against the app root; an absolute one must be
/// on the app origin. Answers nothing for a remote or otherwise foreign address.
std::optional<std::string> resolve_window_url(std::string_view url);

/// What a page's permission request gets: only system notifications, and only for a page on
/// the app origin; camera, microphone, location and the rest are refused for every page.
enum class PermissionKind { Notification, Other };
bool grant_permission(PermissionKind kind, std::string_view page_uri);

/// The path of an app request ("bx://app/assets/a.js?x#y" -> "/assets/a.js"; the root is
/// "/index.html"). Answers nothing for another origin.
std::optional<std::string> app_request_path(std::string_view uri);

}  // namespace webview
