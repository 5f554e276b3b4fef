#pragma once
// The application's fixed configuration as the shell reads it once at start. Built by the
// generated context builder from the page's configuration file; never changed at run time.
#include <optional>
#include <string>
#include <vector>

#include "webview/grants.hpp"

namespace webview {

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the app origin ("index.html", "index.html?view=grid")
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool visible = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // HTTPS addresses of the update manifest
  std::string pubkey;                  // Base64 text of the signing key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string site;  // HTTPS origin of the product's web site, no trailing slash
  std::vector<WindowConfig> windows;
  std::string csp;  // the content security policy sent with every page response
  UpdaterConfig updater;
  std::vector<std::string> icons;
  GrantSet grants;
  /// Rithmic's test gateway (a wss:// address), for a fresh Rithmic login that names none.
  std::string rithmic_test_gateway;
};

}  // namespace webview
