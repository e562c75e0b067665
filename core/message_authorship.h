#pragma once
// Who may change a message: the one rule deciding whether an edit, a deletion or a reaction taken back
// applies to the message it names. Every reader that folds a history (the core's pages, windows and
// search, the search index of the profile store, the MCP tools, the assistant's events, the window) asks
// here, so that no two of them can disagree about what a message says.
//
// An edit or a deletion applies only when it comes from the message's own author: the same device, or
// another device attested for the same user. Anyone else's is stored as it came and changes nothing.
// The one exception is a deletion in an open channel: the server keeps such a channel, sees every post,
// names every sender and carries out its moderators' removals, so a deletion it relays there stands
// whoever it names. A reaction taken back removes only its own sender's reaction.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire_message.h"

namespace velnor {

/// Whether `action` comes from the author of `original`: the same device (a non-empty device id), or
/// another device of the same user (a non-empty user id), both records attested. A record marked
/// `unverified` holds only the server's word for its user, so it matches by its device alone.
bool same_author(const WireMessage& original, const WireMessage& action);

/// Whether `message` is the signed-in user's own: sent from this device (`self_device`), or from another
/// device attested for `self_user`. Empty ids match nothing.
bool is_own_message(const WireMessage& message, std::string_view self_device, std::string_view self_user);

/// Whether `edit`, a record whose `edit_target` names `original`, gives it its body: same_author().
bool edit_applies(const WireMessage& original, const WireMessage& edit);

/// Whether `deletion`, a record whose `delete_target` names `original`, hides it in the conversation
/// `conv`: same_author(), or any deletion in an open channel ("open:"), whose moderation is the server's.
bool deletion_applies(std::string_view conv, const WireMessage& original, const WireMessage& deletion);

/// Whether `withdrawal` (a reaction record with `react_remove`) takes back `reaction` (one without): both
/// name the same message with the same emoji (the body), and same_author() holds between them.
bool withdrawal_applies(const WireMessage& reaction, const WireMessage& withdrawal);

/// Gives `shown`, a message as a reader sees it, the body of `edit`, an edit that applies to it. The row
/// then reads as unverified when either record is: a device revoked since its message keeps changing it
/// (its own device's), and what the row says is only as vouched for as its text's record.
void take_edit(WireMessage& shown, const WireMessage& edit);

/// The last of `edits` (records editing `original`, oldest first) that applies to it, or null.
const WireMessage* latest_applied_edit(const WireMessage& original, const std::vector<WireMessage>& edits);

/// Whether one of `deletions` (records deleting `original`) applies to it in `conv`.
bool deleted_by_any(std::string_view conv, const WireMessage& original, const std::vector<WireMessage>& deletions);

/// The edits and deletions of one history held in memory, by the id they name, for folding its messages
/// without a store. The records added must outlive it.
class HistoryActions {
 public:
  explicit HistoryActions(std::string_view conv) : conv_(conv) {}

  /// Takes note of `r` when it is an edit or a deletion; records added later are later in the history.
  void add(const WireMessage& r);

  /// The latest edit of `original` that applies to it, or null.
  const WireMessage* latest_edit(const WireMessage& original) const;
  /// Whether a deletion of `original` applies to it.
  bool deleted(const WireMessage& original) const;

 private:
  std::string conv_;
  std::map<std::string, std::vector<const WireMessage*>, std::less<>> edits_;
  std::map<std::string, std::vector<const WireMessage*>, std::less<>> deletions_;
};

/// The visible messages of a timeline held in memory, in its order: reactions, edits, deletions, system
/// entries and timer changes are dropped (is_event_record), so is a message a deletion that applies names,
/// and a message takes the last edit that applies to it (take_edit).
std::vector<WireMessage> fold_timeline(std::string_view conv, std::vector<WireMessage> records);

}  // namespace velnor
