/*
 * Keeps the core's records in plain containers so that tests can run without a database, inspect
 * what was stored and script failures. Each store operation first passes through record, which
 * logs its name and may hand back a scripted error; in that case the operation returns before it
 * touches a record. Batches work by copying: begin_batch saves all records, rollback_batch puts
 * them back, and mark_batch and undo_to_mark do the same for a point within the batch. A message
 * has no stored number: its position in its conversation's list serves as one.
 */
#include "testing/core/memory_store.h"

#include <algorithm>

#include "core/message_authorship.h"
#include "core/message_filters.h"
#include "decorations/text_match.h"

namespace velnor::testing {

// Logs the call before looking for a failure, so failed calls are in the log too. A scripted
// failure is not used up: it strikes each call of that name until the test removes it. The pointer
// leads into the failures table and is good only while that entry stands.
const CoreError* MemoryStore::record(const char* op) {
  calls.emplace_back(op);
  auto it = failures.find(op);
  return it == failures.end() ? nullptr : &it->second;
}

// Batches do not nest: a second begin fails and leaves the open one as it was. The batch functions
// look up their failures themselves instead of through record, so they add nothing to the call
// log.
CoreResult<void> MemoryStore::begin_batch() {
  if (saved_) return unexpected(CoreError::storage("a write batch is already open"));
  if (auto it = failures.find("begin_batch"); it != failures.end()) return unexpected(it->second);
  // The cast copies just the MemoryRecords part of the store; the saved copies are not part of it.
  saved_.emplace(static_cast<const MemoryRecords&>(*this));
  ++batches.opened;
  return {};
}

// Without an open batch this succeeds and counts nothing. A scripted failure undoes the whole
// batch before it is reported, so it counts as rolled back, not as committed, and the next
// begin_batch finds no batch open.
CoreResult<void> MemoryStore::commit_batch() {
  if (!saved_) return {};
  if (auto it = failures.find("commit_batch"); it != failures.end()) {
    rollback_batch();
    return unexpected(it->second);
  }
  saved_.reset();
  marked_.reset();
  ++batches.committed;
  return {};
}

// Does nothing without an open batch, so a caller may roll back again after a failed commit.
void MemoryStore::rollback_batch() {
  if (!saved_) return;
  static_cast<MemoryRecords&>(*this) = std::move(*saved_);
  // The saved copy has been moved from and must go: its presence is what marks a batch as open.
  // The mark belongs to the same batch and goes with it.
  saved_.reset();
  marked_.reset();
  ++batches.rolled_back;
}

// A later mark replaces the earlier one, so there is one point to return to. Outside a batch the
// call succeeds without marking anything.
CoreResult<void> MemoryStore::mark_batch() {
  if (saved_) marked_.emplace(static_cast<const MemoryRecords&>(*this));
  return {};
}

void MemoryStore::undo_to_mark() {
  // Copied, not moved, so that the same mark can be returned to more than once. The batch stays
  // open, and what was written before the mark is still in it.
  if (saved_ && marked_) static_cast<MemoryRecords&>(*this) = *marked_;
}

// Every operation's work is synchronous, as in the database: the awaitable is complete when made.
#define VELNOR_STORE_OP(op) \
  if (const CoreError* err = record(op)) co_return unexpected(*err)

// Appends without looking for the id, so the same message can be stored twice; find_messages then
// returns both copies.
StoreOp<void> MemoryStore::insert_message(const std::string& conv, const WireMessage& msg) {
  VELNOR_STORE_OP("insert_message");
  messages[conv].push_back(msg);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<WireMessage>> MemoryStore::list_messages(const std::string& conv, std::uint32_t limit) {
  VELNOR_STORE_OP("list_messages");
  // Indexing gives an unknown conversation an empty list instead of failing; the other message
  // reads rely on the same.
  const auto& all = messages[conv];
  // Takes the newest messages but returns them oldest first: with 5 stored and a limit of 2, from
  // is 3 and positions 3 and 4 come back. A limit of 0 means all.
  const std::size_t from = (limit == 0 || limit >= all.size()) ? 0 : all.size() - limit;
  co_return std::vector<WireMessage>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
}
StoreOp<std::vector<StoredMessage>> MemoryStore::messages_before(const std::string& conv,
                                                                  std::optional<std::int64_t> before,
                                                                  std::uint32_t limit) {
  VELNOR_STORE_OP("messages_before");
  const auto& all = messages[conv];
  std::vector<StoredMessage> out;
  auto i = static_cast<std::int64_t>(all.size());
  // The bound itself is left out, and one past the end counts as the end. With 5 stored, before 3
  // and a limit of 2, the result is positions 2 and 1, newest first. A bound of 0 or less gives
  // nothing, and so does a limit of 0, unlike in list_messages.
  if (before && *before < i) i = std::max<std::int64_t>(*before, 0);
  while (i > 0 && out.size() < limit) {
    --i;
    out.push_back({i, all[static_cast<std::size_t>(i)]});
  }
  co_return out;
}
StoreOp<std::vector<StoredMessage>> MemoryStore::messages_after(const std::string& conv, std::int64_t after,
                                                                 std::uint32_t limit) {
  VELNOR_STORE_OP("messages_after");
  const auto& all = messages[conv];
  std::vector<StoredMessage> out;
  // Starts behind the given position and runs oldest first; -1 therefore starts at the first
  // message. A position at or past the last one gives an empty result.
  for (std::int64_t i = std::max<std::int64_t>(after + 1, 0); i < static_cast<std::int64_t>(all.size()) && out.size() < limit; ++i)
    out.push_back({i, all[static_cast<std::size_t>(i)]});
  co_return out;
}
StoreOp<std::vector<StoredMessage>> MemoryStore::find_messages(const std::string& conv, const std::string& id) {
  VELNOR_STORE_OP("find_messages");
  std::vector<StoredMessage> found;
  const auto& all = messages[conv];
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].id == id) found.push_back({static_cast<std::int64_t>(i), all[i]});
  co_return found;
}
// Matches on the target alone. Whether a sender was entitled to delete the message is not judged
// here, and the same holds for find_edits and find_reactions.
StoreOp<std::vector<WireMessage>> MemoryStore::find_deletions(const std::string& conv, const std::string& target) {
  VELNOR_STORE_OP("find_deletions");
  std::vector<WireMessage> found;
  for (const WireMessage& m : messages[conv])
    if (m.delete_target == target) found.push_back(m);
  co_return found;
}
StoreOp<std::vector<StoredHit>> MemoryStore::search_messages(const std::vector<std::string>& convs,
                                                             const std::string& needle, std::uint32_t limit) {
  VELNOR_STORE_OP("search_messages");
  std::vector<StoredHit> hits;
  std::set<std::string, std::less<>> searched;
  for (const std::string& conv : convs) {
    if (!searched.insert(conv).second) continue;  // each conversation once, as the database searches
    const auto& all = messages[conv];
    // The whole conversation is gathered before the first message is judged, because a deletion or
    // an edit stands later in the list than the message it changes.
    HistoryActions actions(conv);
    for (const WireMessage& m : all) actions.add(m);
    // The limit counts hits over all conversations together, so those named first can use it up.
    for (std::size_t i = 0; i < all.size() && hits.size() < limit; ++i) {
      const WireMessage& m = all[i];
      if (!is_visible_message(m) || actions.deleted(m)) continue;
      const WireMessage* edit = actions.latest_edit(m);
      // The text compared is that of the latest edit, so a word that was edited away no longer
      // matches. The hit still carries the message as stored, with its original body.
      if (find_text(search_text(edit == nullptr ? m.body : edit->body), needle) == std::string::npos) continue;
      hits.push_back({conv, {static_cast<std::int64_t>(i), m}});
    }
  }
  co_return hits;
}
StoreOp<std::vector<WireMessage>> MemoryStore::find_edits(const std::string& conv, const std::string& target) {
  VELNOR_STORE_OP("find_edits");
  std::vector<WireMessage> found;
  for (const WireMessage& m : messages[conv])
    if (m.edit_target == target) found.push_back(m);
  co_return found;
}
StoreOp<std::vector<WireMessage>> MemoryStore::find_reactions(const std::string& conv, const std::string& target) {
  VELNOR_STORE_OP("find_reactions");
  std::vector<WireMessage> found;
  for (const WireMessage& m : messages[conv])
    if (m.react_target == target) found.push_back(m);
  co_return found;
}
StoreOp<void> MemoryStore::replace_conversation_messages(const std::string& conv,
                                                         const std::vector<WireMessage>& msgs) {
  VELNOR_STORE_OP("replace_conversation_messages");
  // Positions start again from 0 in the new list, so positions read earlier no longer name the
  // same messages.
  messages[conv] = msgs;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<WireMessage>> MemoryStore::set_message_decorations(
    const std::string& conv, const std::string& id, const std::optional<std::string>& decorations) {
  VELNOR_STORE_OP("set_message_decorations");
  std::optional<WireMessage> changed;
  // Runs to the end of the list so that each copy with this id gets the decorations; the last one
  // changed is returned, or nothing when the id is unknown.
  for (WireMessage& m : messages[conv]) {
    if (m.id != id) continue;
    m.decorations = decorations;
    changed = m;
  }
  co_return changed;
}
StoreOp<void> MemoryStore::attribute_unverified(const std::string& conv, const std::string& device_id,
                                                const std::string& user_id) {
  VELNOR_STORE_OP("attribute_unverified");
  for (WireMessage& m : messages[conv]) {
    // A message that already counts as verified keeps its author, even when it came from the same
    // device.
    if (m.sender != device_id || !m.unverified) continue;
    m.sender_user = user_id;
    m.unverified = false;
  }
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::put_scheduled(const ScheduledRow& row) {
  VELNOR_STORE_OP("put_scheduled");
  scheduled.insert_or_assign(row.id, row);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<ScheduledRow>> MemoryStore::list_scheduled() {
  VELNOR_STORE_OP("list_scheduled");
  std::vector<ScheduledRow> rows;
  for (const auto& [id, row] : scheduled) rows.push_back(row);
  // The sort is stable, so rows due at the same time keep the order in which the map lists them.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ScheduledRow& a, const ScheduledRow& b) { return a.send_at_ms < b.send_at_ms; });
  co_return rows;
}
StoreOp<std::optional<ScheduledRow>> MemoryStore::take_scheduled(const std::string& id) {
  VELNOR_STORE_OP("take_scheduled");
  auto it = scheduled.find(id);
  if (it == scheduled.end()) co_return std::optional<ScheduledRow>{};
  // Handing out and removing are one operation, so a second take of the same id gets nothing. The
  // row is moved out before the erase, which ends the iterator.
  std::optional<ScheduledRow> row(std::move(it->second));
  scheduled.erase(it);
  co_return row;
}
StoreOp<void> MemoryStore::set_conversation_expiry(const std::string& conv, std::int64_t expire_after_ms) {
  VELNOR_STORE_OP("set_conversation_expiry");
  expiry.insert_or_assign(conv, expire_after_ms);
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::int64_t>> MemoryStore::get_conversation_expiry(const std::string& conv) {
  VELNOR_STORE_OP("get_conversation_expiry");
  auto it = expiry.find(conv);
  // An empty result means that no expiry was set for the conversation; a stored 0 comes back as 0.
  co_return it == expiry.end() ? std::optional<std::int64_t>{} : std::optional<std::int64_t>(it->second);
}
StoreOp<std::vector<ExpiredMessage>> MemoryStore::sweep_expired(std::int64_t now) {
  VELNOR_STORE_OP("sweep_expired");
  std::vector<ExpiredMessage> gone;
  for (auto& [conv, list] : messages) {
    std::erase_if(list, [&](const WireMessage& m) {
      // The limit is inclusive: with now at 1000, a message expiring at 1000 goes and one expiring
      // at 1001 stays. Messages without an expiry are kept.
      if (!m.expire_at || *m.expire_at > now) return false;
      // Noted before the removal, while the id can still be read. The messages behind a removed
      // one move up, so their positions change.
      gone.push_back({conv, m.id});
      return true;
    });
  }
  if (!gone.empty()) std::erase_if(waiting_sends, [&](const WaitingSend& w) { return w.expire_at && *w.expire_at <= now; });
  co_return gone;
}
StoreOp<void> MemoryStore::set_stream_cursor(const std::string& stream, std::int64_t seq) {
  VELNOR_STORE_OP("set_stream_cursor");
  // Stored as given, without comparing it with the old cursor, so it can also move backwards.
  cursors.insert_or_assign(stream, seq);
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::int64_t>> MemoryStore::get_stream_cursor(const std::string& stream) {
  VELNOR_STORE_OP("get_stream_cursor");
  auto it = cursors.find(stream);
  co_return it == cursors.end() ? std::optional<std::int64_t>{} : std::optional<std::int64_t>(it->second);
}
StoreOp<void> MemoryStore::set_device_id(const std::string& id) {
  VELNOR_STORE_OP("set_device_id");
  device_id = id;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::string>> MemoryStore::get_device_id() {
  VELNOR_STORE_OP("get_device_id");
  co_return device_id;
}
StoreOp<void> MemoryStore::add_conversation(const std::string& conv) {
  VELNOR_STORE_OP("add_conversation");
  // Adding a known conversation changes nothing, so the list holds no duplicates and keeps the
  // order of first adding.
  if (std::find(conversations.begin(), conversations.end(), conv) == conversations.end()) {
    conversations.push_back(conv);
  }
  co_return CoreResult<void>{};
}
StoreOp<std::vector<std::string>> MemoryStore::list_conversations() {
  VELNOR_STORE_OP("list_conversations");
  co_return conversations;
}
// Removes what is filed under the conversation in several containers; early handshakes and pending
// leaves name it as their group. Parts that are absent are passed over, so an unknown conversation
// is no error. Stream cursors, device owners and verified fingerprints stay.
StoreOp<void> MemoryStore::forget_conversation(const std::string& conv) {
  VELNOR_STORE_OP("forget_conversation");
  messages.erase(conv);
  std::erase(conversations, conv);
  expiry.erase(conv);
  conv_meta.erase(conv);
  std::erase_if(scheduled, [&](const auto& entry) { return entry.second.conv == conv; });
  std::erase_if(waiting_sends, [&](const WaitingSend& w) { return w.conversation == conv; });
  std::erase_if(not_delivered, [&](const NotDeliveredEntry& e) { return e.conversation == conv; });
  std::erase_if(pending_leaves, [&](const auto& entry) { return entry.first == conv; });
  std::erase_if(early_handshakes, [&](const EarlyHandshake& h) { return h.group_id == conv; });
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::set_self_user(const std::string& user_id) {
  VELNOR_STORE_OP("set_self_user");
  self_user = user_id;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::string>> MemoryStore::get_self_user() {
  VELNOR_STORE_OP("get_self_user");
  co_return self_user;
}
StoreOp<void> MemoryStore::set_self_group(const std::string& conv) {
  VELNOR_STORE_OP("set_self_group");
  self_group = conv;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::string>> MemoryStore::get_self_group() {
  VELNOR_STORE_OP("get_self_group");
  co_return self_group;
}
StoreOp<void> MemoryStore::set_device_approved(bool approved) {
  VELNOR_STORE_OP("set_device_approved");
  device_approved = approved;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<bool>> MemoryStore::get_device_approved() {
  VELNOR_STORE_OP("get_device_approved");
  // Three answers are possible: approved, not approved, and empty while nothing has been set.
  co_return device_approved;
}
StoreOp<void> MemoryStore::set_verified(const std::string& device, const std::string& fingerprint) {
  VELNOR_STORE_OP("set_verified");
  // One fingerprint is kept for a device; a new one takes the place of the old.
  verified.insert_or_assign(device, fingerprint);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<VerifiedRow>> MemoryStore::list_verified() {
  VELNOR_STORE_OP("list_verified");
  std::vector<VerifiedRow> rows;
  for (const auto& [device, fp] : verified) rows.push_back({device, fp});
  co_return rows;
}
StoreOp<std::optional<std::string>> MemoryStore::get_verified(const std::string& device) {
  VELNOR_STORE_OP("get_verified");
  auto it = verified.find(device);
  if (it == verified.end()) co_return std::optional<std::string>();
  co_return std::optional<std::string>(it->second);
}
StoreOp<void> MemoryStore::put_device_owner(const DeviceOwnerRow& row) {
  VELNOR_STORE_OP("put_device_owner");
  auto it = owners.find(row.device_id);
  // An unattested row cannot displace an attested one; the call then succeeds without a change. In
  // the other cases the new row replaces the old one whole, its revoked flag included.
  if (it == owners.end() || !it->second.attested || row.attested) owners.insert_or_assign(row.device_id, row);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<DeviceOwnerRow>> MemoryStore::list_device_owners() {
  VELNOR_STORE_OP("list_device_owners");
  std::vector<DeviceOwnerRow> rows;
  for (const auto& [device, row] : owners) rows.push_back(row);
  co_return rows;
}
StoreOp<std::optional<DeviceOwnerRow>> MemoryStore::get_device_owner(const std::string& device) {
  VELNOR_STORE_OP("get_device_owner");
  auto it = owners.find(device);
  if (it == owners.end()) co_return std::optional<DeviceOwnerRow>();
  co_return std::optional<DeviceOwnerRow>(it->second);
}
StoreOp<void> MemoryStore::revoke_device_owner(const std::string& device) {
  VELNOR_STORE_OP("revoke_device_owner");
  // The row is marked, not removed, so the device still appears in list_device_owners. A device
  // without a row gets none.
  if (auto it = owners.find(device); it != owners.end()) it->second.revoked = true;
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::put_conv_meta(const ConvMeta& meta) {
  VELNOR_STORE_OP("put_conv_meta");
  conv_meta.insert_or_assign(meta.id, meta);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<ConvMeta>> MemoryStore::list_conv_meta() {
  VELNOR_STORE_OP("list_conv_meta");
  std::vector<ConvMeta> rows;
  for (const auto& [id, meta] : conv_meta) rows.push_back(meta);
  co_return rows;
}
StoreOp<void> MemoryStore::set_display_names(const DisplayNames& names) {
  VELNOR_STORE_OP("set_display_names");
  display_names = names;
  co_return CoreResult<void>{};
}
StoreOp<DisplayNames> MemoryStore::get_display_names() {
  VELNOR_STORE_OP("get_display_names");
  co_return display_names;
}
StoreOp<void> MemoryStore::set_workspaces(const std::vector<WorkspaceInfo>& list, const std::string& active_id) {
  VELNOR_STORE_OP("set_workspaces");
  // The list and the active id are replaced together; that the id occurs in the list is not
  // checked.
  workspaces = WorkspaceList{list, active_id};
  co_return CoreResult<void>{};
}
StoreOp<std::optional<WorkspaceList>> MemoryStore::get_workspaces() {
  VELNOR_STORE_OP("get_workspaces");
  co_return workspaces;
}
StoreOp<void> MemoryStore::set_identity_secret(std::span<const std::uint8_t> secret) {
  VELNOR_STORE_OP("set_identity_secret");
  // The span only borrows the caller's bytes, so they are copied.
  identity_secret = std::vector<std::uint8_t>(secret.begin(), secret.end());
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::vector<std::uint8_t>>> MemoryStore::get_identity_secret() {
  VELNOR_STORE_OP("get_identity_secret");
  co_return identity_secret;
}
StoreOp<void> MemoryStore::set_trust_doc(const std::string& doc) {
  VELNOR_STORE_OP("set_trust_doc");
  trust_doc = doc;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::string>> MemoryStore::get_trust_doc() {
  VELNOR_STORE_OP("get_trust_doc");
  co_return trust_doc;
}
StoreOp<void> MemoryStore::set_user_settings(const std::string& doc) {
  VELNOR_STORE_OP("set_user_settings");
  user_settings = doc;
  co_return CoreResult<void>{};
}
StoreOp<std::optional<std::string>> MemoryStore::get_user_settings() {
  VELNOR_STORE_OP("get_user_settings");
  co_return user_settings;
}
StoreOp<void> MemoryStore::set_scheduled_vars(const ScheduledVars& vars) {
  VELNOR_STORE_OP("set_scheduled_vars");
  scheduled_vars = vars;
  co_return CoreResult<void>{};
}
StoreOp<ScheduledVars> MemoryStore::get_scheduled_vars() {
  VELNOR_STORE_OP("get_scheduled_vars");
  co_return scheduled_vars;
}
StoreOp<void> MemoryStore::put_commit_in_flight(const std::string& group, const CommitInFlight& commit) {
  VELNOR_STORE_OP("put_commit_in_flight");
  // A group has at most one commit in flight here; a second put replaces the first.
  commits_in_flight.insert_or_assign(group, commit);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<std::pair<std::string, CommitInFlight>>> MemoryStore::list_commits_in_flight() {
  VELNOR_STORE_OP("list_commits_in_flight");
  co_return std::vector<std::pair<std::string, CommitInFlight>>(commits_in_flight.begin(), commits_in_flight.end());
}
StoreOp<void> MemoryStore::delete_commit_in_flight(const std::string& group) {
  VELNOR_STORE_OP("delete_commit_in_flight");
  commits_in_flight.erase(group);
  co_return CoreResult<void>{};
}
StoreOp<std::int64_t> MemoryStore::keep_early_handshake(const EarlyHandshake& handshake) {
  VELNOR_STORE_OP("keep_early_handshake");
  EarlyHandshake kept = handshake;
  // The store gives out the number and ignores the one passed in. The caller needs the returned
  // value, since delete_early_handshake finds its entry by it.
  kept.ord = next_early_ord++;
  early_handshakes.push_back(kept);
  co_return kept.ord;
}
StoreOp<std::vector<EarlyHandshake>> MemoryStore::list_early_handshakes() {
  VELNOR_STORE_OP("list_early_handshakes");
  co_return early_handshakes;
}
StoreOp<void> MemoryStore::delete_early_handshake(std::int64_t ord) {
  VELNOR_STORE_OP("delete_early_handshake");
  std::erase_if(early_handshakes, [&](const EarlyHandshake& h) { return h.ord == ord; });
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::put_pending_leave(const std::string& group, const PendingLeave& leave) {
  VELNOR_STORE_OP("put_pending_leave");
  // Group and leaf together are the key, so one group can have several leaves pending. A repeated
  // put updates its entry in place and keeps its position in the list.
  auto it = std::find_if(pending_leaves.begin(), pending_leaves.end(),
                         [&](const auto& kept) { return kept.first == group && kept.second.leaf == leave.leaf; });
  if (it != pending_leaves.end()) it->second = leave;
  else pending_leaves.emplace_back(group, leave);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<std::pair<std::string, PendingLeave>>> MemoryStore::list_pending_leaves() {
  VELNOR_STORE_OP("list_pending_leaves");
  co_return pending_leaves;
}
StoreOp<void> MemoryStore::delete_pending_leave(const std::string& group, std::uint32_t leaf) {
  VELNOR_STORE_OP("delete_pending_leave");
  std::erase_if(pending_leaves, [&](const auto& kept) { return kept.first == group && kept.second.leaf == leaf; });
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::put_waiting_send(const WaitingSend& send) {
  VELNOR_STORE_OP("put_waiting_send");
  // The client tag is the key: putting the same tag again updates the send without moving it to
  // the back.
  auto it = std::find_if(waiting_sends.begin(), waiting_sends.end(),
                         [&](const WaitingSend& w) { return w.client_tag == send.client_tag; });
  if (it != waiting_sends.end()) *it = send;
  else waiting_sends.push_back(send);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<WaitingSend>> MemoryStore::list_waiting_sends() {
  VELNOR_STORE_OP("list_waiting_sends");
  std::vector<WaitingSend> listed;
  // A send marked as replaced is hidden here but still kept, so that withdraw_send can bring it
  // back and list_replaced_waiting can name it.
  for (const WaitingSend& w : waiting_sends)
    if (!waiting_replaced_by.contains(w.client_tag)) listed.push_back(w);
  co_return listed;
}
StoreOp<void> MemoryStore::delete_waiting_send(const std::string& client_tag) {
  VELNOR_STORE_OP("delete_waiting_send");
  // Removes the send and those it directly replaced. If A was replaced by B, deleting B removes
  // both, while deleting A leaves B waiting.
  std::erase_if(waiting_sends, [&](const WaitingSend& w) {
    auto by = waiting_replaced_by.find(w.client_tag);
    return w.client_tag == client_tag || (by != waiting_replaced_by.end() && by->second == client_tag);
  });
  // The links go after the sends, because the step above reads them to find the replaced ones.
  std::erase_if(waiting_replaced_by, [&](const auto& entry) {
    return entry.first == client_tag || entry.second == client_tag;
  });
  co_return CoreResult<void>{};
}
StoreOp<void> MemoryStore::mark_waiting_replaced(const std::string& client_tag, const std::string& by_tag) {
  VELNOR_STORE_OP("mark_waiting_replaced");
  // A link is made only for a send that is waiting, so a tag already gone leaves no entry behind.
  // The replacing tag is not checked. A second mark overwrites the first.
  if (std::any_of(waiting_sends.begin(), waiting_sends.end(),
                  [&](const WaitingSend& w) { return w.client_tag == client_tag; }))
    waiting_replaced_by.insert_or_assign(client_tag, by_tag);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<std::string>> MemoryStore::list_replaced_waiting(const std::string& by_tag) {
  VELNOR_STORE_OP("list_replaced_waiting");
  std::vector<std::string> ids;
  for (const WaitingSend& w : waiting_sends) {
    auto by = waiting_replaced_by.find(w.client_tag);
    // The result holds message ids, although the links are kept by client tag.
    if (by != waiting_replaced_by.end() && by->second == by_tag) ids.push_back(w.message_id);
  }
  co_return ids;
}
StoreOp<void> MemoryStore::withdraw_send(const std::string& conv, const std::string& message_id,
                                         const std::string& client_tag) {
  VELNOR_STORE_OP("withdraw_send");
  std::erase_if(messages[conv], [&](const WireMessage& m) { return m.id == message_id; });
  // Dropping the links makes the sends this one had replaced show up in list_waiting_sends again.
  // delete_waiting_send does the opposite and removes them along with their replacement.
  std::erase_if(waiting_replaced_by, [&](const auto& entry) { return entry.second == client_tag; });
  std::erase_if(waiting_sends, [&](const WaitingSend& w) { return w.client_tag == client_tag; });
  co_return CoreResult<void>{};
}

StoreOp<void> MemoryStore::put_not_delivered(const NotDeliveredEntry& entry) {
  VELNOR_STORE_OP("put_not_delivered");
  // Conversation and message id together are the key, so a message has one entry, and a later one
  // overwrites it in place.
  auto it = std::find_if(not_delivered.begin(), not_delivered.end(), [&](const NotDeliveredEntry& e) {
    return e.conversation == entry.conversation && e.message_id == entry.message_id;
  });
  if (it != not_delivered.end()) *it = entry;
  else not_delivered.push_back(entry);
  co_return CoreResult<void>{};
}
StoreOp<std::vector<NotDeliveredEntry>> MemoryStore::list_not_delivered() {
  VELNOR_STORE_OP("list_not_delivered");
  co_return not_delivered;
}
StoreOp<void> MemoryStore::delete_not_delivered(const std::string& conv, const std::string& message_id) {
  VELNOR_STORE_OP("delete_not_delivered");
  // An entry that is not there is no error, so deleting twice succeeds.
  std::erase_if(not_delivered, [&](const NotDeliveredEntry& e) { return e.conversation == conv && e.message_id == message_id; });
  co_return CoreResult<void>{};
}

#undef VELNOR_STORE_OP

}  // namespace velnor::testing
