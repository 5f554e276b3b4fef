/*
 * Translates between the page's JSON and the databento and iqfeed modules. Each function reads its
 * arguments by key, calls the module and shapes the result into a reply. Presence and types are
 * not checked here, so the dispatcher's argument check must have run before. Failures leave as
 * exceptions for the dispatcher to turn into rejections.
 */
#include "shell/history_commands.hpp"

#include "databento/fetch.hpp"
#include "databento/key_store.hpp"
#include "iqfeed/iqfeed.hpp"

namespace shell {

boost::asio::awaitable<Json> cmd_databento_fetch(webview::AppHandle&, Json args, std::string) {
  databento::FetchRequest req;
  req.method = args["method"].get<std::string>();
  req.path = args["path"].get<std::string>();
  // Each pair is [name, value]. Order and repeated names are kept: [["a","1"],["a","2"]] gives two
  // parameters.
  for (const auto& pair : args["params"])
    req.params.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  req.key = args["key"].get<std::string>();
  // Nothing is sent for a path that is not an API method name.
  if (auto problem = databento::path_problem(req.path)) throw databento::DatabentoError(*problem);
  databento::FetchResponse res = co_await databento::fetch(std::move(req), databento::config_from_env());
  Json out = Json::object();
  // The status is passed on without being judged, so the page has to look at it before using the
  // body.
  out["status"] = res.status;
  out["body"] = std::move(res.body);
  co_return out;
}

Json cmd_databento_key_save(const Json& args) {
  databento::save_key(args["key"].get<std::string>());
  return nullptr;
}

Json cmd_databento_key_read() {
  auto key = databento::read_key();
  return key ? Json(std::move(*key)) : Json(nullptr);
}

Json cmd_databento_key_remove() {
  databento::remove_key();
  return nullptr;
}

Json cmd_iqfeed_history(const Json& args) {
  const Json& r = args["req"];
  iqfeed::IqfeedRequest req;
  // Two shapes are accepted: ["ABC", 60, 5] means the same as symbol "ABC", intervalSeconds 60 and
  // days 5 in an object.
  if (r.is_array()) {
    req = {r[0].get<std::string>(), r[1].get<std::uint32_t>(), r[2].get<std::uint32_t>()};
  } else {
    req = {r["symbol"].get<std::string>(), r["intervalSeconds"].get<std::uint32_t>(), r["days"].get<std::uint32_t>()};
  }
  auto bars = iqfeed::iqfeed_history(req, iqfeed::endpoint_from_env());
  Json out = Json::array();
  auto& list = out.get_ref<Json::array_t&>();
  list.reserve(bars.size());
  for (const auto& b : bars) {
    // Keys written in order without the map's look-up: a download holds tens of thousands.
    Json bar(Json::value_t::object);
    // Appending directly skips the check for an existing key, so each name must be written just
    // once per bar.
    auto& fields = bar.get_ref<Json::object_t&>();
    fields.reserve(6);
    fields.emplace_back("time", b.time);
    fields.emplace_back("open", b.open);
    fields.emplace_back("high", b.high);
    fields.emplace_back("low", b.low);
    fields.emplace_back("close", b.close);
    fields.emplace_back("volume", b.volume);
    list.push_back(std::move(bar));
  }
  return out;
}

}  // namespace shell
