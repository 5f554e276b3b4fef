// The native share of a page call: routing, argument checks, the command and the reply text.
#include <benchmark/benchmark.h>

#include "../tests/fake_app.hpp"
#include "shell/dispatcher.hpp"
#include "webview/router.hpp"

namespace {

void BM_RoutePing(benchmark::State& state) {
  testing_support::FakeApp app;
  webview::Router router;
  // The router and its handler are built before the timed loop, so their construction is not part
  // of the result.
  router.set_handler(shell::Dispatcher([](const std::string&) { return std::optional<std::string>(); }));
  const webview::Json args = webview::Json::object();
  std::string last;
  for (auto _ : state) {
    // Built anew for each call, so the cost of the Responder and its callback is in the measured
    // time.
    webview::Responder reply([&](webview::Outcome o) { last = std::move(o.text); });
    router.route(app, "bx://app/index.html", "main", "ping", args, reply);
    // Keeps the compiler from treating the reply text as unused and dropping the work that
    // produced it.
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_RoutePing);

void BM_RouteGrantedPluginCall(benchmark::State& state) {
  testing_support::FakeApp app;
  webview::Router router;
  // Registration happens once, ahead of the timing; the loop then measures only calls into plugins
  // already added.
  for (auto& p : webview::core_plugins()) router.add_plugin(std::move(p));
  const webview::Json args = webview::Json::object();
  std::string last;
  for (auto _ : state) {
    webview::Responder reply([&](webview::Outcome o) { last = std::move(o.text); });
    router.route(app, "bx://app/index.html", "chart-2", "plugin:app|version", args, reply);
    benchmark::DoNotOptimize(last);
  }
}
BENCHMARK(BM_RouteGrantedPluginCall);

}  // namespace

BENCHMARK_MAIN();
