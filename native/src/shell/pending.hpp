#pragma once
// Stand-ins for the parts of the connectors that start-up and the dispatcher call
// before those are built. Each connector replaces its lines here with its own header when it lands.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "webview/app_handle.hpp"

#include "databento_live/commands.hpp"

namespace rithmic_live {
struct RthLiveState {};
boost::asio::awaitable<std::uint64_t> release_owner(RthLiveState& state, std::string owner);
/// Logs the session out and ends its task, within 2.5 s whatever happens.
boost::asio::awaitable<void> stop_on_exit(RthLiveState& state);
}  // namespace rithmic_live
