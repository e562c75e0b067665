#pragma once
// MlsEngine: the core's only way to MLS group state (RFC 9420, suite 0x0001) and to this device's signing
// keys. Declared here, implemented over the MLS library and the profile database in native/.
//
// Everything crosses as bytes and texts: group ids are conversation ids as UTF-8 bytes, every MLS message
// given out or taken in is a serialised MLSMessage, key packages are bare serialised KeyPackages. The
// engine never talks to the server; operations that change a group hand back the messages to send.
//
// Every commit this device makes (add_member, remove_member, self_update, commit_proposals) covers, of
// the proposals queued in the group, only this device's own and a member's removal of its own leaf: a
// commit goes out under this device's rights, and no other member's proposal borrows them. The others stay
// uncommitted and lapse with the epoch.
//
// Threading: reached only through the engine lock of CoreState, on the core actor thread. Each operation
// is one synchronous call; none waits.
//
// Failures: a group id the key store does not hold gives CoreError::NotFound from every operation that
// loads a group; every other failure is CoreError::Crypto with the failure's own text, except that
// decrypt gives CoreError::CannotDecrypt for every failure after the group was loaded. The operations
// giving a plain value below cannot fail; the two verifications answer false for every failure.
//
// The virtual functions are in the engine's fixed operation order; keep it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/core_error.h"
#include "crypto/secret.h"
#include "proto/messages.h"

namespace velnor {

using MlsBytes = std::vector<std::uint8_t>;

/// A key package as given out, with its RFC 9420 reference (empty when it could not be computed).
struct NewKeyPackage {
  MlsBytes key_package;
  MlsBytes reference;
};

/// A commit adding a member, and the Welcome for the new member.
struct AddMemberCommit {
  MlsBytes commit;
  MlsBytes welcome;
};

/// One group member as listed: its credential identity (invalid UTF-8 replaced by U+FFFD), the
/// fingerprint of its leaf signature key, that key's bytes, the member's leaf index, and whether it is this
/// device's own leaf (the engine's leaf in the group, under this device's key). A credential names a
/// device only by the word of whoever made the leaf: two leaves may name the same one, this device's
/// included, and only the leaf key tells them apart.
struct MemberFingerprint {
  std::string identity;
  std::string fingerprint;
  MlsBytes signature_key;
  std::uint32_t leaf = 0;
  bool own = false;
  friend bool operator==(const MemberFingerprint&, const MemberFingerprint&) = default;
};

/// An application message read from a group, with the credential identity and the signature key of the
/// member leaf that MLS authenticated as its sender (both empty when that leaf is no longer known to the
/// group). The key tells which device it is: the identity is only what the leaf's maker wrote.
struct DecryptedMessage {
  MlsBytes plaintext;
  std::string sender;
  MlsBytes sender_key;
  friend bool operator==(const DecryptedMessage&, const DecryptedMessage&) = default;
};

/// A group joined from a Welcome: its id, and the credential identity of the member that signed the
/// Welcome's GroupInfo (the member that added this device).
struct JoinedGroup {
  std::string group_id;
  std::string signer;
  friend bool operator==(const JoinedGroup&, const JoinedGroup&) = default;
};

/// An application message that decrypt is to be given soon, and its group's id; both borrowed.
struct AheadMessage {
  std::span<const std::uint8_t> group_id;
  std::span<const std::uint8_t> message;
};

/// A queued incoming proposal: the credential identity and the leaf of the member that sent it (empty
/// and none for a sender that is not a member) and, for a Remove, the identity and the leaf of the member
/// it removes. A removal of the sender itself is one whose two leaves are the same.
struct StoredProposal {
  std::string sender;
  std::optional<std::string> removed;
  std::optional<std::uint32_t> sender_leaf;
  std::optional<std::uint32_t> removed_leaf;
  friend bool operator==(const StoredProposal&, const StoredProposal&) = default;
};

class MlsEngine {
 public:
  virtual ~MlsEngine() = default;

  /// 0: fingerprint of the account's cross-signing public key.
  virtual std::string identity_fingerprint() = 0;
  /// 1: later key packages and groups carry `identity` (the device id) as their credential identity.
  virtual void set_credential_identity(const MlsBytes& identity) = 0;
  /// 2: the lowest leaf whose credential identity equals `identity` exactly; none when no member does.
  virtual CoreResult<std::optional<std::uint32_t>> find_member(const MlsBytes& group_id,
                                                              const MlsBytes& identity) = 0;
  /// 3: one entry per member, in leaf order, with its leaf signature key; this device's own leaf is marked.
  virtual CoreResult<std::vector<MemberFingerprint>> member_fingerprints(const MlsBytes& group_id) = 0;
  /// 4: the member identities, in leaf order.
  virtual CoreResult<std::vector<std::string>> member_identities(const MlsBytes& group_id) = 0;
  /// 5: the attestation is about `leaf_key` and its signature is valid.
  virtual bool verify_attestation(const proto::DeviceAttestation& attestation, const MlsBytes& leaf_key) = 0;
  /// 6: a new key package of this device; its private parts stay in the key store.
  virtual CoreResult<NewKeyPackage> new_key_package() = 0;
  /// 7: a group of this device alone at epoch 0; fails when the id exists.
  virtual CoreResult<void> create_group(const MlsBytes& group_id) = 0;
  /// 8: deletes every stored record of the group (its state with any staged commit, its proposal queue,
  /// its epoch key pairs and secrets) and drops it from memory. Never fails: a delete that fails writes
  /// one diagnostic line and leaves the group unloaded.
  virtual void forget_group(const MlsBytes& group_id) = 0;
  /// 9: the group's current epoch.
  virtual CoreResult<std::uint64_t> epoch(const MlsBytes& group_id) = 0;
  /// 10: validates the key package and makes a pending commit adding it.
  virtual CoreResult<AddMemberCommit> add_member(const MlsBytes& group_id, const MlsBytes& key_package) = 0;
  /// 11: a pending commit removing `leaf`.
  virtual CoreResult<MlsBytes> remove_member(const MlsBytes& group_id, std::uint32_t leaf) = 0;
  /// 12: a pending commit refreshing this device's own leaf.
  virtual CoreResult<MlsBytes> self_update(const MlsBytes& group_id) = 0;
  /// 13: a Remove proposal of this device's own leaf, queued in the group and given as a message.
  virtual CoreResult<MlsBytes> leave_group(const MlsBytes& group_id) = 0;
  /// 14: merges the pending commit (next epoch); nothing pending is success.
  virtual CoreResult<void> merge_pending_commit(const MlsBytes& group_id) = 0;
  /// 15: drops the pending commit (same epoch); nothing pending is success.
  virtual CoreResult<void> clear_pending_commit(const MlsBytes& group_id) = 0;
  /// 16: joins from a Welcome alone; gives the group id as text and the GroupInfo signer's identity.
  /// "expected a Welcome" for other messages. A group held already refuses it while this device is one of
  /// its members; once a commit removed this device, the group joined replaces it (added again).
  virtual CoreResult<JoinedGroup> join_from_welcome(const MlsBytes& welcome) = 0;
  /// 17: processes an incoming message; a commit is merged at once, other content is dropped.
  virtual CoreResult<void> process_commit(const MlsBytes& group_id, const MlsBytes& message) = 0;
  /// 18: queues an incoming proposal and gives who sent it and whom it removes; "expected a Proposal" for
  /// other content.
  virtual CoreResult<StoredProposal> store_proposal(const MlsBytes& group_id, const MlsBytes& message) = 0;
  /// 19: a pending commit of the queued proposals it commits (above); with none, one refreshing this
  /// device's own leaf.
  virtual CoreResult<MlsBytes> commit_proposals(const MlsBytes& group_id) = 0;
  /// 20: an application message (PrivateMessage) of `plaintext` for the current epoch.
  virtual CoreResult<MlsBytes> encrypt(const MlsBytes& group_id, const MlsBytes& plaintext) = 0;
  /// 21: the content of an incoming application message and its authenticated sender.
  virtual CoreResult<DecryptedMessage> decrypt(const MlsBytes& group_id, const MlsBytes& message) = 0;
  /// 22: attests, with the cross-signing key, that this device's leaf key belongs to that user's device.
  virtual CoreResult<proto::DeviceAttestation> sign_attestation(const MlsBytes& user_id,
                                                                const MlsBytes& device_id) = 0;
  /// 23: the key package is valid and the attestation names that device and its leaf key, validly signed.
  virtual bool verify_key_package_attestation(const MlsBytes& device_id, const MlsBytes& key_package,
                                              const proto::DeviceAttestation& attestation) = 0;
  /// 24: copy of the cross-signing public key.
  virtual MlsBytes cross_signing_public_key() = 0;
  /// 25: the account identity secret (the cross-signing key pair's JSON record), in wiped memory. Secret:
  /// never log it.
  virtual CoreResult<crypto::SecretBytes> identity_secret() = 0;
  /// 26: makes the key pair in `secret` the cross-signing key; a failure changes nothing.
  virtual CoreResult<void> load_identity_backup(std::span<const std::uint8_t> secret) = 0;
  /// 27: Ed25519 signature of `message` with the cross-signing key.
  virtual CoreResult<MlsBytes> sign_with_identity(const MlsBytes& message) = 0;
  /// 28: the application messages that the next calls to decrypt are to be given, with their groups, in
  /// that order: the engine may check their signatures ahead, on threads of its own, for those calls to
  /// take. Changes nothing any call answers; a message given differently, or not at all, is checked when it
  /// is decrypted, as it always is. Never fails.
  virtual void check_ahead(std::span<const AheadMessage> messages) { (void)messages; }
};

}  // namespace velnor
