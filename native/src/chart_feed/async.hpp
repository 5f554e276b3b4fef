#pragma once
// The task runtime's async mutex, task handle and time limit, under the names this connector uses.
#include "runtime/async.hpp"

namespace chart_feed {
using runtime::AsyncMutex;
using runtime::Locked;
using runtime::TaskHandle;
using runtime::with_timeout;
}  // namespace chart_feed
