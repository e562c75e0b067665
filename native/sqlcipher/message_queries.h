#pragma once
// The indexed readings of stored messages that the message store and the search index share. Every one
// costs the records it gives, whatever the length of the history; the caller holds the connection lock.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/store.h"

namespace velnor::native {

/// Every record of `conv` with the id `id`, oldest first.
CoreResult<std::vector<StoredMessage>> stored_with_id(sqlite3* c, const std::string& conv, const std::string& id);

/// Every record of `conv` that edits `target`, oldest first.
CoreResult<std::vector<WireMessage>> edits_of(sqlite3* c, const std::string& conv, const std::string& target);

/// Every record of `conv` that deletes `target`, oldest first.
CoreResult<std::vector<WireMessage>> deletions_of(sqlite3* c, const std::string& conv, const std::string& target);

/// The records of `conv` from the index `from` on, oldest first.
CoreResult<std::vector<StoredMessage>> stored_from(sqlite3* c, const std::string& conv, std::int64_t from);

/// The record of `conv` at the index `idx`, none when there is none.
CoreResult<std::optional<StoredMessage>> stored_at(sqlite3* c, const std::string& conv, std::int64_t idx);

}  // namespace velnor::native
