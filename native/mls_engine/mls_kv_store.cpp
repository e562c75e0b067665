/*
 * Stores MLS records as rows of mls_kv, with kv_get, kv_put and kv_delete as the statements under
 * everything else. Plain records pass through read and write, which add the key and value forms;
 * lists are whole JSON rows rewritten on each append. The proposal queue combines both: a list of
 * references gives the order and each reference leads to its own body row. Queue changes take
 * several statements, so they are all-or-nothing only inside transaction().
 */
#include "native/mls_engine/mls_kv_store.h"

#include <cstdio>

namespace velnor::native {

namespace {

constexpr std::string_view kSelect = "SELECT v FROM mls_kv WHERE k = ?1";
// REPLACE relies on k being unique in the table: writing an existing key overwrites its value
// instead of adding a second row.
constexpr std::string_view kUpsert = "INSERT OR REPLACE INTO mls_kv (k, v) VALUES (?1, ?2)";
constexpr std::string_view kDelete = "DELETE FROM mls_kv WHERE k = ?1";

KvView key_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

MlsKvError sql_error(const CoreError& e) { return MlsKvError::sql(e.text); }

}  // namespace

// Serialization returns at once because it has no text; the other kinds go on to the quoting, so
// an Sql error with text a"b becomes Sql("a\"b").
std::string mls_kv_error_text(const MlsKvError& e) {
  std::string out;
  switch (e.kind) {
    case MlsKvError::Kind::Serialization:
      return "Serialization";
    case MlsKvError::Kind::Sql:
      out = "Sql";
      break;
    case MlsKvError::Kind::Inconsistent:
      out = "Inconsistent";
      break;
  }
  out += "(\"";
  // Read as unsigned, bytes from 0x80 up aren't taken for control characters, so UTF-8 text passes
  // through unchanged.
  for (unsigned char c : e.text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\")";
  return out;
}

MlsKvStorage::MlsKvStorage(ProfileDbHandle db) : db_(std::move(db)) {}

KvResult<std::optional<KvBytes>> MlsKvStorage::kv_get(KvView key) const {
  return on_connection([&](sqlite3* conn) -> KvResult<std::optional<KvBytes>> {
    auto st = Statement::prepare(conn, kSelect);
    if (!st) return unexpected(sql_error(st.error()));
    st->bind_blob(1, key);
    auto row = st->step();
    if (!row) return unexpected(sql_error(row.error()));
    // No row gives an empty optional, which callers must keep apart from a row whose value is
    // empty.
    if (!*row) return std::optional<KvBytes>();
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st->handle(), 0));
    const int n = sqlite3_column_bytes(st->handle(), 0);
    // SQLite gives a null pointer for a zero-length blob, so null here means a present but empty
    // value. The bytes are copied because SQLite's buffer lasts only until the statement moves on.
    return std::optional<KvBytes>(p ? KvBytes(p, p + n) : KvBytes());
  });
}

KvResult<void> MlsKvStorage::kv_put(KvView key, KvView value) {
  return on_connection([&](sqlite3* conn) -> KvResult<void> {
    auto st = Statement::prepare(conn, kUpsert);
    if (!st) return unexpected(sql_error(st.error()));
    st->bind_blob(1, key).bind_blob(2, value);
    if (auto r = st->run(); !r) return unexpected(sql_error(r.error()));
    return {};
  });
}

KvResult<void> MlsKvStorage::kv_delete(KvView key) {
  return on_connection([&](sqlite3* conn) -> KvResult<void> {
    auto st = Statement::prepare(conn, kDelete);
    if (!st) return unexpected(sql_error(st.error()));
    st->bind_blob(1, key);
    if (auto r = st->run(); !r) return unexpected(sql_error(r.error()));
    return {};
  });
}

KvResult<std::optional<KvBytes>> MlsKvStorage::read(std::string_view label, std::string_view key_form) const {
  auto row = kv_get(storage_key(label, key_form));
  if (!row) return unexpected(std::move(row.error()));
  if (!*row) return std::optional<KvBytes>();
  auto value = read_record_value(**row);
  if (!value) return unexpected(MlsKvError::serialization());
  return std::optional<KvBytes>(std::move(*value));
}

KvResult<void> MlsKvStorage::write(std::string_view label, std::string_view key_form, KvView value) {
  return kv_put(storage_key(label, key_form), record_value(value));
}

KvResult<void> MlsKvStorage::erase(std::string_view label, std::string_view key_form) {
  return kv_delete(storage_key(label, key_form));
}

KvResult<std::vector<std::string>> MlsKvStorage::read_list(std::string_view label, KvView group_id) const {
  auto row = kv_get(storage_key(label, key_form_group_id(group_id)));
  if (!row) return unexpected(std::move(row.error()));
  if (!*row) return std::vector<std::string>();
  auto list = read_kept_list(**row);
  if (!list) return unexpected(MlsKvError::serialization());
  return std::move(*list);
}

// The read and the write are separate statements, so a surrounding transaction() is what keeps
// them together. A row that can't be decoded stops the append before anything is overwritten.
KvResult<void> MlsKvStorage::append_to_list(std::string_view label, KvView group_id, std::string_view element_json) {
  auto list = read_list(label, group_id);
  if (!list) return unexpected(std::move(list.error()));
  list->emplace_back(element_json);
  const std::string json = write_kept_list(*list);
  // Goes through kv_put rather than write: a list row carries no binary mark, and read_kept_list
  // parses it as JSON from its first byte.
  return kv_put(storage_key(label, key_form_group_id(group_id)), key_bytes(json));
}

KvResult<void> MlsKvStorage::delete_list(std::string_view label, KvView group_id) {
  return kv_delete(storage_key(label, key_form_group_id(group_id)));
}

// The body is written before its reference is listed. If the second step fails outside a
// transaction, an unlisted body stays behind, which list_proposals never looks up; the other order
// could leave a reference that makes it fail as Inconsistent. Queueing a reference again replaces
// its body but lists it twice.
KvResult<void> MlsKvStorage::queue_proposal(KvView group_id, KvView reference, KvView proposal) {
  if (auto w = write(mls_label::kQueuedProposal, key_form_group_proposal(group_id, reference), proposal); !w)
    return w;
  return append_to_list(mls_label::kProposalQueueRefs, group_id, key_form_hash_ref(reference));
}

KvResult<std::vector<KvBytes>> MlsKvStorage::queued_refs(KvView group_id) const {
  auto list = read_list(mls_label::kProposalQueueRefs, group_id);
  if (!list) return unexpected(std::move(list.error()));
  std::vector<KvBytes> refs;
  refs.reserve(list->size());
  for (const auto& element : *list) {
    auto ref = read_hash_ref_form(element);
    // One undecodable reference fails the whole call, so no caller works on a shortened queue.
    if (!ref) return unexpected(MlsKvError::serialization());
    refs.push_back(std::move(*ref));
  }
  return refs;
}

KvResult<std::vector<std::pair<KvBytes, KvBytes>>> MlsKvStorage::list_proposals(KvView group_id) const {
  auto refs = queued_refs(group_id);
  if (!refs) return unexpected(std::move(refs.error()));
  std::vector<std::pair<KvBytes, KvBytes>> out;
  out.reserve(refs->size());
  for (auto& ref : *refs) {
    auto body = read(mls_label::kQueuedProposal, key_form_group_proposal(group_id, ref));
    if (!body) return unexpected(std::move(body.error()));
    if (!*body) return unexpected(MlsKvError::inconsistent(std::string(kQueuedProposalMissing)));
    // The reference is moved out only now, after the lookup above has used it to build the key.
    out.emplace_back(std::move(ref), std::move(**body));
  }
  return out;
}

// The list goes last because it is the only way here to find the bodies. If an erase fails outside
// a transaction, the list remains and a repeated call can finish, since deleting an absent row is
// no error.
KvResult<void> MlsKvStorage::clear_proposals(KvView group_id) {
  auto refs = queued_refs(group_id);
  if (!refs) return unexpected(std::move(refs.error()));
  for (const auto& ref : *refs) {
    if (auto d = erase(mls_label::kQueuedProposal, key_form_group_proposal(group_id, ref)); !d) return d;
  }
  return delete_list(mls_label::kProposalQueueRefs, group_id);
}

}  // namespace velnor::native
