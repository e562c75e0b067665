#pragma once
// The profile database's tables and the column migrations that bring files of earlier releases up to
// them. Both run on every open; there is no schema version.

#include <sqlite3.h>

#include <array>
#include <string_view>

#include "core/core_error.h"

namespace velnor::native {

/// Eleven CREATE TABLE IF NOT EXISTS statements, run as one batch.
extern const char* const kSchemaScript;

/// Columns that files made by earlier releases lack, added in this order. Stored files rely on the
/// result: never reorder or remove an entry.
extern const std::array<std::string_view, 24> kColumnMigrations;

/// Runs the schema script, then every migration as its own statement outside any transaction; a
/// migration whose column already exists ("duplicate column name") is skipped.
CoreResult<void> apply_schema(sqlite3* db);

}  // namespace velnor::native
