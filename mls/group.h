#pragma once
// The state of one member in one group (RFC 9420 §8, §12): its view of the ratchet tree and the group
// context, its private keys, the transcript hashes, the secrets of the current epoch and of the epoch before
// it, and the proposals received in this epoch.
//
// Operations that move the group to a new epoch never change the Group they are called on: they return the
// next Group as a value, so that a commit of one's own can be staged, sent, and then merged (by replacing
// the state with it) or dropped. Receiving application messages and proposals changes the current state
// (secret tree generations, proposal queue), and only when the message was read and authenticated: a
// receive that fails leaves the state exactly as it was.
//
// Forward secrecy (§9.2): of an epoch's key schedule the group keeps only what it still needs (EpochKeys);
// the joiner, welcome, epoch and encryption secrets and the confirmation key are wiped once what derives from
// them exists, and never stored. A message key is deleted once used. The past epoch keeps only what reading
// its late application messages needs; a group this member was removed from keeps no secrets.
//
// Not thread-safe: one Group is used by one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/framing.h"
#include "mls/key_package.h"
#include "mls/key_schedule.h"
#include "mls/messages.h"
#include "mls/ratchet_tree.h"
#include "mls/secret_tree.h"
#include "mls/storage.h"
#include "mls/treekem.h"

namespace mls {

/// How a member handles its group; stored with the group.
struct GroupConfig {
  /// Frame handshake messages as PrivateMessage (true) or PublicMessage (false).
  bool encrypt_handshake = true;
  /// Accept incoming PublicMessages at all.
  bool accept_public_messages = true;
  /// Zero bytes appended to every PrivateMessage's content.
  std::uint32_t padding = 0;
  RatchetConfig ratchet;
  bool operator==(const GroupConfig&) const = default;
};

/// What a member keeps of its current epoch's key schedule for the whole epoch.
struct EpochKeys {
  SecretBytes sender_data_secret;
  SecretBytes exporter_secret;
  SecretBytes external_secret;
  SecretBytes membership_key;
  SecretBytes epoch_authenticator;
  SecretBytes init_secret;  // the next epoch's init secret
  bool operator==(const EpochKeys&) const = default;
};

/// Members' signature keys by leaf index, in one buffer (a blank leaf's is empty): a large group's keys are
/// kept with each epoch, so they take two allocations rather than one per member.
class LeafSignatureKeys {
 public:
  LeafSignatureKeys() = default;
  explicit LeafSignatureKeys(const std::vector<Bytes>& keys);
  void reserve(std::size_t leaves, std::size_t bytes);
  void append(BytesView key);
  std::size_t size() const { return ends_.size(); }
  BytesView operator[](std::size_t leaf) const;
  std::vector<Bytes> to_vector() const;

 private:
  Bytes bytes_;
  std::vector<std::size_t> ends_;  // where each leaf's key ends in bytes_
};

/// Members' signature keys made ready for verifying, by leaf index, each made at its first use and kept: a
/// sender's key is made ready once, not for every message it signs. An entry serves only the key it was
/// made from, so a leaf whose key changed (an update, a new member in its place) gets a new one.
class LeafVerifiers {
 public:
  /// The verifier of `key` for `leaf`: the one kept, when it was made from `key`; else a new one, kept.
  const VerifyingKey& get(LeafIndex leaf, BytesView key);

 private:
  std::vector<VerifyingKey> by_leaf_;
};

/// The past epoch a member keeps, to read late application messages: their keys (the application ratchets
/// alone), the sender data secret, and what verifies their signatures.
struct PastEpoch {
  std::uint64_t epoch = 0;
  GroupContext context;
  // By leaf index, empty where the leaf was blank; never changed once made, so copies of a group share it.
  std::shared_ptr<const LeafSignatureKeys> signature_keys;
  SecretTree secret_tree;
  SecretBytes sender_data_secret;
};

struct QueuedProposal {
  ProposalRef ref;
  Proposal proposal;
  Sender sender;
};

/// A message read from the group, with the leaf that sent it.
struct ReceivedApplicationMessage {
  LeafIndex sender = 0;
  std::uint64_t epoch = 0;
  Bytes data;
};

struct CommitOptions {
  /// Proposals committed by value, after the queued ones (which go by reference).
  std::vector<Proposal> proposals;
  /// The queued proposals the commit covers, by reference, in the queue's order: every queued proposal
  /// when not given. Those left out stay queued in this epoch, uncommitted (RFC 9420 §12.4 lets a committer
  /// leave out a proposal it holds invalid). A reference that is not queued fails with kUnknownProposal.
  std::optional<std::vector<ProposalRef>> queued;
  /// Include an UpdatePath even when the proposals do not require one.
  bool force_path = false;
  /// Put the ratchet_tree extension into the Welcome's GroupInfo.
  bool ratchet_tree_in_welcome = true;
};

class Group;

/// A commit of one's own: the message to send, the Welcome for new members, and the state after it.
struct CreatedCommit {
  Bytes commit_message;            // MLSMessage
  std::optional<Bytes> welcome;    // MLSMessage, when members were added
  std::shared_ptr<Group> next;     // the group once the commit is accepted
};

class Group {
 public:
  Group() = default;

  /// A new group of one member at epoch 0.
  static Result<Group> create(Bytes group_id, const SigningKey& signer, const KeyPackageBundle& own,
                              GroupConfig config = {}, std::vector<Extension> extensions = {});

  /// Joins from a Welcome with the key package it names. `tree` is used when the GroupInfo has no
  /// ratchet_tree extension.
  static Result<Group> join(const Welcome& welcome, const KeyPackageBundle& key_package, const SigningKey& signer,
                            const PskStore& psks, const std::optional<RatchetTreeNodes>& tree = std::nullopt,
                            GroupConfig config = {});

  /// Decodes a received MLSMessage, refusing from its wire format alone what this group never accepts
  /// (kPublicMessageRefused when the configuration refuses PublicMessages, kWrongWireFormat for a Welcome,
  /// GroupInfo or KeyPackage) before its content is decoded.
  Result<MlsMessage> decode_message(BytesView message) const;

  /// Protects application data for the current epoch.
  Result<Bytes> protect(BytesView data, BytesView authenticated_data = {});
  /// Reads an application message of the current or the kept past epoch. Its signature check is taken from
  /// `ahead` when the same check was run there.
  Result<ReceivedApplicationMessage> unprotect(const MlsMessage& message, ChecksAhead* ahead = nullptr);
  /// The signature checks that reading `messages` (application messages, in the order they are to be
  /// read) will make, one for each message as far as it can be told now, each opened as if those before
  /// it had been read, on copies of the keys: to run elsewhere ahead of the reads (ChecksAhead). None for a
  /// message that would not open or has no sender. Changes nothing of the group's state.
  std::vector<std::optional<SignatureCheck>> application_checks_ahead(std::span<const MlsMessage* const> messages);

  /// Makes and queues a proposal of one's own; returns the MLSMessage to send.
  Result<Bytes> propose(Proposal proposal);
  /// A Remove proposal for this member's own leaf, queued and returned as an MLSMessage.
  Result<Bytes> propose_self_remove();
  /// Verifies and queues a received proposal.
  Result<ProposalRef> handle_proposal(const MlsMessage& message);
  /// Verifies a received commit and gives the group at the next epoch. The key packages of its Add
  /// proposals must be valid at now_seconds (seconds since the Unix epoch).
  Result<Group> handle_commit(const MlsMessage& message, const PskStore& psks, std::uint64_t now_seconds) const;
  /// Makes a commit of the queued proposals and the given ones, the key packages of Adds checked at
  /// now_seconds; this state does not change except for the handshake ratchet generation it used.
  Result<CreatedCommit> commit(const CommitOptions& options, const PskStore& psks, std::uint64_t now_seconds);

  const GroupContext& context() const { return context_; }
  std::uint64_t epoch() const { return context_.epoch; }
  const Bytes& group_id() const { return context_.group_id; }
  LeafIndex own_leaf() const { return own_leaf_; }
  const RatchetTree& tree() const { return tree_; }
  /// The epoch authenticator (§8.7): equal at two members exactly when they agree on the epoch.
  const SecretBytes& epoch_authenticator() const { return secrets_.epoch_authenticator; }
  const Bytes& interim_transcript_hash() const { return interim_transcript_hash_; }
  const std::vector<QueuedProposal>& queued_proposals() const { return proposals_; }
  bool active() const { return active_; }
  const GroupConfig& config() const { return config_; }
  Result<SecretBytes> export_secret(BytesView label, BytesView context, std::size_t length) const;
  /// The signature key `leaf` had in the kept past epoch; empty when no past epoch is kept or the leaf was
  /// blank in it.
  BytesView past_signature_key(LeafIndex leaf) const;

  // Storing. A group is stored in parts that change at different rates (see storage.h): the tree, the
  // context and the epoch's keys change with a commit, the layout of the secret trees when a sender's
  // ratchets are first derived, one sender ratchet with each message. The group notes which parts changed
  // since it was loaded or last marked saved. The saves only write; they never clear what the group notes,
  // so a save inside a transaction that is rolled back loses nothing: call mark_saved once the storage
  // holds what was written.

  /// Writes every part of this member's state to storage, under the group id, and erases the sender
  /// ratchets a state stored there before lists that this one no longer has.
  Result<void> save(Storage& storage) const;
  /// Writes what a new epoch (a commit applied, this member's removal) changed, over the stored state this
  /// group came from (the group handle_commit or commit was called on, as stored): the commit's records,
  /// the ratchets that moved or are new, and erases the ratchets this state no longer has. The join
  /// configuration, the own leaf index and the signature key stay as stored.
  Result<void> save_new_epoch(Storage& storage) const;
  /// Writes only what protecting and reading messages and queuing proposals changed since mark_saved (the
  /// ratchets that moved, the secret trees' layout when a sender's ratchets were first derived, the proposal
  /// queue when it changed), over a stored state of this group's epoch.
  Result<void> save_message_state(Storage& storage) const;
  /// The storage holds this state now: nothing is unsaved.
  void mark_saved();
  /// Reads a group written by save; kNotFound when storage holds none under that id.
  static Result<Group> load(const Storage& storage, BytesView group_id);

  /// When this group is the epoch after `previous` (a commit of previous's epoch that was staged, then
  /// loaded), its past epoch takes previous's secret tree as it is now, so that what was read in that epoch
  /// since the commit was made stays read. Otherwise nothing changes.
  void adopt_past_epoch(const Group& previous);
  /// Forgets the keys of the kept past epoch (its secret tree), keeping what identifies it: a state made
  /// by commit() and stored this way holds no key of the epoch the commit leaves, which that epoch goes on
  /// using and deleting until the commit is merged; adopt_past_epoch gives them back then.
  void forget_past_epoch_keys();

 private:
  friend struct StateCodec;
  /// Frames signed handshake content as its wire format says, with the current epoch's keys.
  Result<Bytes> frame_handshake(const AuthenticatedContent& content);
  /// Resumption PSKs of this group's recent epochs, for PreSharedKey proposals.
  ResumptionPskLookup resumption_lookup() const;
  struct OpenedHandshake {
    AuthenticatedContent content;
    std::optional<SecretTree::Received> consumed;  // for a PrivateMessage
  };
  /// Reads a handshake message of the current epoch without changing the state.
  Result<OpenedHandshake> open_current(const MlsMessage& message) const;
  /// Whether an application message is of the current epoch (true) or of the kept past one (false); the
  /// refusal of one this group does not read.
  Result<bool> application_epoch(const MlsMessage& message) const;
  /// The signature key `sender` had in the current epoch or the kept past one; none for a blank leaf.
  std::optional<BytesView> sender_signature_key(LeafIndex sender, bool current) const;
  /// Enters the epoch whose key schedule is given: builds its secret tree, keeps what the epoch needs and
  /// wipes the rest.
  void start_epoch(EpochSecrets secrets);
  /// What a removed member keeps: its position and public view, no secret.
  void become_inactive();
  /// What this epoch leaves behind when the next one starts.
  PastEpoch past_epoch() const;
  /// The state a commit builds the next epoch from: a copy of this one without what the next epoch
  /// replaces (this epoch's secrets and secret tree, the epoch before it, the proposal queue), so that a
  /// large group's secret trees are not copied only to be dropped.
  Group successor() const;

  // A member added here is copied by successor() unless the next epoch replaces it.
  GroupConfig config_;
  GroupContext context_;
  RatchetTree tree_;
  LeafIndex own_leaf_ = 0;
  SigningKey signer_;
  TreePrivateKeys keys_;
  Bytes interim_transcript_hash_;
  EpochKeys secrets_;
  SecretTree secret_tree_;
  std::optional<PastEpoch> past_;
  std::vector<QueuedProposal> proposals_;
  std::map<std::uint64_t, SecretBytes> resumption_psks_;
  LeafNode own_leaf_template_;
  bool active_ = true;
  bool queue_unsaved_ = true;  // the proposal queue changed since mark_saved
  // Not part of the state, nor copied by successor() (a large group's would cost an allocation per member
  // at every commit): the keys that checking application messages' signatures made ready in this epoch.
  LeafVerifiers verifiers_;
};

/// What a Welcome gives the holder of one of its key packages, before the tree is looked at: the
/// GroupSecrets, the GroupInfo (whose confirmation tag has been checked, its signature not yet), and the
/// epoch's secrets.
struct OpenedWelcome {
  GroupSecrets group_secrets;
  GroupInfo group_info;
  SecretBytes psk_secret;
  EpochSecrets epoch_secrets;
};
Result<OpenedWelcome> open_welcome(const Welcome& welcome, BytesView key_package_ref, BytesView init_private_key,
                                   const PskStore& psks);

/// The GroupInfo of a group's current epoch, signed by its member (for Welcomes).
Result<GroupInfo> sign_group_info(const GroupContext& context, std::vector<Extension> extensions,
                                  Bytes confirmation_tag, LeafIndex signer_leaf, const SigningKey& signer);
bool verify_group_info(const GroupInfo& info, BytesView signer_public_key);

}  // namespace mls
