/*
 * Supplies the SQL scripts that build the history cache, one migration per version, as a fixed
 * list that the SQL code can apply in order.
 */
#include "history_schema.hpp"

namespace bx::plugins {

const std::vector<Migration>& history_cache_migrations() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The first three scripts can be repeated because of IF NOT EXISTS. Version 4 cannot:
  // adding a column that exists fails, so it relies on applied versions being recorded. Its
  // DEFAULT 0 is needed for NOT NULL columns and fills the rows already stored.
  static const std::vector<Migration> list = {
      {1, "cache_schema_v1_bars_and_day_summary",
       "CREATE TABLE IF NOT EXISTS bars (\n"
       "  contract TEXT NOT NULL,\n"
       "  tf TEXT NOT NULL,\n"
       "  t INTEGER NOT NULL,\n"
       "  o REAL NOT NULL,\n"
       "  h REAL NOT NULL,\n"
       "  l REAL NOT NULL,\n"
       "  c REAL NOT NULL,\n"
       "  v REAL NOT NULL,\n"
       "  PRIMARY KEY (contract, tf, t)\n"
       ") WITHOUT ROWID;\n"
       "CREATE TABLE IF NOT EXISTS day_summary (\n"
       "  contract TEXT NOT NULL,\n"
       "  tf TEXT NOT NULL,\n"
       "  day TEXT NOT NULL,\n"
       "  bar_count INTEGER NOT NULL,\n"
       "  volume REAL NOT NULL,\n"
       "  first_t INTEGER NOT NULL,\n"
       "  last_t INTEGER NOT NULL,\n"
       "  complete INTEGER NOT NULL DEFAULT 0,\n"
       "  PRIMARY KEY (contract, tf, day)\n"
       ") WITHOUT ROWID;\n"},
      {2, "cache_schema_v2_vap_minute_tick_volume",
       "CREATE TABLE IF NOT EXISTS vap (\n"
       "  contract TEXT NOT NULL,\n"
       "  t INTEGER NOT NULL,\n"
       "  p INTEGER NOT NULL,\n"
       "  v REAL NOT NULL,\n"
       "  PRIMARY KEY (contract, t, p)\n"
       ") WITHOUT ROWID;\n"},
      {3, "cache_schema_v3_meta_kv",
       "CREATE TABLE IF NOT EXISTS meta (\n"
       "  k TEXT NOT NULL,\n"
       "  v TEXT NOT NULL,\n"
       "  PRIMARY KEY (k)\n"
       ") WITHOUT ROWID;\n"},
      {4, "cache_schema_v4_vap_aggressor_split",
       "ALTER TABLE vap ADD COLUMN bv REAL NOT NULL DEFAULT 0;\n"
       "ALTER TABLE vap ADD COLUMN av REAL NOT NULL DEFAULT 0;\n"},
  };
  return list;
}

}  // namespace bx::plugins
