/*
 * Turns the JSON configuration into the context the application starts from, optionally on a
 * thread of its own. `build_context` reads the settings and throws on the first one it cannot use;
 * `generated_context` feeds it the embedded data and adds the icons. `build_on_startup_thread`
 * runs a builder on the other thread, gets the result or error text back through a shared job, and
 * ends the process on failure.
 */
#include "shell/context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "shell/embedded.hpp"

namespace shell {
namespace {

// With one script hash H, {"default-src": ["A"], "script-src": ["B"]} becomes "default-src A;
// script-src B H". The hashes go nowhere when there is no script-src directive.
std::string compose_csp(const webview::Json& directives, const std::vector<std::string>& script_hashes) {
  std::string out;
  for (const auto& [name, sources] : directives.items()) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s.get<std::string>();
    if (name == "script-src")
      for (const auto& h : script_hashes) out += " " + h;
  }
  return out;
}

}  // namespace

webview::Context build_context(std::string_view config_json, const webview::AssetTable& assets,
                               std::string_view bridge_script) {
  auto j = webview::Json::parse(config_json);
  webview::Context ctx;
  auto& c = ctx.config;
  // `at` throws for a missing key, so what is read that way is required; optional settings are
  // tested with `contains` first.
  c.product_name = j.at("productName").get<std::string>();
  c.version = j.at("version").get<std::string>();
  c.identifier = j.at("identifier").get<std::string>();
  c.site = j.at("site").get<std::string>();
  for (const auto& w : j.at("windows")) {
    webview::WindowConfig wc;
    wc.label = w.at("label").get<std::string>();
    wc.title = w.at("title").get<std::string>();
    wc.url = w.at("url").get<std::string>();
    wc.width = w.at("width").get<double>();
    wc.height = w.at("height").get<double>();
    if (w.contains("minWidth")) wc.min_width = w["minWidth"].get<double>();
    if (w.contains("minHeight")) wc.min_height = w["minHeight"].get<double>();
    c.windows.push_back(std::move(wc));
  }
  c.csp = compose_csp(j.at("security").at("csp"), assets.csp_hashes());
  const auto& up = j.at("updater");
  c.updater.endpoints = up.at("endpoints").get<std::vector<std::string>>();
  c.updater.pubkey = up.at("pubkey").get<std::string>();
  c.icons = j.at("icons").get<std::vector<std::string>>();
  for (const auto& cap : j.at("capabilities")) {
    webview::Grant g;
    g.windows = cap.at("windows").get<std::vector<std::string>>();
    for (const auto& [plugin, cmds] : cap.at("permissions").items())
      for (const auto& cmd : cmds) g.commands[plugin].insert(cmd.get<std::string>());
    c.grants.grants.push_back(std::move(g));
  }
  if (j.contains("rithmic")) c.rithmic_test_gateway = j["rithmic"].value("testGateway", std::string());
  // The main window must come first in the list, not merely be in it.
  if (c.windows.empty() || c.windows.front().label != "main")
    throw std::runtime_error("the configuration defines no window \"main\"");
  if (!assets.find("/index.html")) throw std::runtime_error("the embedded page has no /index.html");
  // Only the address is kept, so the asset table must outlive the context; the bridge script is
  // copied.
  ctx.assets = &assets;
  ctx.bridge_script = std::string(bridge_script);
  return ctx;
}

webview::Context generated_context() {
  auto ctx = build_context(embedded::config_json(), embedded::assets(), embedded::bridge_script());
  ctx.icons = &embedded::icons();
  return ctx;
}

namespace {
struct StartupJob {
  const std::function<webview::Context()>* builder;
  std::optional<webview::Context> result;
  std::string error;
};

// An exception leaving a thread's start function would terminate the process, so each one is
// turned into text here. `result` then stays empty, which is what the waiting side tests.
void* startup_main(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  try {
    job->result = (*job->builder)();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}
}  // namespace

webview::Context build_on_startup_thread(const std::function<webview::Context()>& builder) {
  // Shared with the thread by address: the join below keeps this frame alive until the thread is
  // done and makes its writes visible here.
  StartupJob job{&builder, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, startup_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    // `_Exit` skips destructors and exit handlers and need not flush streams, so the line is
    // flushed first.
    std::fflush(stderr);
    std::_Exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "tovrin_zevirov shell: the generated context panicked during creation: %s\n",
                 job.error.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.result);
}

}  // namespace shell
