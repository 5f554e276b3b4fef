#pragma once
// Stand-ins for the parts of the connectors that start-up and the dispatcher call
// before those are built. Each connector replaces its lines here with its own header when it lands.
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "databento_live/commands.hpp"
#include "rithmic_live/commands.hpp"
#include "webview/app_handle.hpp"
