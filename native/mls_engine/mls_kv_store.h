#pragma once
// MlsKvStorage: the MLS key-value records of a profile, one row of the table mls_kv per record, in the
// forms of native/mls_engine/mls_kv_records.h.
//
// No record cache: every call reads or writes the database at once. Outside a transaction each statement
// runs under the ProfileDb's connection lock and commits on its own, so a failed step of a multi-step
// operation leaves the earlier ones done; inside transaction() every statement runs on the connection held
// for the whole transaction, which commits only when all of it succeeded. Inside a write batch of the
// database (ProfileDb::begin_batch) a transaction is a savepoint of the batch. The statements are the
// connection's kept ones (statement_cache.h), prepared once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "native/mls_engine/mls_kv_records.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"

namespace velnor::native {

/// The failure of a storage operation.
struct MlsKvError {
  enum class Kind : std::uint8_t { Sql, Serialization, Inconsistent };
  Kind kind = Kind::Serialization;
  std::string text;  // SQLite's message for Sql, the fixed sentence for Inconsistent; empty for Serialization

  static MlsKvError sql(std::string t) { return {Kind::Sql, std::move(t)}; }
  static MlsKvError serialization() { return {Kind::Serialization, {}}; }
  static MlsKvError inconsistent(std::string t) { return {Kind::Inconsistent, std::move(t)}; }
  friend bool operator==(const MlsKvError&, const MlsKvError&) = default;
};

/// The only Inconsistent sentence.
inline constexpr std::string_view kQueuedProposalMissing = "queued proposal listed but its body is missing";

/// Sql("…"), Serialization or Inconsistent("…"); inside the quotes a double quote, a backslash and
/// control characters are escaped with a backslash.
std::string mls_kv_error_text(const MlsKvError& e);

template <class T>
using KvResult = Result<T, MlsKvError>;

class MlsKvStorage {
 public:
  explicit MlsKvStorage(ProfileDbHandle db);
  MlsKvStorage(const MlsKvStorage&) = delete;
  MlsKvStorage& operator=(const MlsKvStorage&) = delete;

  /// Runs `f()` (giving KvResult<void>) as one transaction holding the connection lock throughout: it
  /// commits when f succeeds and rolls back when f or the commit fails, so the store holds all of f's
  /// writes or none. A transaction() inside another one joins it. f must not suspend.
  ///
  /// Inside the calling thread's write batch it is a savepoint of the batch: f's writes are undone alone
  /// when f fails, and become durable only with the batch. `undone` then runs if the batch is rolled back
  /// or fails to commit after f succeeded (ProfileDb::on_batch_undone); outside a batch it never runs.
  template <class F>
  KvResult<void> transaction(F&& f, std::function<void()> undone = {}) {
    if (held_) return std::forward<F>(f)();
    return db_->with_connection([&](sqlite3* conn) -> KvResult<void> {
      auto tx = WriteTransaction::begin(conn);
      if (!tx) return unexpected(MlsKvError::sql(std::move(tx.error().text)));
      held_ = conn;
      struct Release {
        sqlite3*& held;
        ~Release() { held = nullptr; }
      } release{held_};
      KvResult<void> r = std::forward<F>(f)();
      held_ = nullptr;
      if (!r) return r;  // rolled back as tx goes
      if (auto c = tx->commit(); !c) return unexpected(MlsKvError::sql(std::move(c.error().text)));
      if (undone && tx->nested()) db_->on_batch_undone(std::move(undone));
      return r;
    });
  }

  // One statement each, under the connection lock.
  KvResult<std::optional<KvBytes>> kv_get(KvView key) const;
  KvResult<void> kv_put(KvView key, KvView value);
  /// A key without a row is no error.
  KvResult<void> kv_delete(KvView key);

  /// A plain record: its value is the binary form of `value` (record_value); the JSON byte array of
  /// earlier versions reads too. Absent when there is no row; a row in neither form is Serialization and
  /// stays as it is.
  KvResult<std::optional<KvBytes>> read(std::string_view label, std::string_view key_form) const;
  KvResult<void> write(std::string_view label, std::string_view key_form, KvView value);
  KvResult<void> erase(std::string_view label, std::string_view key_form);

  /// A kept list of group `group_id` under `label`: the JSON texts of its elements, empty without a row.
  KvResult<std::vector<std::string>> read_list(std::string_view label, KvView group_id) const;
  /// Read-modify-write of the whole list; no check for an element already listed.
  KvResult<void> append_to_list(std::string_view label, KvView group_id, std::string_view element_json);
  KvResult<void> delete_list(std::string_view label, KvView group_id);

  /// The proposal queue: "QueuedProposal" records keyed by [group, reference] and the group's
  /// "ProposalQueueRefs" list of their references.
  KvResult<void> queue_proposal(KvView group_id, KvView reference, KvView proposal);
  /// The (reference, proposal) pairs in queue order; a listed reference without its record is
  /// Inconsistent.
  KvResult<std::vector<std::pair<KvBytes, KvBytes>>> list_proposals(KvView group_id) const;
  KvResult<void> clear_proposals(KvView group_id);

  const ProfileDbHandle& db() const { return db_; }

 private:
  /// The references listed under "ProposalQueueRefs", decoded from their hash reference forms.
  KvResult<std::vector<KvBytes>> queued_refs(KvView group_id) const;
  /// Runs f(sqlite3*) on the connection of the running transaction, or under the connection lock.
  template <class F>
  auto on_connection(F&& f) const {
    if (held_) return std::forward<F>(f)(held_);
    return db_->with_connection(std::forward<F>(f));
  }

  ProfileDbHandle db_;
  mutable sqlite3* held_ = nullptr;
};

}  // namespace velnor::native
