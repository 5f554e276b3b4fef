#pragma once
// The Interactive Brokers connector as the shell sees it: its state object, its commands and the
// start-up registration of the TWS time-zone aliases.
#include "chart_feed/commands.hpp"
#include "chart_feed/ib_timezone.hpp"
#include "chart_feed/state.hpp"
