#pragma once
// DeviceMlsEngine: the core's MlsEngine over the MLS library, with every group's state in the profile
// database's MLS storage (MlsProvider). The profile database is the source of truth; the engine keeps the
// groups it has loaded in memory for its lifetime. Every operation writes what it changed in one
// transaction before it answers (a message only the sender ratchet it moved, a commit what the new epoch
// changed), and a write that fails leaves the store as it was and drops the group from memory, so that
// the next call reloads the state from before the failed operation. Inside a write batch of the database
// (CoreStore::begin_batch) the write is part of the batch: when the batch is undone, the groups written
// in it leave memory too, and the next call that names one reloads it.
//
// A commit this device makes is staged, not applied: the group's stored state keeps the next epoch's
// state beside the current one until merge_pending_commit applies it or clear_pending_commit drops it.
//
// The signature checks of the application messages a write batch is about to decrypt (check_ahead) run on
// the signature checker's threads while the frames before them are applied; decrypt takes their outcomes
// (signature_checker.h). Messages handed over again, in the same order, keep the checks queued for them.
//
// Threading: one call at a time, on the core actor thread, under the core's engine lock; the checker's
// threads only run signature checks.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/locked.h"
#include "core/mls_engine.h"
#include "mls/crypto.h"
#include "mls/group.h"
#include "native/mls_engine/mls_provider.h"
#include "native/mls_engine/signature_checker.h"

namespace velnor::native {

class DeviceMlsEngine final : public MlsEngine {
 public:
  /// The engine over `provider` with the two key pairs start-up loaded or made; the credential identity
  /// is `client_name` until set_credential_identity.
  DeviceMlsEngine(MlsProviderHandle provider, mls::SigningKey device_key, std::string client_name,
                  mls::SigningKey cross_signing_key);

  std::string identity_fingerprint() override;
  void set_credential_identity(const MlsBytes& identity) override;
  CoreResult<std::optional<std::uint32_t>> find_member(const MlsBytes& group_id, const MlsBytes& identity) override;
  CoreResult<std::vector<MemberFingerprint>> member_fingerprints(const MlsBytes& group_id) override;
  CoreResult<std::vector<std::string>> member_identities(const MlsBytes& group_id) override;
  bool verify_attestation(const proto::DeviceAttestation& attestation, const MlsBytes& leaf_key) override;
  CoreResult<NewKeyPackage> new_key_package() override;
  CoreResult<void> create_group(const MlsBytes& group_id) override;
  void forget_group(const MlsBytes& group_id) override;
  CoreResult<std::uint64_t> epoch(const MlsBytes& group_id) override;
  CoreResult<AddMemberCommit> add_member(const MlsBytes& group_id, const MlsBytes& key_package) override;
  CoreResult<MlsBytes> remove_member(const MlsBytes& group_id, std::uint32_t leaf) override;
  CoreResult<MlsBytes> self_update(const MlsBytes& group_id) override;
  CoreResult<MlsBytes> leave_group(const MlsBytes& group_id) override;
  CoreResult<void> merge_pending_commit(const MlsBytes& group_id) override;
  CoreResult<void> clear_pending_commit(const MlsBytes& group_id) override;
  CoreResult<JoinedGroup> join_from_welcome(const MlsBytes& welcome) override;
  CoreResult<void> process_commit(const MlsBytes& group_id, const MlsBytes& message) override;
  CoreResult<StoredProposal> store_proposal(const MlsBytes& group_id, const MlsBytes& message) override;
  CoreResult<MlsBytes> commit_proposals(const MlsBytes& group_id) override;
  CoreResult<MlsBytes> encrypt(const MlsBytes& group_id, const MlsBytes& plaintext) override;
  CoreResult<DecryptedMessage> decrypt(const MlsBytes& group_id, const MlsBytes& message) override;
  CoreResult<proto::DeviceAttestation> sign_attestation(const MlsBytes& user_id, const MlsBytes& device_id) override;
  bool verify_key_package_attestation(const MlsBytes& device_id, const MlsBytes& key_package,
                                      const proto::DeviceAttestation& attestation) override;
  MlsBytes cross_signing_public_key() override;
  CoreResult<crypto::SecretBytes> identity_secret() override;
  CoreResult<void> load_identity_backup(std::span<const std::uint8_t> secret) override;
  CoreResult<MlsBytes> sign_with_identity(const MlsBytes& message) override;
  void check_ahead(std::span<const AheadMessage> messages) override;

  /// How many signature checks ran ahead on the checker's thread; for tests.
  std::size_t checks_run_ahead() const { return checker_.checks_run_ahead(); }

 private:
  struct Loaded {
    mls::Group group;
    bool pending = false;  // a commit of ours is staged in the store
    /// The staged next state, when it was staged in this run: a merge takes it as it is rather than
    /// reading the stored staged state back. The two are the same state.
    std::optional<mls::Group> staged;
  };
  /// The group as kept in memory, loaded from the store on first use. The pointer is valid until the next
  /// persist() of that group fails or the group is forgotten.
  CoreResult<Loaded*> load(const MlsBytes& group_id);
  /// Runs `write` (storage writes only, giving KvResult<void>) as one transaction. When it fails, the store
  /// is rolled back and the group leaves memory.
  template <class F>
  CoreResult<void> persist(const MlsBytes& group_id, F&& write);
  /// The storage failure behind a library save, for a transaction's result.
  KvResult<void> stored(mls::Result<void> r) const;
  /// Only a group with no pending commit that this device still belongs to takes a new commit or proposal.
  CoreResult<void> operational(const Loaded& group) const;
  /// Makes a commit of `options` and of the queued proposals this device commits (choose_queued_proposals;
  /// one line tells how many others it leaves out) and stages the next state beside the current one.
  CoreResult<mls::CreatedCommit> stage_commit(const MlsBytes& group_id, Loaded& group,
                                              const mls::CommitOptions& options);
  /// Loads the group and stages a commit of `options`; gives the commit message.
  CoreResult<MlsBytes> commit_message(const MlsBytes& group_id, const mls::CommitOptions& options);
  /// Writes what messages changed in the kept group (DeviceMlsEngine::persist) and marks it saved.
  CoreResult<void> persist_messages(const MlsBytes& group_id, Loaded& group);
  /// Makes `next` the group's current state, in the store and in memory, with no commit pending.
  CoreResult<void> apply_next(const MlsBytes& group_id, Loaded& group, mls::Group next);
  /// The Crypto error of a library failure, with the storage's own text behind a storage failure.
  CoreError library_error(mls::Error e) const;

  MlsProviderHandle provider_;
  mls::SigningKey device_key_;
  MlsBytes credential_identity_;
  MlsBytes credential_key_;
  mls::SigningKey cross_signing_key_;
  std::map<MlsBytes, Loaded> groups_;
  /// Groups written in a write batch that was undone since: dropped from groups_ at the next load().
  /// Shared with the batches' undo callbacks, which may outlive the engine.
  std::shared_ptr<Locked<std::vector<MlsBytes>>> undone_ = std::make_shared<Locked<std::vector<MlsBytes>>>();
  /// The signature checks of the messages check_ahead was given, which decrypt takes.
  SignatureChecker checker_;
  /// The messages (group id, bytes) whose checks the checker holds, in the order they were given.
  std::vector<std::pair<MlsBytes, MlsBytes>> ahead_;
};

}  // namespace velnor::native
