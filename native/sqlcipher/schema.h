#pragma once
// The profile database's tables and the column migrations that bring files of earlier releases up to
// them. Both run on every open; there is no schema version.

#include <sqlite3.h>

#include <array>
#include <string_view>

#include "core/core_error.h"

namespace velnor::native {

/// The CREATE TABLE IF NOT EXISTS statements, run as one batch: a table later releases added is made at
/// the first open of an earlier file.
extern const char* const kSchemaScript;

/// Columns that files made by earlier releases lack, added in this order. Stored files rely on the
/// result: never reorder or remove an entry.
extern const std::array<std::string_view, 27> kColumnMigrations;

/// The indexes of the lookups that must not grow with a conversation's history: one message by
/// (conversation, id), the edits and the deletions of one message, and the records that expire (partial
/// indexes: only the rows they list pay for them). Created after the column migrations, since the columns
/// they cover are migrated ones; IF NOT EXISTS makes them the migration of the files made before they
/// existed, built at the first open.
extern const char* const kIndexScript;

/// Runs the schema script, then every migration as its own statement outside any transaction (a
/// migration whose column already exists, "duplicate column name", is skipped), then the index script and
/// the search index's tables (kSearchSchemaScript, message_search.h), whose entries a conversation gets at
/// its first search.
CoreResult<void> apply_schema(sqlite3* db);

}  // namespace velnor::native
