#pragma once
// MlsProvider: what the engine hands the MLS library on every call. The library's cryptography needs no
// state of its own (it draws fresh randomness from the operating system); the provider is the library's
// storage interface over MlsKvStorage, mapping each library record (label, key, value) onto its mls_kv row:
//
//   - records keyed by a group id take the group id form; "KeyPackage" the hash reference form;
//     "SignatureKeyPair" the signature key form, its value the key pair's JSON record
//     {"private":[..],"public":[..],"signature_scheme":"ED25519"}; "Psk" the PSK id form;
//   - "QueuedProposal" (the library keeps a group's queue as one list) becomes one record per proposal
//     under [group, reference] plus the group's "ProposalQueueRefs" list;
//   - "SenderRatchet" (the library's key: group, epoch, leaf, which ratchet) takes the group, epoch, leaf
//     and ratchet form;
//   - "EpochKeyPairs" takes the group, epoch and leaf form, the epoch and leaf read from the group's stored
//     context and own leaf index (the library writes and reads those first);
//   - the engine's pending commit (the staged next state) is a "PendingCommit" record of its own, keyed by
//     the group id form. Earlier versions kept it inside the "GroupState" value, where it is still read:
//     the library writes the group state only where a pending commit ends (a merge, another member's
//     commit), and such a write, like clear_pending_commit, leaves none there.
//
// Not thread-safe: used on the core actor thread only, one engine call at a time.

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "mls/codec.h"
#include "mls/storage.h"
#include "native/mls_engine/mls_kv_store.h"

namespace velnor::native {

class MlsProvider final : public mls::Storage, public mls::PskStore {
 public:
  explicit MlsProvider(ProfileDbHandle db) : kv_(std::move(db)) {}

  mls::Result<std::optional<mls::SecretBytes>> read(std::string_view label, mls::BytesView key) const override;
  mls::Result<void> write(std::string_view label, mls::BytesView key, mls::BytesView value) override;
  mls::Result<void> erase(std::string_view label, mls::BytesView key) override;
  std::optional<mls::SecretBytes> external_psk(mls::BytesView psk_id) const override;

  /// The staged state of the group after this device's own pending commit, none when nothing is pending.
  KvResult<std::optional<KvBytes>> pending_commit(KvView group_id) const;
  KvResult<void> set_pending_commit(KvView group_id, KvView staged);
  /// Drops the pending commit, wherever it is kept.
  KvResult<void> clear_pending_commit(KvView group_id);
  /// Drops the pending commit's own record, for a group whose state was just written whole (which keeps
  /// no staged state inside it).
  KvResult<void> drop_pending_commit_record(KvView group_id);

  /// Deletes the own encryption key pairs the group kept for one epoch.
  KvResult<void> erase_epoch_key_pairs(KvView group_id, std::uint64_t epoch, std::uint32_t leaf);

  /// The failure behind the last kStorageFailure this provider gave the library, consumed by the call.
  std::optional<MlsKvError> take_last_error() const;

  MlsKvStorage& kv() { return kv_; }

 private:
  /// The epoch and own leaf of a stored group, for its "EpochKeyPairs" key.
  mls::Result<std::string> epoch_key_pairs_form(mls::BytesView group_id) const;
  /// Remembers `e` and gives the library its storage failure.
  mls::Error fail(MlsKvError e) const;

  MlsKvStorage kv_;
  mutable std::optional<MlsKvError> last_error_;
  /// Signature key pairs whose public key this provider has checked against their private key, so that a
  /// pair written again is not derived again.
  std::map<mls::Bytes, mls::SecretBytes> checked_pairs_;
};

using MlsProviderHandle = std::shared_ptr<MlsProvider>;

/// A provider over the open profile database; it keeps its own reference to the database.
MlsProviderHandle new_mls_provider(const ProfileDbHandle& db);

}  // namespace velnor::native
