#pragma once
#include <vector>

#include "sql.hpp"

namespace bx::plugins {

// The page's history cache, as the page loads it.
inline constexpr const char* kHistoryDatabase = "sqlite:brenvikedge-history.db";
// The file it is kept in, in the configuration folder, and the file earlier builds kept it in.
inline constexpr const char* kHistoryFile = "devuveruziz-history.db";
inline constexpr const char* kHistoryFileBefore = "brenvikedge-history.db";

// Bars, volume at price, per-day summaries and a key-value table, in version order.
const std::vector<Migration>& history_cache_migrations();

}  // namespace bx::plugins
