/*
 * Scripts the answers of an MLS engine without parsing a message or signing anything. Each
 * operation first notes its name through record(), then returns the error configured for it or
 * answers from the public fields a test fills in. Epochs and member lists are separate maps keyed
 * by the group id's text: merging a pending commit raises the epoch, while processing a received
 * commit swaps the member list. An identity's place in its list is its leaf index.
 */
#include "testing/core/recording_mls_engine.h"

#include "core/trust/trust_doc.h"

namespace velnor::testing {
namespace {

std::string text_of(const MlsBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// The name is noted before the lookup, so a call that fails is in calls too. The result is null
// for an operation with no entry; an entry is not used up, so the operation fails on each call
// while it stands.
const CoreError* RecordingMlsEngine::record(const char* op) {
  calls.emplace_back(op);
  auto it = failures.find(op);
  return it == failures.end() ? nullptr : &it->second;
}

// Needs an enclosing function that returns a CoreResult, since it returns the error from there.
// Standing first in a method, it makes a failing operation leave the other fields as they were.
#define VELNOR_FAIL_IF_SCRIPTED(op) \
  if (const CoreError* err = record(op)) return unexpected(*err)

std::string RecordingMlsEngine::identity_fingerprint() {
  // There is no CoreResult to carry an error, so an entry in failures has no effect here, nor in
  // the other operations that drop what record() gives.
  record("identity_fingerprint");
  return fingerprint;
}
void RecordingMlsEngine::set_credential_identity(const MlsBytes& identity) {
  record("set_credential_identity");
  credential_identity = identity;
}
CoreResult<std::optional<std::uint32_t>> RecordingMlsEngine::find_member(const MlsBytes& group_id,
                                                                        const MlsBytes& identity) {
  VELNOR_FAIL_IF_SCRIPTED("find_member");
  // An unknown group gets an empty list here, so the answer is an empty optional and not an error.
  // With duplicates the lowest leaf wins: in {a, b, b}, looking for b gives 1.
  const auto& ids = identities[text_of(group_id)];
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == text_of(identity)) return std::optional<std::uint32_t>(static_cast<std::uint32_t>(i));
  }
  return std::optional<std::uint32_t>{};
}
CoreResult<std::vector<MemberFingerprint>> RecordingMlsEngine::member_fingerprints(const MlsBytes& group_id) {
  VELNOR_FAIL_IF_SCRIPTED("member_fingerprints");
  std::vector<MemberFingerprint> out;
  const std::string group = text_of(group_id);
  const auto& ids = identities[group];
  // device_id is called only if it is set and no credential identity is. An empty result means
  // that no leaf is marked as own.
  const std::string own_identity =
      !credential_identity.empty() ? text_of(credential_identity) : device_id ? device_id() : std::string();
  bool own_found = false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto leaf = static_cast<std::uint32_t>(i);
    auto at = keys_at.find({group, leaf});
    const bool keyed = at != keys_at.end() || leaf_keys.contains(ids[i]);
    MlsBytes key = at != keys_at.end() ? at->second : leaf_key_of(ids[i]);
    // At most one leaf is own. With identities {a, b, a}, own identity a and a keys_at entry for
    // leaf 0, leaf 0 is passed over and leaf 2 is marked.
    const bool own = !own_found && !own_identity.empty() && ids[i] == own_identity && at == keys_at.end();
    own_found = own_found || own;
    // Braces evaluate left to right, so the fingerprint is computed before key is moved out. A
    // leaf with no configured key shows the shared fingerprint, though its key is the identity's
    // bytes.
    out.push_back({ids[i], keyed ? fmt_identity_fingerprint(key) : fingerprint, std::move(key), leaf, own});
  }
  return out;
}
CoreResult<std::vector<std::string>> RecordingMlsEngine::member_identities(const MlsBytes& group_id) {
  VELNOR_FAIL_IF_SCRIPTED("member_identities");
  return identities[text_of(group_id)];
}
MlsBytes RecordingMlsEngine::leaf_key_of(const std::string& identity) const {
  auto it = leaf_keys.find(identity);
  return it != leaf_keys.end() ? it->second : MlsBytes(identity.begin(), identity.end());
}
bool RecordingMlsEngine::verify_attestation(const proto::DeviceAttestation&, const MlsBytes& leaf_key) {
  record("verify_attestation");
  verified_leaf_keys.push_back(leaf_key);
  return attestations_valid;
}
CoreResult<NewKeyPackage> RecordingMlsEngine::new_key_package() {
  VELNOR_FAIL_IF_SCRIPTED("new_key_package");
  return NewKeyPackage{{0x4B, 0x50}, {0x52}};
}
CoreResult<void> RecordingMlsEngine::create_group(const MlsBytes& group_id) {
  VELNOR_FAIL_IF_SCRIPTED("create_group");
  // emplace keeps an existing entry, so creating a group again does not set its epoch back to 0.
  epochs.emplace(text_of(group_id), 0);
  return {};
}
void RecordingMlsEngine::forget_group(const MlsBytes& group_id) {
  record("forget_group");
  // The group's epoch and member list stay as they are.
  forgotten.push_back(text_of(group_id));
}
CoreResult<std::uint64_t> RecordingMlsEngine::epoch(const MlsBytes& group_id) {
  VELNOR_FAIL_IF_SCRIPTED("epoch");
  auto it = epochs.find(text_of(group_id));
  if (it == epochs.end()) return unexpected(CoreError::not_found());
  return it->second;
}
CoreResult<AddMemberCommit> RecordingMlsEngine::add_member(const MlsBytes&, const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("add_member");
  return AddMemberCommit{{0x43}, {0x57}};
}
CoreResult<MlsBytes> RecordingMlsEngine::remove_member(const MlsBytes&, std::uint32_t) {
  VELNOR_FAIL_IF_SCRIPTED("remove_member");
  return MlsBytes{0x43};
}
CoreResult<MlsBytes> RecordingMlsEngine::self_update(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("self_update");
  return MlsBytes{0x43};
}
CoreResult<MlsBytes> RecordingMlsEngine::leave_group(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("leave_group");
  return MlsBytes{0x50};
}
CoreResult<void> RecordingMlsEngine::merge_pending_commit(const MlsBytes& group_id) {
  VELNOR_FAIL_IF_SCRIPTED("merge_pending_commit");
  // A group without an entry counts from 0, so its first merge gives epoch 1.
  ++epochs[text_of(group_id)];
  return {};
}
CoreResult<void> RecordingMlsEngine::clear_pending_commit(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("clear_pending_commit");
  return {};
}
CoreResult<JoinedGroup> RecordingMlsEngine::join_from_welcome(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("join_from_welcome");
  return JoinedGroup{joined_group, joined_signer};
}
CoreResult<void> RecordingMlsEngine::process_commit(const MlsBytes& group_id, const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("process_commit");
  auto next = committed_identities.find(text_of(group_id));
  // The configured list replaces the old one whole; a group without one keeps its members. The
  // epoch does not move.
  if (next != committed_identities.end()) identities[next->first] = next->second;
  return {};
}
CoreResult<StoredProposal> RecordingMlsEngine::store_proposal(const MlsBytes&, const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("store_proposal");
  return stored_proposal;
}
CoreResult<MlsBytes> RecordingMlsEngine::commit_proposals(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("commit_proposals");
  return MlsBytes{0x43};
}
CoreResult<MlsBytes> RecordingMlsEngine::encrypt(const MlsBytes& group_id, const MlsBytes& plaintext) {
  VELNOR_FAIL_IF_SCRIPTED("encrypt");
  plaintexts.emplace_back(std::string(group_id.begin(), group_id.end()), plaintext);
  return encrypted;
}
CoreResult<DecryptedMessage> RecordingMlsEngine::decrypt(const MlsBytes&, const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("decrypt");
  // A set decrypted_sender_key wins; otherwise the key follows from the sender's identity, and an
  // empty sender gets an empty key.
  return DecryptedMessage{decrypted, decrypted_sender,
                          decrypted_sender_key.value_or(decrypted_sender.empty() ? MlsBytes{}
                                                                                 : leaf_key_of(decrypted_sender))};
}
CoreResult<proto::DeviceAttestation> RecordingMlsEngine::sign_attestation(const MlsBytes& user_id,
                                                                         const MlsBytes& device_id) {
  VELNOR_FAIL_IF_SCRIPTED("sign_attestation");
  // Only these three fields are filled in; the verify operations answer with attestations_valid
  // whatever they are given.
  proto::DeviceAttestation att;
  att.identity_key = cross_signing_key;
  att.user_id = text_of(user_id);
  att.device_id = text_of(device_id);
  return att;
}
bool RecordingMlsEngine::verify_key_package_attestation(const MlsBytes&, const MlsBytes&,
                                                        const proto::DeviceAttestation&) {
  record("verify_key_package_attestation");
  return attestations_valid;
}
MlsBytes RecordingMlsEngine::cross_signing_public_key() {
  record("cross_signing_public_key");
  return cross_signing_key;
}
CoreResult<crypto::SecretBytes> RecordingMlsEngine::identity_secret() {
  VELNOR_FAIL_IF_SCRIPTED("identity_secret");
  return crypto::SecretBytes(secret.begin(), secret.end());
}
CoreResult<void> RecordingMlsEngine::load_identity_backup(std::span<const std::uint8_t> s) {
  VELNOR_FAIL_IF_SCRIPTED("load_identity_backup");
  secret.assign(s.begin(), s.end());
  return {};
}
CoreResult<MlsBytes> RecordingMlsEngine::sign_with_identity(const MlsBytes&) {
  VELNOR_FAIL_IF_SCRIPTED("sign_with_identity");
  return MlsBytes(64, 0x5A);
}

#undef VELNOR_FAIL_IF_SCRIPTED

}  // namespace velnor::testing
