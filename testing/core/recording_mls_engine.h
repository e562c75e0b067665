#pragma once
// RecordingMlsEngine: an MlsEngine for tests that records each call (its operation name) and answers
// with configurable values. An operation named in `failures` fails with that error instead.
//
// This device's own leaf, as member_fingerprints marks it, is the first whose identity is this device's
// (`credential_identity`, else what `device_id` gives) and whose key `keys_at` does not replace: a leaf
// given another key there is one naming this device that is not its own.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/mls_engine.h"
#include "core/store.h"

namespace velnor::testing {

class RecordingMlsEngine final : public MlsEngine {
 public:
  std::vector<std::string> calls;
  std::map<std::string, CoreError> failures;
  std::string fingerprint = "0123456789abcdef";
  MlsBytes credential_identity;
  std::function<std::string()> device_id;  // this device's id while no credential identity is set
  std::map<std::string, std::uint64_t> epochs;                      // by group id text
  std::map<std::string, std::vector<std::string>> identities;       // by group id text
  std::map<std::string, std::vector<std::string>> committed_identities;  // the members process_commit leaves
  MlsBytes encrypted = {0x01};                                      // what encrypt gives
  std::vector<std::pair<std::string, MlsBytes>> plaintexts;         // what encrypt was given: group id text, bytes
  MlsBytes decrypted;                                               // what decrypt gives
  std::string decrypted_sender;                                     // its authenticated sender
  std::optional<MlsBytes> decrypted_sender_key;                     // that leaf's key; none: leaf_keys' one
  std::string joined_group = "dm:joined";
  std::string joined_signer;                                        // the Welcome's GroupInfo signer
  StoredProposal stored_proposal;                                   // what store_proposal gives
  std::map<std::string, MlsBytes> leaf_keys;   // member leaf signature keys by identity; none: the identity's bytes
  std::map<std::pair<std::string, std::uint32_t>, MlsBytes> keys_at;  // by group id text and leaf: over leaf_keys
  std::vector<MlsBytes> verified_leaf_keys;    // the leaf keys verify_attestation was given, in order
  std::vector<std::string> forgotten;          // the group ids forget_group was given
  MlsBytes cross_signing_key = {0xAA, 0xBB};
  MlsBytes secret = {'{', '}'};
  bool attestations_valid = true;
  /// How many messages each check_ahead call was given, in order (those calls are not in `calls`).
  std::vector<std::size_t> checked_ahead;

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
  void check_ahead(std::span<const AheadMessage> messages) override { checked_ahead.push_back(messages.size()); }

 private:
  /// The leaf signature key of member `identity`.
  MlsBytes leaf_key_of(const std::string& identity) const;
  /// Records `op`; gives the configured failure of `op`, if any.
  const CoreError* record(const char* op);
};

/// The owner row an attestation of `device` for `user` writes when it is about the leaf key this engine
/// gives that device unless told otherwise (the bytes of its identity).
inline DeviceOwnerRow attested_row(const std::string& device, const std::string& user, const std::string& fp,
                                   bool revoked = false) {
  return DeviceOwnerRow{device, user, fp, true, revoked, MlsBytes(device.begin(), device.end())};
}

}  // namespace velnor::testing
