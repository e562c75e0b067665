/*
 * Decides by sender which edits, deletions and reaction withdrawals take effect, and folds a
 * history on those decisions. same_author is the base test, to which the deletion and withdrawal
 * checks add conditions of their own. HistoryActions indexes edits and deletions by the id they
 * name. fold_timeline fills that index completely before it asks about the first message, so an
 * action counts wherever it stands in the list.
 */
#include "core/message_authorship.h"

#include <algorithm>
#include <utility>

#include "core/message_filters.h"

namespace velnor {

namespace {

// Open channels: the server holds their posts and their moderation.
constexpr std::string_view kOpenChannelPrefix = "open:";

}  // namespace

bool same_author(const WireMessage& original, const WireMessage& action) {
  // The device match comes before the unverified test, so an unverified edit from the message's
  // own device still counts.
  if (!original.sender.empty() && action.sender == original.sender) return true;
  if (original.unverified || action.unverified) return false;
  // Without the non-empty test, two records that both lack a user would match each other.
  return !original.sender_user.empty() && action.sender_user == original.sender_user;
}

bool is_own_message(const WireMessage& message, std::string_view self_device, std::string_view self_user) {
  if (!self_device.empty() && message.sender == self_device) return true;
  return !message.unverified && !self_user.empty() && message.sender_user == self_user;
}

bool edit_applies(const WireMessage& original, const WireMessage& edit) { return same_author(original, edit); }

bool deletion_applies(std::string_view conv, const WireMessage& original, const WireMessage& deletion) {
  return conv.starts_with(kOpenChannelPrefix) || same_author(original, deletion);
}

bool withdrawal_applies(const WireMessage& reaction, const WireMessage& withdrawal) {
  // The target must be present because two empty optionals compare equal.
  return !reaction.react_remove && withdrawal.react_remove && reaction.react_target &&
         reaction.react_target == withdrawal.react_target && reaction.body == withdrawal.body &&
         same_author(reaction, withdrawal);
}

void take_edit(WireMessage& shown, const WireMessage& edit) {
  shown.body = edit.body;
  // The mark is only ever raised: a verified edit does not clear it from an unverified message.
  shown.unverified = shown.unverified || edit.unverified;
}

const WireMessage* latest_applied_edit(const WireMessage& original, const std::vector<WireMessage>& edits) {
  // Searching from the newest skips edits that do not apply instead of stopping at them: after two
  // edits by the author and a third by another user, the second is returned.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    if (edit_applies(original, *it)) return &*it;
  }
  return nullptr;
}

bool deleted_by_any(std::string_view conv, const WireMessage& original, const std::vector<WireMessage>& deletions) {
  return std::any_of(deletions.begin(), deletions.end(),
                     [&](const WireMessage& d) { return deletion_applies(conv, original, d); });
}

void HistoryActions::add(const WireMessage& r) {
  // Pointers are appended in call order, which latest_edit relies on when it reads a list from the
  // back.
  if (r.edit_target) edits_[*r.edit_target].push_back(&r);
  if (r.delete_target) deletions_[*r.delete_target].push_back(&r);
}

const WireMessage* HistoryActions::latest_edit(const WireMessage& original) const {
  const auto found = edits_.find(original.id);
  if (found == edits_.end()) return nullptr;
  for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
    if (edit_applies(original, **it)) return *it;
  }
  return nullptr;
}

bool HistoryActions::deleted(const WireMessage& original) const {
  const auto found = deletions_.find(original.id);
  if (found == deletions_.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const WireMessage* d) { return deletion_applies(conv_, original, *d); });
}

std::vector<WireMessage> fold_timeline(std::string_view conv, std::vector<WireMessage> records) {
  HistoryActions actions(conv);
  for (const WireMessage& r : records) actions.add(r);
  std::vector<WireMessage> visible;
  for (WireMessage& r : records) {
    if (is_event_record(r) || actions.deleted(r)) continue;
    // An edit is an event record, never moved from here, so the one found stays whole.
    if (const WireMessage* edit = actions.latest_edit(r)) take_edit(r, *edit);
    // The move comes last because both lookups above need the record's id and sender.
    visible.push_back(std::move(r));
  }
  return visible;
}

}  // namespace velnor
