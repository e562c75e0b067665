#include "native/mls_engine/mls_kv_store.h"

#include <cstdio>

#include "native/sqlcipher/statement.h"

namespace velnor::native {

namespace {

constexpr std::string_view kSelect = "SELECT v FROM mls_kv WHERE k = ?1";
constexpr std::string_view kUpsert = "INSERT OR REPLACE INTO mls_kv (k, v) VALUES (?1, ?2)";
constexpr std::string_view kDelete = "DELETE FROM mls_kv WHERE k = ?1";
constexpr std::string_view kBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kCommit = "COMMIT";
constexpr std::string_view kRollback = "ROLLBACK";

KvView key_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

MlsKvError sql_error(const CoreError& e) { return MlsKvError::sql(e.text); }

}  // namespace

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

namespace {

// One prepared statement kept across calls: prepared on first use (again after a failed preparation),
// reset and cleared after every use, finalized with the storage.
class KeptStatement {
 public:
  KeptStatement(sqlite3* conn, std::string_view sql) : conn_(conn), sql_(sql) {}
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;
  ~KeptStatement() { sqlite3_finalize(st_); }

  /// Binds the blobs (an empty one as a zero-length BLOB) and steps once: SQLITE_ROW, SQLITE_DONE or an
  /// error code. done() must follow before the next use.
  int step(std::initializer_list<KvView> blobs) {
    if (!st_) {
      const int rc = sqlite3_prepare_v2(conn_, sql_.data(), static_cast<int>(sql_.size()), &st_, nullptr);
      if (rc != SQLITE_OK) return rc;
    }
    int i = 1;
    for (KvView b : blobs) {
      static constexpr std::uint8_t kEmpty = 0;
      const int rc = sqlite3_bind_blob64(st_, i++, b.empty() ? &kEmpty : b.data(), b.size(), SQLITE_STATIC);
      if (rc != SQLITE_OK) return rc;
    }
    return sqlite3_step(st_);
  }
  void done() {
    if (!st_) return;
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  sqlite3_stmt* handle() const { return st_; }
  MlsKvError error() const { return sql_error(sqlite_error(conn_)); }

 private:
  sqlite3* conn_;
  std::string_view sql_;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

struct MlsKvStorage::Statements {
  sqlite3* conn;
  KeptStatement select{conn, kSelect};
  KeptStatement upsert{conn, kUpsert};
  KeptStatement remove{conn, kDelete};
  KeptStatement begin{conn, kBegin};
  KeptStatement commit{conn, kCommit};
  KeptStatement rollback{conn, kRollback};
};

MlsKvStorage::MlsKvStorage(ProfileDbHandle db) : db_(std::move(db)) {}

MlsKvStorage::~MlsKvStorage() {
  if (statements_) db_->with_connection([&](sqlite3*) { statements_.reset(); });
}

MlsKvStorage::Statements& MlsKvStorage::statements(sqlite3* conn) const {
  if (!statements_ || statements_->conn != conn) statements_.reset(new Statements{conn});
  return *statements_;
}

namespace {
// Runs a statement without parameters or rows.
KvResult<void> run_once(KeptStatement& st) {
  const int rc = st.step({});
  KvResult<void> out;
  if (rc != SQLITE_DONE) out = unexpected(st.error());
  st.done();
  return out;
}
}  // namespace

KvResult<void> MlsKvStorage::begin(sqlite3* conn) const { return run_once(statements(conn).begin); }

KvResult<void> MlsKvStorage::finish(sqlite3* conn, KvResult<void> r) const {
  if (r) {
    auto c = run_once(statements(conn).commit);
    if (c) return r;
    r = unexpected(std::move(c.error()));
  }
  // A failed COMMIT may have ended the transaction already; the rollback is then a no-op that fails.
  if (!sqlite3_get_autocommit(conn)) (void)run_once(statements(conn).rollback);
  return r;
}

KvResult<std::optional<KvBytes>> MlsKvStorage::kv_get(KvView key) const {
  return on_connection([&](sqlite3* conn) -> KvResult<std::optional<KvBytes>> {
    KeptStatement& st = statements(conn).select;
    const int rc = st.step({key});
    KvResult<std::optional<KvBytes>> out = std::optional<KvBytes>();
    if (rc == SQLITE_ROW) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.handle(), 0));
      const int n = sqlite3_column_bytes(st.handle(), 0);
      out = std::optional<KvBytes>(KvBytes(p, p + n));
    } else if (rc != SQLITE_DONE) {
      out = unexpected(st.error());
    }
    st.done();
    return out;
  });
}

KvResult<void> MlsKvStorage::kv_put(KvView key, KvView value) {
  return on_connection([&](sqlite3* conn) -> KvResult<void> {
    KeptStatement& st = statements(conn).upsert;
    const int rc = st.step({key, value});
    KvResult<void> out;
    if (rc != SQLITE_DONE) out = unexpected(st.error());
    st.done();
    return out;
  });
}

KvResult<void> MlsKvStorage::kv_delete(KvView key) {
  return on_connection([&](sqlite3* conn) -> KvResult<void> {
    KeptStatement& st = statements(conn).remove;
    const int rc = st.step({key});
    KvResult<void> out;
    if (rc != SQLITE_DONE) out = unexpected(st.error());
    st.done();
    return out;
  });
}


KvResult<std::optional<KvBytes>> MlsKvStorage::read(std::string_view label, std::string_view key_form) const {
  auto row = kv_get(storage_key(label, key_form));
  if (!row) return unexpected(std::move(row.error()));
  if (!*row) return std::optional<KvBytes>();
  auto value = read_json_byte_array(**row);
  if (!value) return unexpected(MlsKvError::serialization());
  return std::optional<KvBytes>(std::move(*value));
}

KvResult<void> MlsKvStorage::write(std::string_view label, std::string_view key_form, KvView value) {
  std::string json = json_byte_array(value);
  auto r = kv_put(storage_key(label, key_form), key_bytes(json));
  mls::secure_wipe(json.data(), json.size());
  return r;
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

KvResult<void> MlsKvStorage::append_to_list(std::string_view label, KvView group_id, std::string_view element_json) {
  auto list = read_list(label, group_id);
  if (!list) return unexpected(std::move(list.error()));
  list->emplace_back(element_json);
  const std::string json = write_kept_list(*list);
  return kv_put(storage_key(label, key_form_group_id(group_id)), key_bytes(json));
}

KvResult<void> MlsKvStorage::delete_list(std::string_view label, KvView group_id) {
  return kv_delete(storage_key(label, key_form_group_id(group_id)));
}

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
    out.emplace_back(std::move(ref), std::move(**body));
  }
  return out;
}

KvResult<void> MlsKvStorage::clear_proposals(KvView group_id) {
  auto refs = queued_refs(group_id);
  if (!refs) return unexpected(std::move(refs.error()));
  for (const auto& ref : *refs) {
    if (auto d = erase(mls_label::kQueuedProposal, key_form_group_proposal(group_id, ref)); !d) return d;
  }
  return delete_list(mls_label::kProposalQueueRefs, group_id);
}

}  // namespace velnor::native
