#pragma once
// The search index of the stored messages: the search text (search_text, core/message_filters.h) of every
// visible message, folded as a reader of the history sees it (the body its latest edit gives it, nothing of
// a deleted message), in a trigram index (FTS5) inside the profile database. The search asks the index for
// the messages holding every three-character piece of the needle and checks the substring rule on those
// candidates alone, so a search never reads, decrypts and folds the whole history.
//
// A conversation gets its entries at its first search and is brought up to date before every later one,
// from the records stored since (search_conv.indexed_below); a trigger marks the conversation a new record
// joins (search_conv.fresh cleared), so a search reads nothing of a conversation in which nothing was
// stored since. The message road pays that one look-up of the trigger for the index, and a profile made
// before the index builds its entries as it is searched.
//
// An entry's rowid is the conversation's number in the index (search_conv.num) shifted above its record's
// idx, so that one conversation's entries form one range of rowids, in idx order.
//
// The index holds plaintext of the messages, lower-cased: it lives in the encrypted file and has the
// messages' own protection, no more. A message that shows anything that will expire (its record, or the
// latest edit it shows) has no entry: the search checks it where it is stored. So every text the index
// holds, in an entry or in the trigrams that a removed entry leaves in FTS5's older segments until they
// are merged, is the body of a record stored without an expiry: an expiry takes nothing from the index,
// and an entry removed because its message was edited or deleted leaves nothing the message table does not
// hold itself. Forgetting or replacing a conversation the index holds drops the whole index (its freed
// pages overwritten, as every freed page of the file is), and every conversation gets its entries again at
// its next search.
//
// Every function expects the connection lock held by the caller.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/store.h"

namespace velnor::native {

/// The index's two tables, created when missing: the conversations it holds and the trigram table.
extern const char* const kSearchSchemaScript;

/// A record removed from a conversation, as the index needs to know it.
struct RemovedRecord {
  std::string conv;
  std::string id;
  std::int64_t idx = 0;
  std::optional<std::string> edit_target;
  std::optional<std::string> delete_target;
};

/// After the expired `removed` left the message table (inside the same transaction): folds again the
/// messages that removed edits and deletions named (an expired deletion shows its message again), and
/// makes a conversation whose newest records went index the records that will take their indexes.
CoreResult<void> search_index_removed(sqlite3* c, const std::vector<RemovedRecord>& removed);

/// After the records `changed` took an attested owner (inside the same transaction): folds again the
/// messages they are and those their edits and deletions name, since who sent a record decides which
/// edits and deletions apply (message_authorship.h).
CoreResult<void> search_index_reattributed(sqlite3* c, const std::vector<RemovedRecord>& changed);

/// Before the conversation's records go (its history is replaced or forgotten): drops the whole index when
/// it holds the conversation, so that nothing of those records stays in it.
CoreResult<void> search_index_drop(sqlite3* c, const std::string& conv);

/// CoreStore::search_messages.
CoreResult<std::vector<StoredHit>> search_index_find(sqlite3* c, const std::vector<std::string>& convs,
                                                     const std::string& needle, std::uint32_t limit);

}  // namespace velnor::native
