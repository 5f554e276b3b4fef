#pragma once
// The page's commands for the Databento historical API, the Databento key and IQFeed history:
// argument decoding and JSON replies over the databento and iqfeed modules.
#include <boost/asio/awaitable.hpp>
#include <string>

#include "webview/app_handle.hpp"
#include "webview/json.hpp"

namespace shell {

using webview::Json;

boost::asio::awaitable<Json> cmd_databento_fetch(webview::AppHandle& app, Json args, std::string window);
Json cmd_databento_key_save(const Json& args);
Json cmd_databento_key_read();
Json cmd_databento_key_remove();
Json cmd_iqfeed_history(const Json& args);

}  // namespace shell
