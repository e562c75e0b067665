/*
 * Moves one member's view of an MLS group from epoch to epoch and protects the messages sent
 * within each. A group begins in create or join; proposals then gather in a queue until commit or
 * handle_commit builds the next epoch as a separate Group from successor, so a failed commit
 * leaves the current tree, context and queue untouched. Both commit paths change the tree through
 * apply_proposals and install secrets through start_epoch, which needs the new tree and context in
 * place first. The finished epoch's context and application keys go into past_, so late messages
 * can still be read.
 */
#include "mls/group.h"

#include <algorithm>
#include <set>

#include "mls/codec.h"
#include "mls/labeled.h"
#include "mls/transcript.h"

namespace mls {

namespace tm = tree_math;

namespace {

/// Resumption PSKs of this many past epochs stay available to PreSharedKey proposals.
constexpr std::size_t kResumptionPskHistory = 32;

// The sealing in commit and the opening in open_welcome must use the same label, or no newcomer
// can read its group secrets.
constexpr std::string_view kWelcomeLabel = "Welcome";
constexpr std::string_view kGroupInfoLabel = "GroupInfoTBS";

// Used as the commit secret when a commit has no path, and for both the commit and PSK secrets of
// epoch 0.
SecretBytes zero_secret() { return SecretBytes(kHashLength, 0); }

// struct { GroupContext group_context; Extension extensions<V>; MAC confirmation_tag; uint32 signer; } GroupInfoTBS;
Bytes group_info_tbs(const GroupInfo& gi) {
  // Signer and verifier must build identical bytes, so the field order is fixed by the struct
  // above. The signature is left out because it covers these bytes.
  Writer w;
  tls_write(w, gi.group_context);
  tls_write(w, gi.extensions);
  w.opaque(gi.confirmation_tag);
  w.u32(gi.signer);
  return std::move(w).take();
}

// A proposal with the member it counts as coming from: the committer if the commit carries it
// inline, the original sender if the commit names it by reference.
struct ResolvedProposal {
  Proposal proposal;
  Sender sender;
};

struct AppliedProposals {
  // Given to encrypt_path and decrypt_path, because leaves added by this very commit get their
  // path secret through the Welcome instead.
  std::set<LeafIndex> new_members;
  // Keeps the key packages next to their leaves, since commit needs each init key and encoding to
  // address the Welcome.
  std::vector<std::pair<LeafIndex, KeyPackage>> added;
  std::vector<LeafIndex> changed;  // leaves replaced or added
  // Order counts: the PSK secret is computed over this list, and commit copies it into the Welcome
  // so that joiners compute the same one.
  std::vector<PreSharedKeyId> psks;
  // Unset means the group keeps its extensions; a set but empty list replaces them with none.
  std::optional<std::vector<Extension>> extensions;
  bool path_required = false;
  bool removed_self = false;
};

// Checks the given members' leaves against the required_capabilities extension among `extensions`, if any.
Result<void> check_capabilities(const RatchetTree& tree, const std::vector<Extension>& extensions,
                                const std::vector<LeafIndex>& leaves) {
  // The result has two layers: an error ends the check, while an empty inner value means the group
  // requires nothing and the leaves pass.
  auto required = required_capabilities(extensions);
  if (!required) return unexpected(required.error());
  if (!*required) return {};
  // Blank leaves have no node to check and are passed over.
  for (LeafIndex l : leaves)
    if (const LeafNode* leaf = tree.leaf(l))
      if (auto r = check_required_capabilities(*leaf, **required); !r) return r;
  return {};
}

// A member's new leaf (from an Update or a commit's path) names the same client as its current one and
// brings a new encryption key (§12.1.2, §7.9). The same client: the same credential type and, for a basic
// credential, the same identity; any other credential must stay as it was.
Result<void> check_leaf_replacement(const LeafNode& current, const LeafNode& replacement) {
  const Credential& a = current.credential;
  const Credential& b = replacement.credential;
  const bool same = a.credential_type == b.credential_type &&
                    (a.credential_type == credential_type::kBasic ? a.identity == b.identity : a == b);
  if (!same) return unexpected(Error::kCredentialChanged);
  // With an unchanged key, whoever holds the old private key could go on opening path secrets
  // sealed to this leaf.
  if (replacement.encryption_key == current.encryption_key) return unexpected(Error::kEncryptionKeyReused);
  return {};
}

// Validates the proposal list of a commit (RFC 9420 §12.2) and applies it to tree in the prescribed order:
// GroupContextExtensions, Update, Remove, Add, PreSharedKey. The leaves it adds or replaces must hold keys no
// other member holds and support what the group requires (under the new extensions, when the list changes
// them; then every member must).
Result<AppliedProposals> apply_proposals(RatchetTree& tree, const std::vector<ResolvedProposal>& list,
                                         LeafIndex committer, LeafIndex self, const GroupContext& context,
                                         std::uint64_t now_seconds) {
  const BytesView group_id = context.group_id;
  AppliedProposals out;
  // An empty commit serves only to refresh keys, so it needs a path. Below, types other than Add
  // and PreSharedKey also ask for one: Add with PreSharedKey leaves this false, Add with Remove
  // makes it true.
  out.path_required = list.empty();
  // Allows one change per leaf. An Update from leaf 3 followed by a Remove of leaf 3 fails,
  // because the second insert finds 3 already present.
  std::set<LeafIndex> touched;  // leaves with an Update or a Remove
  // This pass only checks, against the tree as it stood before the commit; the later passes change
  // it. A Remove therefore cannot name a leaf that an Add in the same list is about to fill.
  for (const auto& p : list) {
    if (p.sender.sender_type != SenderType::kMember || !tree.leaf(p.sender.index))
      return unexpected(Error::kWrongSenderType);
    const auto type = p.proposal.type();
    if (type != proposal_type::kAdd && type != proposal_type::kPsk) out.path_required = true;
    if (type == proposal_type::kReinit || type == proposal_type::kExternalInit)
      return unexpected(Error::kUnsupportedProposal);
    if (const auto* u = std::get_if<Update>(&p.proposal.value)) {
      // The committer renews its own leaf through the commit's path, so an Update of its own is
      // refused here.
      if (p.sender.index == committer || !touched.insert(p.sender.index).second)
        return unexpected(Error::kInvalidProposalList);
      if (u->leaf_node.leaf_node_source != LeafNodeSource::kUpdate) return unexpected(Error::kInvalidLeafNode);
      if (auto r = validate_leaf_node(u->leaf_node, group_id, p.sender.index); !r) return unexpected(r.error());
      // The dereference holds because the sender's leaf was found at the top of the loop and this
      // pass does not alter the tree.
      if (auto r = check_leaf_replacement(*tree.leaf(p.sender.index), u->leaf_node); !r) return unexpected(r.error());
    } else if (const auto* r = std::get_if<Remove>(&p.proposal.value)) {
      // The blank-leaf and committer tests come first, so a refused index never enters the set.
      if (!tree.leaf(r->removed) || r->removed == committer || !touched.insert(r->removed).second)
        return unexpected(Error::kInvalidProposalList);
    } else if (const auto* a = std::get_if<Add>(&p.proposal.value)) {
      // Only a lifetime failure keeps its own error, which lets the caller tell it from other
      // faults in a key package.
      if (auto v = validate_key_package(a->key_package, now_seconds); !v)
        return unexpected(v.error() == Error::kInvalidLifetime ? v.error() : Error::kInvalidKeyPackage);
    } else if (const auto* psk = std::get_if<PreSharedKey>(&p.proposal.value)) {
      if (std::find(out.psks.begin(), out.psks.end(), psk->psk) != out.psks.end())
        return unexpected(Error::kInvalidProposalList);
      out.psks.push_back(psk->psk);
    } else if (const auto* gce = std::get_if<GroupContextExtensions>(&p.proposal.value)) {
      // A second GroupContextExtensions would leave it open which list wins, so one is the limit.
      if (out.extensions) return unexpected(Error::kInvalidProposalList);
      out.extensions = gce->extensions;
    }
  }
  std::vector<LeafIndex>& changed = out.changed;
  // Members must all apply the changes in the same order, or new leaves land at different indexes
  // and the tree hashes no longer agree.
  for (const auto& p : list)
    if (const auto* u = std::get_if<Update>(&p.proposal.value)) {
      if (auto r = tree.update_leaf(p.sender.index, u->leaf_node); !r) return unexpected(r.error());
      changed.push_back(p.sender.index);
    }
  for (const auto& p : list)
    if (const auto* r = std::get_if<Remove>(&p.proposal.value)) {
      // The flag is noted rather than acted on: the remaining checks still run, and handle_commit
      // then ends this member's part in the group.
      if (r->removed == self) out.removed_self = true;
      if (auto res = tree.remove_leaf(r->removed); !res) return unexpected(res.error());
    }
  // Adds run after Removes so that a freed leaf can be filled again. With leaves 0 to 3 taken and
  // 1 removed, the standard's leftmost-blank rule puts the first Add at 1 and the second at 4.
  for (const auto& p : list)
    if (const auto* a = std::get_if<Add>(&p.proposal.value)) {
      const LeafIndex l = tree.add_leaf(a->key_package.leaf_node);
      out.new_members.insert(l);
      out.added.emplace_back(l, a->key_package);
      changed.push_back(l);
    }
  // Uniqueness is tested once all changes are in, so a key given up by an Update or Remove does
  // not count as a clash, while two Adds with the same key do.
  for (LeafIndex l : changed)
    if (!tree.leaf_keys_unique(l)) return unexpected(Error::kDuplicateLeafKey);
  // With unchanged extensions the untouched members were checked earlier, so only the changed
  // leaves need it. New extensions may demand more, so the whole membership is checked against
  // them.
  if (auto r = check_capabilities(tree, out.extensions ? *out.extensions : context.extensions,
                                  out.extensions ? tree.members() : changed);
      !r)
    return unexpected(r.error());
  return out;
}

}  // namespace

Result<GroupInfo> sign_group_info(const GroupContext& context, std::vector<Extension> extensions,
                                  Bytes confirmation_tag, LeafIndex signer_leaf, const SigningKey& signer) {
  // The signature starts out empty and is filled in once the other fields are final.
  GroupInfo gi{context, std::move(extensions), std::move(confirmation_tag), signer_leaf, {}};
  auto sig = sign_with_label(signer, kGroupInfoLabel, group_info_tbs(gi));
  if (!sig) return unexpected(sig.error());
  gi.signature = std::move(*sig);
  return gi;
}

// The caller supplies the key and has to take it from the leaf that info.signer names, as join
// does.
bool verify_group_info(const GroupInfo& info, BytesView signer_public_key) {
  return verify_with_label(signer_public_key, kGroupInfoLabel, group_info_tbs(info), info.signature);
}

// Installs a new epoch's secrets. tree_, context_ and config_ must already describe that epoch:
// the tree gives the secret tree its size, and context_.epoch is the key under which the
// resumption PSK is filed.
void Group::start_epoch(EpochSecrets secrets) {
  // The secret tree takes the encryption secret; the joiner, welcome and epoch secrets and the confirmation
  // key have given what they give. All of them are wiped when `secrets` goes.
  secret_tree_ = SecretTree(secrets.encryption_secret, tree_.n_leaves(), config_.ratchet);
  // These are the secrets still needed during the epoch. init_secret is among them because the
  // next commit's key schedule starts from it.
  secrets_ = EpochKeys{std::move(secrets.sender_data_secret), std::move(secrets.exporter_secret),
                       std::move(secrets.external_secret),    std::move(secrets.membership_key),
                       std::move(secrets.epoch_authenticator), std::move(secrets.init_secret)};
  // Filed before trimming, so the current epoch's PSK counts towards the limit too.
  resumption_psks_[context_.epoch] = std::move(secrets.resumption_psk);
  while (resumption_psks_.size() > kResumptionPskHistory) resumption_psks_.erase(resumption_psks_.begin());
  // A proposal is bound to the epoch it was sent in, so no queued one carries over.
  proposals_.clear();
  queue_unsaved_ = true;
}

// Ends the group for this member by dropping its secrets, tree keys and queue. The tree, context
// and signer stay, but sending, reading, committing and exporting test active_ first and refuse.
void Group::become_inactive() {
  active_ = false;
  secrets_ = EpochKeys{};
  secret_tree_ = SecretTree();
  past_.reset();
  proposals_.clear();
  queue_unsaved_ = true;
  resumption_psks_.clear();
  keys_.nodes.clear();
}

// Sums the lengths first so that both buffers are reserved once and the appends need not
// reallocate.
LeafSignatureKeys::LeafSignatureKeys(const std::vector<Bytes>& keys) {
  std::size_t bytes = 0;
  for (const Bytes& k : keys) bytes += k.size();
  reserve(keys.size(), bytes);
  for (const Bytes& k : keys) append(k);
}

void LeafSignatureKeys::reserve(std::size_t leaves, std::size_t bytes) {
  ends_.reserve(leaves);
  bytes_.reserve(bytes);
}

// Keys lie end to end in bytes_, and ends_ records where each one stops. Keys of 32, 0 and 32
// bytes give ends_ of 32, 32 and 64, so the empty middle key still holds its place.
void LeafSignatureKeys::append(BytesView key) {
  bytes_.insert(bytes_.end(), key.begin(), key.end());
  ends_.push_back(bytes_.size());
}

// Key n runs from the end of key n-1 to its own end, with key 0 starting at 0. There is no range
// check, so leaf must be below size(). The view points into bytes_ and may dangle after a later
// append.
BytesView LeafSignatureKeys::operator[](std::size_t leaf) const {
  const std::size_t begin = leaf == 0 ? 0 : ends_[leaf - 1];
  return BytesView(bytes_).subspan(begin, ends_[leaf] - begin);
}

// Empty entries are copied as empty vectors, so passing the result to the constructor gives back
// the same positions.
std::vector<Bytes> LeafSignatureKeys::to_vector() const {
  std::vector<Bytes> out;
  out.reserve(size());
  for (std::size_t l = 0; l < size(); ++l) out.push_back(to_bytes((*this)[l]));
  return out;
}

// Keeps one verifier per leaf and rebuilds it only when the key bytes differ, so repeated messages
// from a sender reuse it. The reference holds until the next call, which may resize the vector or
// replace the entry.
const VerifyingKey& LeafVerifiers::get(LeafIndex leaf, BytesView key) {
  // The index is widened before 1 is added, so the sum is not limited to the width of LeafIndex.
  if (leaf >= by_leaf_.size()) by_leaf_.resize(std::size_t{leaf} + 1);
  VerifyingKey& kept = by_leaf_[leaf];
  if (!std::ranges::equal(kept.public_key(), key)) kept = VerifyingKey(key);
  return kept;
}

// Returns an empty view when there is no past epoch, no stored keys, an index beyond them, or a
// leaf that was blank then. sender_signature_key treats all of these as no key.
BytesView Group::past_signature_key(LeafIndex leaf) const {
  if (!past_ || !past_->signature_keys || leaf >= past_->signature_keys->size()) return {};
  return (*past_->signature_keys)[leaf];
}

// Replaces the past epoch's secret tree with the one in `previous`. The copy held here dates from
// when the commit was built, and `previous` may have used up keys since; keeping the old copy
// would make those usable again. Does nothing unless `previous` is active and matches in group and
// epoch.
void Group::adopt_past_epoch(const Group& previous) {
  if (!past_ || !previous.active_ || previous.context_.group_id != context_.group_id ||
      previous.context_.epoch != past_->epoch)
    return;
  past_->secret_tree = previous.secret_tree_;
  past_->secret_tree.keep_application_only();
}

// past_ itself stays, so application_epoch still recognises that epoch's number.
void Group::forget_past_epoch_keys() {
  if (past_) past_->secret_tree.forget_keys();
}

// Clears the unsaved state of the current tree, the past tree and the proposal queue together. Any
// later change to the queue sets its flag again.
void Group::mark_saved() {
  secret_tree_.mark_saved();
  if (past_) past_->secret_tree.mark_saved();
  queue_unsaved_ = false;
}

// Copies what carries over into the next epoch. Secrets, secret tree, past epoch, queue and
// verifiers are left at their defaults, so the result is unfinished until start_epoch or
// become_inactive has run. A new field that should outlive a commit must be copied here, or it
// resets at each one.
Group Group::successor() const {
  Group next;
  next.config_ = config_;
  next.context_ = context_;
  next.tree_ = tree_;
  next.own_leaf_ = own_leaf_;
  next.signer_ = signer_;
  next.keys_ = keys_;
  next.interim_transcript_hash_ = interim_transcript_hash_;
  next.resumption_psks_ = resumption_psks_;
  next.own_leaf_template_ = own_leaf_template_;
  next.active_ = active_;
  return next;
}

PastEpoch Group::past_epoch() const {
  auto keys = std::make_shared<LeafSignatureKeys>();
  // An upper bound, since blank leaves add no bytes. The count is widened first so that the
  // product is computed in size_t.
  keys->reserve(tree_.n_leaves(), std::size_t{tree_.n_leaves()} * kSignatureKeyLength);
  // Blank leaves get an empty entry, which keeps positions equal to leaf indexes.
  for (LeafIndex l = 0; l < tree_.n_leaves(); ++l) {
    const LeafNode* leaf = tree_.leaf(l);
    keys->append(leaf ? BytesView(leaf->signature_key) : BytesView());
  }
  PastEpoch past{context_.epoch, context_, std::move(keys), secret_tree_, secrets_.sender_data_secret};
  // Handshake messages are accepted only in the current epoch, so their keys need not be kept.
  past.secret_tree.keep_application_only();
  return past;
}

Result<Group> Group::create(Bytes group_id, const SigningKey& signer, const KeyPackageBundle& own, GroupConfig config,
                            std::vector<Extension> extensions) {
  Group g;
  g.config_ = config;
  g.signer_ = signer;
  const LeafNode& leaf = own.key_package.leaf_node;
  // Messages are signed with `signer` but verified with the key in the leaf, so the two must
  // belong together.
  if (leaf.signature_key != signer.public_key()) return unexpected(Error::kSignerMismatch);
  g.tree_ = RatchetTree(leaf);
  // The creator is the only member, at leaf 0, and must itself support what the group will
  // require.
  if (auto r = check_capabilities(g.tree_, extensions, {0}); !r) return unexpected(r.error());
  g.own_leaf_template_ = leaf;
  // Leaf 0 is node 0 in the tree's array layout.
  g.keys_.nodes[0] = KemKeyPair{own.encryption_private_key, leaf.encryption_key};
  g.context_.group_id = std::move(group_id);
  g.context_.epoch = 0;
  // The epoch secrets are derived over the context, so group id, epoch, tree hash and extensions
  // must all be set before that call.
  g.context_.tree_hash = g.tree_.tree_hash();
  g.context_.extensions = std::move(extensions);
  // There is no earlier epoch to supply an init secret, so a random one starts the key schedule.
  const Bytes init = random_bytes(kHashLength);
  auto secrets = derive_epoch_secrets(init, zero_secret(), zero_secret(), g.context_);
  if (!secrets) return unexpected(secrets.error());
  // Epoch 0 has an empty confirmed transcript; the interim hash follows from a tag over it.
  const Bytes tag = confirmation_tag(secrets->confirmation_key, {});
  g.interim_transcript_hash_ = ::mls::interim_transcript_hash({}, tag);
  g.start_epoch(std::move(*secrets));
  return g;
}

// Follows a chain in which each step yields the key for the next: the init key opens the group
// secrets, the joiner and PSK secrets open the GroupInfo, and its context gives the epoch secrets.
// The tree and the GroupInfo signature are not checked here; join does that.
Result<OpenedWelcome> open_welcome(const Welcome& welcome, BytesView key_package_ref, BytesView init_private_key,
                                   const PskStore& psks) {
  if (welcome.cipher_suite != kCipherSuite) return unexpected(Error::kUnsupportedCipherSuite);
  const Bytes ref = to_bytes(key_package_ref);
  const auto entry = std::find_if(welcome.secrets.begin(), welcome.secrets.end(),
                                  [&](const EncryptedGroupSecrets& s) { return s.new_member == ref; });
  if (entry == welcome.secrets.end()) return unexpected(Error::kNoMatchingKeyPackage);

  // The encrypted GroupInfo is the context of this decryption, so group secrets open only next to
  // the GroupInfo they were sealed with.
  auto gs_bytes =
      decrypt_with_label(init_private_key, kWelcomeLabel, welcome.encrypted_group_info, entry->encrypted_group_secrets);
  if (!gs_bytes) return unexpected(gs_bytes.error());
  auto gs = decode<GroupSecrets>(*gs_bytes);
  if (!gs) return unexpected(gs.error());
  // The PSKs must be at hand before the GroupInfo can be read, because the welcome secret depends
  // on them.
  auto psk_secret = resolve_psk_secret(gs->psks, psks);
  if (!psk_secret) return unexpected(psk_secret.error());
  auto welcome_secret = derive_welcome_secret(gs->joiner_secret, *psk_secret);
  if (!welcome_secret) return unexpected(welcome_secret.error());
  auto wk = derive_welcome_key(*welcome_secret);
  if (!wk) return unexpected(wk.error());
  auto gi_bytes = aead_open(wk->key, wk->nonce, {}, welcome.encrypted_group_info);
  if (!gi_bytes) return unexpected(gi_bytes.error());
  auto gi = decode<GroupInfo>(*gi_bytes);
  if (!gi) return unexpected(gi.error());
  const GroupContext& ctx = gi->group_context;
  if (ctx.version != kProtocolVersionMls10) return unexpected(Error::kUnsupportedVersion);
  if (ctx.cipher_suite != kCipherSuite) return unexpected(Error::kUnsupportedCipherSuite);
  auto secrets = derive_epoch_secrets_from_joiner(gs->joiner_secret, *psk_secret, ctx);
  if (!secrets) return unexpected(secrets.error());
  // A match shows that the joiner secret, the PSKs and the context are the ones the committer
  // used.
  if (!constant_time_equal(confirmation_tag(secrets->confirmation_key, ctx.confirmed_transcript_hash),
                           gi->confirmation_tag))
    return unexpected(Error::kBadMac);
  // ctx refers into gi and must not be used after this move.
  return OpenedWelcome{std::move(*gs), std::move(*gi), std::move(*psk_secret), std::move(*secrets)};
}

Result<Group> Group::join(const Welcome& welcome, const KeyPackageBundle& key_package, const SigningKey& signer,
                          const PskStore& psks, const std::optional<RatchetTreeNodes>& tree, GroupConfig config) {
  if (key_package.key_package.leaf_node.signature_key != signer.public_key())
    return unexpected(Error::kSignerMismatch);
  auto opened = open_welcome(welcome, key_package.reference(), key_package.init_private_key, psks);
  if (!opened) return unexpected(opened.error());
  // These point into `opened`, which must therefore live until the end of the function.
  const GroupSecrets* gs = &opened->group_secrets;
  const GroupInfo* gi = &opened->group_info;
  const GroupContext& ctx = gi->group_context;

  // A tree carried in the GroupInfo takes precedence; the caller's `tree` serves only when there
  // is none.
  std::optional<RatchetTreeNodes> nodes;
  for (const auto& ext : gi->extensions) {
    if (ext.extension_type != extension_type::kRatchetTree) continue;
    auto decoded = decode<RatchetTreeNodes>(ext.extension_data);
    if (!decoded) return unexpected(Error::kInvalidTree);
    nodes = std::move(*decoded);
  }
  if (!nodes) nodes = tree;
  if (!nodes) return unexpected(Error::kMissingRatchetTree);
  auto rt = RatchetTree::from_nodes(*nodes);
  if (!rt) return unexpected(Error::kInvalidTree);

  // Tree validation on join: hash, parent-hash chains, keys held once, every leaf valid and capable of what
  // the group requires.
  if (rt->tree_hash() != ctx.tree_hash) return unexpected(Error::kInvalidTree);
  if (!rt->unmerged_leaves_valid()) return unexpected(Error::kInvalidTree);
  if (!rt->verify_parent_hashes()) return unexpected(Error::kBadParentHash);
  if (!rt->keys_unique()) return unexpected(Error::kDuplicateLeafKey);
  const std::vector<LeafIndex> members = rt->members();
  for (LeafIndex l : members)
    if (!validate_leaf_node(*rt->leaf(l), ctx.group_id, l)) return unexpected(Error::kInvalidTree);
  if (auto r = check_capabilities(*rt, ctx.extensions, members); !r) return unexpected(r.error());
  // The signer's key comes out of the tree, so the signature can be checked only after the tree
  // has been matched to the signed context's tree hash.
  const LeafNode* signer_leaf = rt->leaf(gi->signer);
  if (!signer_leaf || !verify_group_info(*gi, signer_leaf->signature_key)) return unexpected(Error::kBadSignature);

  Group g;
  g.config_ = config;
  g.signer_ = signer;
  bool found = false;
  // The Welcome does not say which leaf is ours, so it is found by comparing whole leaf nodes.
  // Keys are unique by now, so at most one can match.
  for (LeafIndex l : rt->members()) {
    if (*rt->leaf(l) == key_package.key_package.leaf_node) {
      g.own_leaf_ = l;
      found = true;
      break;
    }
  }
  if (!found) return unexpected(Error::kInvalidTree);
  // Private keys are filed by node index, and leaf n sits at node 2n: leaf 3 is node 6.
  g.keys_.nodes[tm::leaf_to_node(g.own_leaf_)] =
      KemKeyPair{key_package.encryption_private_key, key_package.key_package.leaf_node.encryption_key};
  // Absent when the commit had no path. Otherwise the secret belongs to the lowest node above both
  // the signer and this member, and the keys from there upwards follow from it. For signer leaf 0
  // and own leaf 2, nodes 0 and 4, that is node 3.
  if (gs->path_secret) {
    const NodeIndex start = tm::common_ancestor(tm::leaf_to_node(g.own_leaf_), tm::leaf_to_node(gi->signer));
    auto learned = learn_path_from(*rt, start, gs->path_secret->path_secret, g.keys_);
    if (!learned) return unexpected(learned.error());
  }
  g.interim_transcript_hash_ = ::mls::interim_transcript_hash(ctx.confirmed_transcript_hash, gi->confirmation_tag);
  g.context_ = ctx;
  g.tree_ = std::move(*rt);
  g.own_leaf_template_ = *g.tree_.leaf(g.own_leaf_);
  // Comes last because start_epoch reads the tree and context just set.
  g.start_epoch(std::move(opened->epoch_secrets));
  return g;
}

ResumptionPskLookup Group::resumption_lookup() const {
  // The lambda holds `this`, so it must be used while this Group exists and stays in place. It
  // answers only for this group's own id and application usage, and finds nothing for an epoch
  // whose PSK has been dropped.
  return [this](const PreSharedKeyId& id) -> std::optional<SecretBytes> {
    if (id.psk_group_id != context_.group_id || id.usage != ResumptionPskUsage::kApplication) return std::nullopt;
    auto it = resumption_psks_.find(id.psk_epoch);
    if (it == resumption_psks_.end()) return std::nullopt;
    return it->second;
  };
}

// Uses the current epoch's keys even for a commit, which belongs to the epoch it ends. The wire
// format is read from `ac` because the signature covers it and the framing must agree. A private
// message draws on secret_tree_.
Result<Bytes> Group::frame_handshake(const AuthenticatedContent& ac) {
  MlsMessage m;
  if (ac.wire_format == WireFormat::kPrivateMessage) {
    auto pm = protect_private(ac, secret_tree_, secrets_.sender_data_secret, config_.padding);
    if (!pm) return unexpected(pm.error());
    m.message = std::move(*pm);
  } else {
    auto pub = protect_public(ac, context_, secrets_.membership_key);
    if (!pub) return unexpected(pub.error());
    m.message = std::move(*pub);
  }
  return encode(m);
}

// Signs first and then encrypts, so the signature travels inside the ciphertext. Application data
// goes out as a PrivateMessage whatever config_.encrypt_handshake says.
Result<Bytes> Group::protect(BytesView data, BytesView authenticated_data) {
  if (!active_) return unexpected(Error::kGroupInactive);
  FramedContent fc{context_.group_id, context_.epoch, Sender::member(own_leaf_), to_bytes(authenticated_data),
                   ApplicationData{to_bytes(data)}};
  auto ac = sign_content(WireFormat::kPrivateMessage, std::move(fc), context_, signer_);
  if (!ac) return unexpected(ac.error());
  auto pm = protect_private(*ac, secret_tree_, secrets_.sender_data_secret, config_.padding);
  if (!pm) return unexpected(pm.error());
  return encode(MlsMessage{kProtocolVersionMls10, std::move(*pm)});
}

// Returns true for the current epoch and false for the one before it. At epoch 7 with past epoch 6
// held, 7 gives true, 6 gives false and 5 gives kWrongEpoch. Only header fields are read, and
// nothing is authenticated yet.
Result<bool> Group::application_epoch(const MlsMessage& message) const {
  if (!active_) return unexpected(Error::kGroupInactive);
  const auto* pm = std::get_if<PrivateMessage>(&message.message);
  if (!pm) return unexpected(Error::kWrongWireFormat);
  if (pm->group_id != context_.group_id) return unexpected(Error::kWrongGroup);
  if (pm->content_type != ContentType::kApplication) return unexpected(Error::kWrongContentType);
  const bool current = pm->epoch == context_.epoch;
  if (!current && !(past_ && pm->epoch == past_->epoch)) return unexpected(Error::kWrongEpoch);
  return current;
}

// Looks in the epoch the message belongs to, because the same leaf may since have a new key or a
// new owner.
std::optional<BytesView> Group::sender_signature_key(LeafIndex sender, bool current) const {
  if (current) {
    if (const LeafNode* leaf = tree_.leaf(sender)) return BytesView(leaf->signature_key);
  } else if (BytesView past = past_signature_key(sender); !past.empty()) {
    return past;
  }
  return std::nullopt;
}

Result<ReceivedApplicationMessage> Group::unprotect(const MlsMessage& message, ChecksAhead* ahead) {
  auto current = application_epoch(message);
  if (!current) return unexpected(current.error());
  const auto& pm = std::get<PrivateMessage>(message.message);
  // past_ is set whenever `current` is false, since application_epoch returns false only for a
  // past epoch it found. The tree is taken by reference so that consume acts on the group's own
  // keys.
  SecretTree& st = *current ? secret_tree_ : past_->secret_tree;
  const SecretBytes& sds = *current ? secrets_.sender_data_secret : past_->sender_data_secret;
  auto opened = open_private(pm, st, sds);
  if (!opened) return unexpected(opened.error());
  // Copied out now, because the content is moved away during verification.
  const LeafIndex sender = opened->content.content.sender.index;
  const std::optional<BytesView> key = sender_signature_key(sender, *current);
  if (!key) return unexpected(Error::kInvalidLeaf);
  auto verified = verify_content(std::move(opened->content), *current ? context_ : past_->context,
                                 verifiers_.get(sender, *key), ahead);
  if (!verified) return unexpected(verified.error());
  // Read and authenticated: only now is the generation's key used up.
  st.consume(std::move(opened->consumed));
  AuthenticatedContent content = std::move(*verified).take();
  return ReceivedApplicationMessage{sender, pm.epoch,
                                    std::move(std::get<ApplicationData>(content.content.content).data)};
}

// Opens messages in advance to collect their signature checks, leaving the group's own secret
// trees as they are. Results line up with `messages` by index; an entry stays empty when the
// message cannot be opened or its sender has no key, and unprotect reports the error later.
std::vector<std::optional<SignatureCheck>> Group::application_checks_ahead(
    std::span<const MlsMessage* const> messages) {
  std::vector<std::optional<SignatureCheck>> checks(messages.size());
  // Copies of the keys, each made at the first message of its epoch, move on as the reads will.
  std::optional<SecretTree> current_keys, past_keys;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    auto current = application_epoch(*messages[i]);
    if (!current) continue;
    std::optional<SecretTree>& keys = *current ? current_keys : past_keys;
    if (!keys) keys = *current ? secret_tree_ : past_->secret_tree;
    auto opened = open_private(std::get<PrivateMessage>(messages[i]->message), *keys,
                               *current ? secrets_.sender_data_secret : past_->sender_data_secret);
    if (!opened) continue;
    const LeafIndex sender = opened->content.content.sender.index;
    const std::optional<BytesView> key = sender_signature_key(sender, *current);
    if (!key) continue;
    checks[i] = content_signature_check(opened->content, *current ? context_ : past_->context,
                                        verifiers_.get(sender, *key));
    // The signature is not verified yet, which is acceptable only because a copy moves on. This
    // lets later messages of the same batch open as they will in the real reads.
    keys->consume(std::move(opened->consumed));
  }
  return checks;
}

// Reads just the wire format first, so a refused kind is turned away before the whole message is
// decoded.
Result<MlsMessage> Group::decode_message(BytesView message) const {
  auto wire_format = read_wire_format(message);
  if (!wire_format) return unexpected(wire_format.error());
  if (*wire_format == WireFormat::kPublicMessage && !config_.accept_public_messages)
    return unexpected(Error::kPublicMessageRefused);
  if (*wire_format != WireFormat::kPublicMessage && *wire_format != WireFormat::kPrivateMessage)
    return unexpected(Error::kWrongWireFormat);
  return decode<MlsMessage>(message);
}

// Opens a handshake message of the current epoch without changing the group. The sender's
// signature is still unchecked, so callers must verify the content, and only then consume any key
// handed back.
Result<Group::OpenedHandshake> Group::open_current(const MlsMessage& message) const {
  if (const auto* pub = std::get_if<PublicMessage>(&message.message)) {
    if (!config_.accept_public_messages) return unexpected(Error::kPublicMessageRefused);
    if (pub->content.group_id != context_.group_id) return unexpected(Error::kWrongGroup);
    if (pub->content.epoch != context_.epoch) return unexpected(Error::kWrongEpoch);
    // Application data may travel only encrypted, so it is refused in a public message.
    if (pub->content.content_type() == ContentType::kApplication) return unexpected(Error::kWrongContentType);
    auto content = open_public(*pub, context_, secrets_.membership_key);
    if (!content) return unexpected(content.error());
    // A public message uses no key from the secret tree, so there is nothing to consume.
    return OpenedHandshake{std::move(*content), std::nullopt};
  }
  const auto* pm = std::get_if<PrivateMessage>(&message.message);
  if (!pm) return unexpected(Error::kWrongWireFormat);
  if (pm->group_id != context_.group_id) return unexpected(Error::kWrongGroup);
  if (pm->epoch != context_.epoch) return unexpected(Error::kWrongEpoch);
  if (pm->content_type == ContentType::kApplication) return unexpected(Error::kWrongContentType);
  auto opened = open_private(*pm, secret_tree_, secrets_.sender_data_secret);
  if (!opened) return unexpected(opened.error());
  return OpenedHandshake{std::move(opened->content), std::move(opened->consumed)};
}

// Authenticates a proposal and queues it. Whether it fits the group is decided only in
// apply_proposals, when a commit includes it.
Result<ProposalRef> Group::handle_proposal(const MlsMessage& message) {
  if (!active_) return unexpected(Error::kGroupInactive);
  auto opened = open_current(message);
  if (!opened) return unexpected(opened.error());
  const FramedContent& framed = opened->content.content;
  if (framed.content_type() != ContentType::kProposal) return unexpected(Error::kWrongContentType);
  if (framed.sender.sender_type != SenderType::kMember) return unexpected(Error::kWrongSenderType);
  const LeafNode* leaf = tree_.leaf(framed.sender.index);
  if (!leaf) return unexpected(Error::kInvalidLeaf);
  auto verified = verify_content(std::move(opened->content), context_, leaf->signature_key);
  if (!verified) return unexpected(verified.error());
  // Waits for the signature, so a message that fails verification does not use up the sender's
  // key.
  if (opened->consumed) secret_tree_.consume(std::move(*opened->consumed));
  const AuthenticatedContent& content = verified->content();
  // The reference is computed over the encoded authenticated content, exactly as propose does, so
  // sender and receivers arrive at the same value.
  ProposalRef ref{make_proposal_ref(encode(content))};
  proposals_.push_back({ref, std::get<Proposal>(content.content.content), content.content.sender});
  queue_unsaved_ = true;
  return ref;
}

// Signs, frames and also queues the proposal locally, since a commit from any member may refer to
// it. It enters the queue only after framing has succeeded.
Result<Bytes> Group::propose(Proposal proposal) {
  if (!active_) return unexpected(Error::kGroupInactive);
  const WireFormat wf = config_.encrypt_handshake ? WireFormat::kPrivateMessage : WireFormat::kPublicMessage;
  FramedContent fc{context_.group_id, context_.epoch, Sender::member(own_leaf_), {}, std::move(proposal)};
  auto ac = sign_content(wf, std::move(fc), context_, signer_);
  if (!ac) return unexpected(ac.error());
  auto m = frame_handshake(*ac);
  if (!m) return unexpected(m.error());
  proposals_.push_back({ProposalRef{make_proposal_ref(encode(*ac))}, std::get<Proposal>(ac->content.content),
                        ac->content.sender});
  queue_unsaved_ = true;
  return std::move(*m);
}

// Only a proposal is possible, because apply_proposals refuses a Remove that names the committer.
Result<Bytes> Group::propose_self_remove() { return propose(Proposal{Remove{own_leaf_}}); }

// Builds the next epoch from another member's commit and returns it, leaving this Group as it was.
// On an error the half-built successor is simply dropped.
Result<Group> Group::handle_commit(const MlsMessage& message, const PskStore& psks,
                                  std::uint64_t now_seconds) const {
  if (!active_) return unexpected(Error::kGroupInactive);
  auto opened = open_current(message);
  if (!opened) return unexpected(opened.error());
  const FramedContent& framed = opened->content.content;
  if (framed.content_type() != ContentType::kCommit) return unexpected(Error::kWrongContentType);
  if (framed.sender.sender_type != SenderType::kMember) return unexpected(Error::kWrongSenderType);
  // Copied by value, because `framed` refers into content that is moved away during verification.
  const LeafIndex committer = framed.sender.index;
  const LeafNode* committer_leaf = tree_.leaf(committer);
  if (!committer_leaf) return unexpected(Error::kInvalidLeaf);
  if (committer == own_leaf_) return unexpected(Error::kWrongSenderType);  // own commits are merged, not handled
  auto verified = verify_content(std::move(opened->content), context_, committer_leaf->signature_key);
  if (!verified) return unexpected(verified.error());
  const AuthenticatedContent& content = verified->content();
  const Commit& commit = std::get<Commit>(content.content.content);

  // Turns the commit's list into proposals with senders, in the commit's order. A reference that
  // is not in the queue ends the attempt, since the new state cannot be worked out without it.
  std::vector<ResolvedProposal> list;
  for (const auto& por : commit.proposals) {
    if (const auto* p = std::get_if<Proposal>(&por.value)) {
      list.push_back({*p, Sender::member(committer)});
      continue;
    }
    const auto& ref = std::get<ProposalRef>(por.value);
    auto it = std::find_if(proposals_.begin(), proposals_.end(), [&](const QueuedProposal& q) { return q.ref == ref; });
    if (it == proposals_.end()) return unexpected(Error::kUnknownProposal);
    list.push_back({it->proposal, it->sender});
  }
  Group next = successor();
  auto applied = apply_proposals(next.tree_, list, committer, own_leaf_, context_, now_seconds);
  if (!applied) return unexpected(applied.error());
  if (applied->path_required && !commit.path) return unexpected(Error::kPathRequired);
  // The new secrets are not meant for a removed member, so this returns before deriving any. The
  // inactive group has the changed tree but still the old epoch number.
  if (applied->removed_self) {
    next.become_inactive();
    return next;
  }

  next.context_.epoch = context_.epoch + 1;
  // Must precede the path step, because the context that decrypt_path uses includes the
  // extensions.
  if (applied->extensions) next.context_.extensions = *applied->extensions;
  SecretBytes commit_secret = zero_secret();
  if (commit.path) {
    if (auto r = validate_leaf_node(commit.path->leaf_node, context_.group_id, committer); !r)
      return unexpected(r.error());
    // Compared with the leaf in this group's tree, since merging the path overwrites the one in
    // `next`.
    if (auto r = check_leaf_replacement(*committer_leaf, commit.path->leaf_node); !r) return unexpected(r.error());
    if (auto r = merge_validated_path(next.tree_, committer, *commit.path); !r) return unexpected(r.error());
    // The path's new keys, the parents' as well as the leaf's, are held nowhere else in the tree, nor are
    // the keys of the leaves the proposals added or replaced (checked against the other leaves already).
    std::vector<NodeIndex> changed = tm::direct_path(tm::leaf_to_node(committer), next.tree_.n_leaves());
    changed.push_back(tm::leaf_to_node(committer));
    for (LeafIndex l : applied->changed) changed.push_back(tm::leaf_to_node(l));
    if (!next.tree_.keys_unique_at(changed)) return unexpected(Error::kDuplicateLeafKey);
    // The path's leaf was not yet in the tree when apply_proposals checked capabilities, so the
    // committer is checked here.
    if (auto r = check_capabilities(next.tree_, next.context_.extensions, {committer}); !r)
      return unexpected(r.error());
    // Path secrets are sealed under a provisional context: new epoch, extensions and tree hash,
    // but the old transcript hash. commit builds the same one; any difference makes decryption
    // fail. The new transcript hash replaces the old one further down.
    next.context_.tree_hash = next.tree_.tree_hash();
    next.context_.confirmed_transcript_hash = context_.confirmed_transcript_hash;
    auto secret = decrypt_path(next.tree_, committer, own_leaf_, *commit.path, applied->new_members,
                               encode(next.context_), next.keys_);
    if (!secret) return unexpected(secret.error());
    commit_secret = std::move(*secret);
  }
  // Pruned against the final tree, and only after decrypt_path has had the use of the keys.
  next.keys_.prune(next.tree_);
  // Needed for a commit without a path, where the hash has not been refreshed yet.
  next.context_.tree_hash = next.tree_.tree_hash();
  next.context_.confirmed_transcript_hash = confirmed_transcript_hash(interim_transcript_hash_, content);

  auto psk_secret = resolve_psk_secret(applied->psks, psks, resumption_lookup());
  if (!psk_secret) return unexpected(psk_secret.error());
  auto secrets = derive_epoch_secrets(secrets_.init_secret, commit_secret, *psk_secret, next.context_);
  if (!secrets) return unexpected(secrets.error());
  // Shows that this member derived the same epoch as the committer; on a mismatch `next` is
  // discarded.
  if (!constant_time_equal(confirmation_tag(secrets->confirmation_key, next.context_.confirmed_transcript_hash),
                           content.auth.confirmation_tag))
    return unexpected(Error::kBadMac);
  next.interim_transcript_hash_ =
      ::mls::interim_transcript_hash(next.context_.confirmed_transcript_hash, content.auth.confirmation_tag);
  // Taken from the epoch now ending, and it is the only past one kept: moving from 7 to 8 keeps 7,
  // and 6 is gone.
  next.past_ = past_epoch();
  if (const LeafNode* own = next.tree_.leaf(own_leaf_)) next.own_leaf_template_ = *own;
  next.start_epoch(std::move(*secrets));
  return next;
}

// Builds a commit, the Welcome for anyone it adds, and the epoch that follows. This Group stays in
// its present epoch, and the next one is handed back in out.next.
Result<CreatedCommit> Group::commit(const CommitOptions& options, const PskStore& psks, std::uint64_t now_seconds) {
  if (!active_) return unexpected(Error::kGroupInactive);
  auto next = std::make_shared<Group>(successor());
  std::vector<ResolvedProposal> list;
  Commit commit;
  // An unset list means the whole queue, an empty one means nothing from it. Unknown references
  // are refused here because the loop below walks the queue and would pass over them silently.
  if (options.queued) {
    for (const ProposalRef& ref : *options.queued) {
      if (std::none_of(proposals_.begin(), proposals_.end(), [&](const QueuedProposal& q) { return q.ref == ref; }))
        return unexpected(Error::kUnknownProposal);
    }
  }
  // The order is the queue's, not the caller's: with A, B and C queued and C, A requested, the
  // commit lists A and then C.
  for (const auto& q : proposals_) {
    if (options.queued && std::find(options.queued->begin(), options.queued->end(), q.ref) == options.queued->end())
      continue;
    // A queued removal of this member cannot be committed by it; it waits for another member's commit.
    if (const auto* r = std::get_if<Remove>(&q.proposal.value); r && r->removed == own_leaf_) continue;
    list.push_back({q.proposal, q.sender});
    commit.proposals.push_back(ProposalOrRef{q.ref});
  }
  // Inline proposals count as sent by this member, so an Update among them is refused by
  // apply_proposals.
  for (const auto& p : options.proposals) {
    list.push_back({p, Sender::member(own_leaf_)});
    commit.proposals.push_back(ProposalOrRef{p});
  }
  auto applied = apply_proposals(next->tree_, list, own_leaf_, own_leaf_, context_, now_seconds);
  if (!applied) return unexpected(applied.error());

  next->context_.epoch = context_.epoch + 1;
  if (applied->extensions) next->context_.extensions = *applied->extensions;
  SecretBytes commit_secret = zero_secret();
  std::optional<CreatedPath> created;
  if (applied->path_required || options.force_path) {
    // Works on the tree after the proposals, so the path covers the new membership.
    auto path = create_path(next->tree_, own_leaf_, own_leaf_template_, signer_, context_.group_id, next->keys_);
    if (!path) return unexpected(path.error());
    created = std::move(*path);
    // The same provisional context as in handle_commit; the encoding must match it byte for byte.
    next->context_.tree_hash = next->tree_.tree_hash();
    next->context_.confirmed_transcript_hash = context_.confirmed_transcript_hash;
    if (auto r = encrypt_path(next->tree_, own_leaf_, *created, applied->new_members, encode(next->context_)); !r)
      return unexpected(r.error());
    // Copied into the commit only after encrypt_path has worked on it.
    commit.path = created->path;
    commit_secret = created->commit_secret;
  }
  next->keys_.prune(next->tree_);
  next->context_.tree_hash = next->tree_.tree_hash();

  const WireFormat wf = config_.encrypt_handshake ? WireFormat::kPrivateMessage : WireFormat::kPublicMessage;
  FramedContent fc{context_.group_id, context_.epoch, Sender::member(own_leaf_), {}, std::move(commit)};
  // The steps from here depend on each other in turn: the signature enters the transcript hash,
  // the hash enters the key schedule, and the schedule yields the confirmation tag. Framing has to
  // wait for the tag.
  auto ac = sign_content(wf, std::move(fc), context_, signer_);
  if (!ac) return unexpected(ac.error());
  next->context_.confirmed_transcript_hash = confirmed_transcript_hash(interim_transcript_hash_, *ac);
  auto psk_secret = resolve_psk_secret(applied->psks, psks, resumption_lookup());
  if (!psk_secret) return unexpected(psk_secret.error());
  auto secrets = derive_epoch_secrets(secrets_.init_secret, commit_secret, *psk_secret, next->context_);
  if (!secrets) return unexpected(secrets.error());
  ac->auth.confirmation_tag = confirmation_tag(secrets->confirmation_key, next->context_.confirmed_transcript_hash);

  CreatedCommit out;
  auto framed = frame_handshake(*ac);
  if (!framed) return unexpected(framed.error());
  out.commit_message = std::move(*framed);

  if (!applied->added.empty()) {
    std::vector<Extension> extensions;
    if (options.ratchet_tree_in_welcome)
      extensions.push_back({extension_type::kRatchetTree, encode(next->tree_.to_nodes())});
    // Newcomers have no transcript to follow, so the GroupInfo gives them the new context and the
    // tag that open_welcome checks.
    auto gi = sign_group_info(next->context_, std::move(extensions), ac->auth.confirmation_tag, own_leaf_, signer_);
    if (!gi) return unexpected(gi.error());
    auto wk = derive_welcome_key(secrets->welcome_secret);
    if (!wk) return unexpected(wk.error());
    auto egi = aead_seal(wk->key, wk->nonce, {}, encode(*gi));
    if (!egi) return unexpected(egi.error());
    Welcome welcome{kCipherSuite, {}, std::move(*egi)};
    // Parallel to created->path_secrets: the node at position i has the secret at position i.
    const auto path_nodes = created ? next->tree_.filtered_direct_path(own_leaf_) : std::vector<NodeIndex>{};
    for (const auto& [leaf, kp] : applied->added) {
      GroupSecrets gs{secrets->joiner_secret, std::nullopt, applied->psks};
      if (created) {
        // A newcomer gets the secret of the lowest node it shares with the committer, from which
        // it derives those above. For committer leaf 0, new leaf 2 and path nodes 1 and 3, the
        // shared node is 3, at position 1, so path_secrets[1] is sent.
        const NodeIndex ancestor = tm::common_ancestor(tm::leaf_to_node(leaf), tm::leaf_to_node(own_leaf_));
        auto at = std::find(path_nodes.begin(), path_nodes.end(), ancestor);
        if (at != path_nodes.end())
          gs.path_secret = PathSecret{created->path_secrets[static_cast<std::size_t>(at - path_nodes.begin())]};
      }
      // The sealed GroupInfo is the context here, so it must be complete before any newcomer's
      // secrets are encrypted.
      auto ct = encrypt_with_label(kp.init_key, kWelcomeLabel, welcome.encrypted_group_info, encode_secret(gs));
      if (!ct) return unexpected(ct.error());
      // The reference is how a newcomer finds its own entry in open_welcome.
      welcome.secrets.push_back({make_key_package_ref(encode(kp)), std::move(*ct)});
    }
    out.welcome = encode(MlsMessage{kProtocolVersionMls10, std::move(welcome)});
  }

  next->interim_transcript_hash_ =
      ::mls::interim_transcript_hash(next->context_.confirmed_transcript_hash, ac->auth.confirmation_tag);
  next->past_ = past_epoch();
  if (const LeafNode* own = next->tree_.leaf(own_leaf_)) next->own_leaf_template_ = *own;
  // Moves the secrets out, so the tag and the Welcome had to be made before this.
  next->start_epoch(std::move(*secrets));
  out.next = std::move(next);
  return out;
}

// An inactive group has had its exporter secret cleared, so it refuses rather than derive from an
// empty one.
Result<SecretBytes> Group::export_secret(BytesView label, BytesView context, std::size_t length) const {
  if (!active_) return unexpected(Error::kGroupInactive);
  return mls_export(secrets_.exporter_secret, label, context, length);
}

}  // namespace mls
