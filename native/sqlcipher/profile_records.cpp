// A profile's small records: stream cursors, the conversation order, conversation metadata, verification
// marks, device owners, and the fixed meta values (device id, signed-in user, self group, approval, trust
// document, workspaces, display names, identity secret, settings document, template variables).

#include "base/text.h"
#include "core/records/text_map_json.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/rows.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/store_op.h"

namespace velnor::native {

namespace {

// Each method here runs one or two short SQL statements inside with_connection(), so the work is
// finished, and its error caught in a CoreResult, before completed() wraps it as a StoreOp.
// Records with many rows have tables of their own, while single values share the meta table
// through MetaKey, meta_write and meta_read. Structured values are turned into JSON before the
// connection is entered and parsed after it is left, so that work adds nothing to this call's hold
// of the lock. Inside a batch the calling thread still holds the lock throughout, and the writes
// join its transaction.
constexpr std::string_view kSetCursor = "INSERT OR REPLACE INTO stream_cursor (stream, seq) VALUES (?1, ?2)";
constexpr std::string_view kGetCursor = "SELECT seq FROM stream_cursor WHERE stream = ?1";
// The subquery places a new conversation after the highest ord: an empty table gives -1 + 1 = 0,
// and ords 0, 1 and 4 give 5, so gaps are not filled. OR IGNORE leaves a conversation that is
// already listed at its old position.
constexpr std::string_view kAddConversation =
    "INSERT OR IGNORE INTO conversation (id, ord)\n"
    "                 VALUES (?1, (SELECT COALESCE(MAX(ord), -1) + 1 FROM conversation))";
constexpr std::string_view kListConversations = "SELECT id FROM conversation ORDER BY ord";
constexpr std::string_view kSetVerified = "INSERT OR REPLACE INTO verified (device_id, fingerprint) VALUES (?1, ?2)";
// Without ORDER BY the rows come in no promised order; callers must not rely on one.
constexpr std::string_view kListVerified = "SELECT device_id, fingerprint FROM verified";
constexpr std::string_view kGetVerified = "SELECT fingerprint FROM verified WHERE device_id = ?1";
constexpr std::string_view kOwnerAttested = "SELECT attested FROM device_owner WHERE device_id = ?1";
// Replaces the whole row: nothing of the earlier one is carried over, so all six columns have to
// be bound, and the revoked flag becomes whatever the given row says.
constexpr std::string_view kPutOwner =
    "INSERT OR REPLACE INTO device_owner (device_id, user_id, identity_fp, attested, revoked, leaf_key)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kListOwners =
    "SELECT device_id, user_id, identity_fp, attested, revoked, leaf_key FROM device_owner";
constexpr std::string_view kGetOwner =
    "SELECT device_id, user_id, identity_fp, attested, revoked, leaf_key FROM device_owner WHERE device_id = ?1";
// Changes the flag alone and keeps the owner's other columns. A device without a row stays without
// one, since UPDATE inserts nothing.
constexpr std::string_view kRevokeOwner = "UPDATE device_owner SET revoked = 1 WHERE device_id = ?1";
// Rewriting what a row already holds would still write its pages, and every commit that writes pays a
// sync and a checkpoint: the records a listing writes back as the server sent them (a conversation's
// metadata, the display names, the workspaces) are written only when they differ from the stored ones.
constexpr std::string_view kPutConvMeta =
    "INSERT INTO conv_meta (id, meta) VALUES (?1, ?2) "
    "ON CONFLICT (id) DO UPDATE SET meta = excluded.meta WHERE meta IS NOT excluded.meta";
// Reads the documents only; the id column serves the upsert above as its conflict key.
constexpr std::string_view kListConvMeta = "SELECT meta FROM conv_meta";

/// One fixed meta key with its own write and read statement; the key is part of the statement's text.
struct MetaKey {
  // Takes the value as its single parameter ?1, which is what lets meta_write serve every key.
  std::string_view put;
  // Selects the single column v. It must name the same k as put, or a written value would never be
  // found again.
  std::string_view get;
};
constexpr MetaKey kDeviceId{"INSERT OR REPLACE INTO meta (k, v) VALUES ('device_id', ?1)",
                            "SELECT v FROM meta WHERE k = 'device_id'"};
constexpr MetaKey kSelfUser{"INSERT OR REPLACE INTO meta (k, v) VALUES ('self_user', ?1)",
                            "SELECT v FROM meta WHERE k = 'self_user'"};
constexpr MetaKey kSelfGroup{"INSERT OR REPLACE INTO meta (k, v) VALUES ('self_group', ?1)",
                             "SELECT v FROM meta WHERE k = 'self_group'"};
constexpr MetaKey kDeviceApproved{"INSERT OR REPLACE INTO meta (k, v) VALUES ('device_approved', ?1)",
                                  "SELECT v FROM meta WHERE k = 'device_approved'"};
/// The stored forms of the approval flag; any other stored value reads as not approved.
constexpr std::string_view kApprovedValue = "1";
// Written but never compared against: get_device_approved() only asks whether the value equals
// kApprovedValue.
constexpr std::string_view kNotApprovedValue = "0";
// OR REPLACE would delete and insert the row even for equal bytes; this upsert leaves an equal row
// alone. IS NOT also works when the stored v is NULL, where <> would yield NULL and skip the
// update. A value stored as TEXT differs from a BLOB of the same bytes, so it is rewritten as a
// BLOB.
constexpr MetaKey kDisplayNames{"INSERT INTO meta (k, v) VALUES ('display_names', ?1) "
                                "ON CONFLICT (k) DO UPDATE SET v = excluded.v WHERE v IS NOT excluded.v",
                                "SELECT v FROM meta WHERE k = 'display_names'"};
constexpr MetaKey kWorkspaces{"INSERT INTO meta (k, v) VALUES ('workspaces', ?1) "
                              "ON CONFLICT (k) DO UPDATE SET v = excluded.v WHERE v IS NOT excluded.v",
                              "SELECT v FROM meta WHERE k = 'workspaces'"};
constexpr MetaKey kIdentitySecret{"INSERT OR REPLACE INTO meta (k, v) VALUES ('identity_secret', ?1)",
                                  "SELECT v FROM meta WHERE k = 'identity_secret'"};
constexpr MetaKey kTrustDoc{"INSERT OR REPLACE INTO meta (k, v) VALUES ('trust_doc', ?1)",
                            "SELECT v FROM meta WHERE k = 'trust_doc'"};
constexpr MetaKey kUserSettings{"INSERT OR REPLACE INTO meta (k, v) VALUES ('user_settings', ?1)",
                                "SELECT v FROM meta WHERE k = 'user_settings'"};
constexpr MetaKey kScheduledVars{"INSERT OR REPLACE INTO meta (k, v) VALUES ('scheduled_vars', ?1)",
                                 "SELECT v FROM meta WHERE k = 'scheduled_vars'"};

// A view, not a copy: the text has to live until the statement has run. The callers below meet
// this because their strings outlive the with_connection() call.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Also a view, valid only as long as the vector is, and with no check that the bytes are UTF-8.
std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Binds as a BLOB because meta_read accepts no other storage class; binding text here would make
// the value unreadable later.
CoreResult<void> meta_write(sqlite3* c, const MetaKey& key, std::span<const std::uint8_t> value) {
  CoreResult<Statement> st = Statement::prepare(c, key.put);
  if (!st) return unexpected(std::move(st).error());
  st->bind_blob(1, value);
  return st->run();
}

/// The BLOB stored under the key, none without a row; any other storage class fails.
CoreResult<std::optional<std::vector<std::uint8_t>>> meta_read(sqlite3* c, const MetaKey& key) {
  CoreResult<Statement> st = Statement::prepare(c, key.get);
  if (!st) return unexpected(std::move(st).error());
  return first_row(*st, blob_column);
}

/// A stored text; invalid UTF-8 sequences read as U+FFFD, so the bytes never fail the read.
CoreResult<std::optional<std::string>> meta_read_text(sqlite3* c, const MetaKey& key) {
  // Three outcomes are kept apart: a failed read is an error, a missing row is none, and a stored
  // value is a text, which may be empty.
  CoreResult<std::optional<std::vector<std::uint8_t>>> v = meta_read(c, key);
  if (!v) return unexpected(std::move(v).error());
  if (!*v) return std::optional<std::string>();
  return std::optional(utf8_lossy(**v));
}

/// The value of a document read under a key (`stored`, meta_read's answer), as `parse` reads it: one
/// absent, or one that does not read, counts as `T{}`.
template <class T, class Parse>
CoreResult<T> read_doc(CoreResult<std::optional<std::vector<std::uint8_t>>> stored, Parse parse) {
  // Only a failed read is passed on as an error. Damage inside the document is not reported, so a
  // caller cannot tell it from a value that was never stored.
  if (!stored) return unexpected(std::move(stored).error());
  // What the fallback means depends on T: an empty value for display names and template variables,
  // but none for workspaces, where T is itself an optional.
  T value{};
  if (*stored) {
    // The view points into `stored`, which lives until this function returns, so `parse` may read
    // it freely, but its result must not keep references into it.
    if (auto parsed = parse(text_of(**stored))) value = std::move(*parsed);
  }
  return value;
}

// Writes an owner unless that would weaken what is known. With an attested row stored, an
// unattested one is dropped and the call still reports success; with no row or an unattested one
// stored, it is written. An attested row skips the check and always goes to the write. Both
// statements run under one hold of the connection lock, so no other thread's operation can change
// the row between check and write.
CoreResult<void> put_owner(sqlite3* c, const DeviceOwnerRow& row) {
  if (!row.attested) {
    // An attested owner is never replaced by an unattested one. Any failure of this read counts as "not
    // attested", so the write below still runs.
    CoreResult<Statement> st = Statement::prepare(c, kOwnerAttested);
    if (st) {
      st->bind_text(1, row.device_id);
      auto attested = first_row(*st, int64_column);
      // The three tests peel the layers in order: the read succeeded, a row exists, its flag is
      // not zero. Returning here drops every field of the new row, its revoked flag included;
      // revoke_device_owner() sets that flag without this check.
      if (attested && *attested && **attested != 0) return {};
    }
  }
  // The checking statement belonged to the block above and is already destroyed, so it is no
  // longer reading the table when the write runs.
  CoreResult<Statement> st = Statement::prepare(c, kPutOwner);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, row.device_id)
      .bind_text(2, row.user_id)
      .bind_text(3, row.identity_fp)
      .bind_bool(4, row.attested)
      .bind_bool(5, row.revoked)
      .bind_blob(6, row.leaf_key);
  return st->run();
}

// Runs a query and collects each row through `map`. Nothing is bound, so `sql` must have no
// parameters. R names the result type once, since with a deduced return type the error path and
// the row path must return exactly the same type. `map` is passed as an lvalue in both places so
// that the deduced R matches the real call.
template <class Map>
auto list_all(sqlite3* c, std::string_view sql, Map&& map) {
  using R = decltype(collect_rows(std::declval<Statement&>(), map));
  CoreResult<Statement> st = Statement::prepare(c, sql);
  if (!st) return R(unexpected(std::move(st).error()));
  return collect_rows(*st, map);
}

}  // namespace

// The last write wins, whatever its value: storing 40 and then 35 leaves 35. A caller that wants
// the cursor only to advance has to compare first.
StoreOp<void> ProfileDb::set_stream_cursor(const std::string& stream, std::int64_t seq) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kSetCursor);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, stream).bind_int64(2, seq);
    return st->run();
  }));
}

// None means that no cursor was ever stored for the stream, which differs from a stored 0.
StoreOp<std::optional<std::int64_t>> ProfileDb::get_stream_cursor(const std::string& stream) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::optional<std::int64_t>> {
    CoreResult<Statement> st = Statement::prepare(c, kGetCursor);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, stream);
    return first_row(*st, int64_column);
  }));
}

StoreOp<void> ProfileDb::set_device_id(const std::string& id) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kDeviceId, bytes_of(id)); }));
}

StoreOp<std::optional<std::string>> ProfileDb::get_device_id() {
  return completed(with_connection([&](sqlite3* c) { return meta_read_text(c, kDeviceId); }));
}

// Adding a known conversation succeeds and changes nothing, so callers need not check first.
StoreOp<void> ProfileDb::add_conversation(const std::string& conv) {
  return completed(with_connection([&](sqlite3* c) { return exec_with_text(c, kAddConversation, conv); }));
}

StoreOp<std::vector<std::string>> ProfileDb::list_conversations() {
  return completed(with_connection([&](sqlite3* c) { return list_all(c, kListConversations, text_from_row); }));
}

StoreOp<void> ProfileDb::set_self_user(const std::string& user_id) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kSelfUser, bytes_of(user_id)); }));
}

StoreOp<std::optional<std::string>> ProfileDb::get_self_user() {
  return completed(with_connection([&](sqlite3* c) { return meta_read_text(c, kSelfUser); }));
}

StoreOp<void> ProfileDb::set_self_group(const std::string& conv) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kSelfGroup, bytes_of(conv)); }));
}

StoreOp<std::optional<std::string>> ProfileDb::get_self_group() {
  return completed(with_connection([&](sqlite3* c) { return meta_read_text(c, kSelfGroup); }));
}

StoreOp<void> ProfileDb::set_device_approved(bool approved) {
  const std::string_view value = approved ? kApprovedValue : kNotApprovedValue;
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kDeviceApproved, bytes_of(value)); }));
}

// Has three answers: none when no decision was stored, true for exactly the byte "1", and false
// for anything else, such as "0" or "true".
StoreOp<std::optional<bool>> ProfileDb::get_device_approved() {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::optional<bool>> {
    CoreResult<std::optional<std::vector<std::uint8_t>>> v = meta_read(c, kDeviceApproved);
    if (!v) return unexpected(std::move(v).error());
    if (!*v) return std::optional<bool>();
    return std::optional<bool>(text_of(**v) == kApprovedValue);
  }));
}

StoreOp<void> ProfileDb::set_verified(const std::string& device_id, const std::string& fingerprint) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kSetVerified);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, device_id).bind_text(2, fingerprint);
    return st->run();
  }));
}

StoreOp<std::vector<VerifiedRow>> ProfileDb::list_verified() {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::vector<VerifiedRow>> {
    auto pairs = list_all(c, kListVerified, text_pair_from_row);
    if (!pairs) return unexpected(std::move(pairs).error());
    std::vector<VerifiedRow> out;
    out.reserve(pairs->size());
    // The non-const reference lets the strings be moved out of `pairs`, which is not used
    // afterwards.
    for (auto& [device, fp] : *pairs) out.push_back({std::move(device), std::move(fp)});
    return out;
  }));
}

// Only returns the stored fingerprint; comparing it with the device's present one is left to the
// caller.
StoreOp<std::optional<std::string>> ProfileDb::get_verified(const std::string& device_id) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::optional<std::string>> {
    CoreResult<Statement> st = Statement::prepare(c, kGetVerified);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, device_id);
    return first_row(*st, text_from_row);
  }));
}

StoreOp<void> ProfileDb::put_device_owner(const DeviceOwnerRow& row) {
  return completed(with_connection([&](sqlite3* c) { return put_owner(c, row); }));
}

StoreOp<std::vector<DeviceOwnerRow>> ProfileDb::list_device_owners() {
  return completed(with_connection([&](sqlite3* c) { return list_all(c, kListOwners, device_owner_from_row); }));
}

StoreOp<std::optional<DeviceOwnerRow>> ProfileDb::get_device_owner(const std::string& device_id) {
  return completed(with_connection([&](sqlite3* c) -> CoreResult<std::optional<DeviceOwnerRow>> {
    CoreResult<Statement> st = Statement::prepare(c, kGetOwner);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, device_id);
    return first_row(*st, device_owner_from_row);
  }));
}

StoreOp<void> ProfileDb::revoke_device_owner(const std::string& device_id) {
  return completed(with_connection([&](sqlite3* c) { return exec_with_text(c, kRevokeOwner, device_id); }));
}

StoreOp<void> ProfileDb::put_conv_meta(const ConvMeta& meta) {
  const std::string doc = conv_meta_to_json(meta);  // built before the lock is taken
  return completed(with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, kPutConvMeta);
    if (!st) return unexpected(std::move(st).error());
    // The statement compares the document's text, not its meaning: metadata that serialises to
    // different text counts as changed and is written.
    st->bind_text(1, meta.id).bind_text(2, doc);
    return st->run();
  }));
}

StoreOp<std::vector<ConvMeta>> ProfileDb::list_conv_meta() {
  // The rows are copied out first and parsed after with_connection() has returned.
  auto docs = with_connection([&](sqlite3* c) { return list_all(c, kListConvMeta, text_from_row); });
  if (!docs) return completed(CoreResult<std::vector<ConvMeta>>(unexpected(std::move(docs).error())));
  return completed(CoreResult<std::vector<ConvMeta>>(parse_conv_metas(*docs)));
}

// Stores the whole set as one document without merging: a name missing from `names` is gone
// afterwards.
StoreOp<void> ProfileDb::set_display_names(const DisplayNames& names) {
  const std::string doc = display_names_to_json(names);
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kDisplayNames, bytes_of(doc)); }));
}

StoreOp<DisplayNames> ProfileDb::get_display_names() {
  return completed(read_doc<DisplayNames>(with_connection([&](sqlite3* c) { return meta_read(c, kDisplayNames); }),
                                          display_names_from_json));
}

// The list and the active id share one document, so a reader never sees a new list with an old
// active id.
StoreOp<void> ProfileDb::set_workspaces(const std::vector<WorkspaceInfo>& workspaces, const std::string& active_id) {
  const std::string doc = workspaces_to_json(workspaces, active_id);
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kWorkspaces, bytes_of(doc)); }));
}

// None stands both for a list never stored and for a document that does not parse.
StoreOp<std::optional<WorkspaceList>> ProfileDb::get_workspaces() {
  return completed(read_doc<std::optional<WorkspaceList>>(
      with_connection([&](sqlite3* c) { return meta_read(c, kWorkspaces); }), workspaces_from_json));
}

StoreOp<void> ProfileDb::set_identity_secret(std::span<const std::uint8_t> secret) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kIdentitySecret, secret); }));
}

// Uses meta_read, not meta_read_text: lossy decoding would alter binary data, turning a lone byte
// 0xFF into the three bytes of U+FFFD.
StoreOp<std::optional<std::vector<std::uint8_t>>> ProfileDb::get_identity_secret() {
  return completed(with_connection([&](sqlite3* c) { return meta_read(c, kIdentitySecret); }));
}

// Stored byte for byte, with no parsing or check of the contents. Reading it back gives the same
// text as long as it was valid UTF-8.
StoreOp<void> ProfileDb::set_trust_doc(const std::string& doc) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kTrustDoc, bytes_of(doc)); }));
}

StoreOp<std::optional<std::string>> ProfileDb::get_trust_doc() {
  return completed(with_connection([&](sqlite3* c) { return meta_read_text(c, kTrustDoc); }));
}

// Like the trust document, this is opaque text here, and it is written even when it equals the
// stored one.
StoreOp<void> ProfileDb::set_user_settings(const std::string& doc) {
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kUserSettings, bytes_of(doc)); }));
}

StoreOp<std::optional<std::string>> ProfileDb::get_user_settings() {
  return completed(with_connection([&](sqlite3* c) { return meta_read_text(c, kUserSettings); }));
}

// Replaces all the variables at once; to change one, a caller has to read the map, edit it and
// store it whole.
StoreOp<void> ProfileDb::set_scheduled_vars(const ScheduledVars& vars) {
  const std::string doc = text_map_to_json(vars);
  return completed(with_connection([&](sqlite3* c) { return meta_write(c, kScheduledVars, bytes_of(doc)); }));
}

// An empty map is also the answer when nothing was stored or the document does not parse.
StoreOp<ScheduledVars> ProfileDb::get_scheduled_vars() {
  return completed(read_doc<ScheduledVars>(with_connection([&](sqlite3* c) { return meta_read(c, kScheduledVars); }),
                                           text_map_from_json));
}

}  // namespace velnor::native
