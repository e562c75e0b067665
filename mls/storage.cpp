/*
 * Stores groups, key packages and signing keys as labelled records and reads them back. A group is
 * split into records under its group id, plus one record per sender ratchet keyed by group, epoch,
 * leaf and kind; the "MessageSecrets" layouts are the only index of those ratchet records, so they
 * decide what is loaded and erased. A whole save writes everything, a new-epoch save what a commit
 * changes, and a message save only what the secret trees and the queue mark as moved, so the
 * smaller saves build on an earlier larger one. Loading cross-checks the records against each
 * other before it returns a group.
 */
#include "mls/storage.h"

#include <limits>
#include <set>

#include "mls/codec.h"
#include "mls/group.h"
#include "mls/labeled.h"

namespace mls {

// A missing record is a success holding an empty optional; an error is left for a storage that
// could not be read. read_record relies on that difference.
Result<std::optional<SecretBytes>> InMemoryStorage::read(std::string_view label, BytesView key) const {
  auto it = records_.find({std::string(label), to_bytes(key)});
  if (it == records_.end()) return std::optional<SecretBytes>();
  return std::optional<SecretBytes>(it->second);
}

Result<void> InMemoryStorage::write(std::string_view label, BytesView key, BytesView value) {
  records_[{std::string(label), to_bytes(key)}] = to_secret(value);
  return {};
}

// Erasing a record that does not exist succeeds too.
Result<void> InMemoryStorage::erase(std::string_view label, BytesView key) {
  records_.erase({std::string(label), to_bytes(key)});
  return {};
}

// A failed read and an unknown id look the same to the caller: both give nullopt.
std::optional<SecretBytes> InMemoryStorage::external_psk(BytesView psk_id) const {
  auto r = read("Psk", psk_id);
  if (!r || !*r) return std::nullopt;
  return **r;
}

namespace {

// A stored record, decoded. `length`, when given, grows by the length of its encoding.
template <class T>
Result<T> read_record(const Storage& s, std::string_view label, BytesView key, std::size_t* length = nullptr) {
  // Three outcomes are kept apart: the storage's own error is passed on, an absent record becomes
  // kNotFound, and bytes that do not decode become kStorageFailure. Callers turn kNotFound into
  // kStorageFailure where another record promised that this one exists.
  auto raw = s.read(label, key);
  if (!raw) return unexpected(raw.error());
  if (!*raw) return unexpected(Error::kNotFound);
  // Counts the value's bytes only, not the label or key, and adds to what earlier reads put there.
  if (length) *length += (*raw)->size();
  auto v = decode<T>(**raw);
  if (!v) return unexpected(Error::kStorageFailure);  // a stored record that does not decode
  return v;
}

template <class T>
Result<void> write_record(Storage& s, std::string_view label, BytesView key, const T& value) {
  // One writer serves all record types, since several of them hold private keys or epoch secrets.
  Writer w = Writer::for_secrets();
  tls_write(w, value);
  return s.write(label, key, w.bytes());
}

// What store_key_package writes is decoded through this same field list, so a change to the fields
// or their order changes how records already stored are read.
struct KeyPackageRecord {
  KeyPackage key_package;
  SecretBytes init_private_key;
  SecretBytes encryption_private_key;
  MLS_TLS_FIELDS(key_package, init_private_key, encryption_private_key)
};

}  // namespace

Result<void> store_key_package(Storage& storage, const KeyPackageBundle& b) {
  return write_record(storage, "KeyPackage", b.reference(),
                      KeyPackageRecord{b.key_package, b.init_private_key, b.encryption_private_key});
}

// Loading leaves the record in place; removing it takes a separate delete_key_package with the
// same reference.
Result<KeyPackageBundle> load_key_package(const Storage& storage, BytesView reference) {
  auto r = read_record<KeyPackageRecord>(storage, "KeyPackage", reference);
  if (!r) return unexpected(r.error());
  return KeyPackageBundle{std::move(r->key_package), std::move(r->init_private_key),
                          std::move(r->encryption_private_key)};
}

Result<void> delete_key_package(Storage& storage, BytesView reference) { return storage.erase("KeyPackage", reference); }

// The value is the bare private key without any encoding around it, so load_signing_key reads the
// storage directly instead of going through read_record.
Result<void> store_signing_key(Storage& storage, const SigningKey& key) {
  return storage.write("SignatureKeyPair", key.public_key(), key.private_key());
}

Result<SigningKey> load_signing_key(const Storage& storage, BytesView public_key) {
  auto raw = storage.read("SignatureKeyPair", public_key);
  if (!raw) return unexpected(raw.error());
  if (!*raw) return unexpected(Error::kNotFound);
  auto key = SigningKey::from_private(**raw);
  // The public key is derived again from the private one and compared with the key it was looked
  // up by, so a record filed under the wrong public key is refused instead of producing signatures
  // nobody can verify.
  if (!key || key->public_key() != to_bytes(public_key)) return unexpected(Error::kStorageFailure);
  return key;
}

// The stored forms of the group's inner state, in parts that change at different rates.
struct StateCodec {
  // A key the ratchet passed over and still keeps for a late message.
  struct Skipped {
    std::uint32_t generation = 0;
    SecretBytes key;
    SecretBytes nonce;
    MLS_TLS_FIELDS(generation, key, nonce)
  };
  // "SenderRatchet": one ratchet.
  struct Ratchet {
    SecretBytes secret;
    // The generation the secret will yield next, not the last one used; the skipped ones all lie
    // below it.
    std::uint32_t generation = 0;
    std::vector<Skipped> skipped;
    MLS_TLS_FIELDS(secret, generation, skipped)
  };
  // Node secrets are stored with their index because the empty ones are left out.
  struct NodeSecret {
    std::uint32_t node = 0;
    SecretBytes secret;
    MLS_TLS_FIELDS(node, secret)
  };
  // A secret tree without its ratchets: the node secrets still held and the leaves whose ratchets exist,
  // each stored as its own "SenderRatchet" record (the handshake one unless application_only).
  struct Layout {
    // Part of the key of each ratchet record this layout lists, so a wrong epoch here would make
    // those records unfindable.
    std::uint64_t epoch = 0;
    std::uint32_t n_leaves = 0;
    // The same two limits also stand in Config. On load the secret tree takes them from here and
    // the group's configuration takes them from there.
    std::uint32_t out_of_order_tolerance = 0;
    std::uint32_t maximum_forward_distance = 0;
    std::uint8_t application_only = 0;
    std::vector<NodeSecret> node_secrets;
    std::vector<std::uint32_t> leaves;
    MLS_TLS_FIELDS(epoch, n_leaves, out_of_order_tolerance, maximum_forward_distance, application_only,
                   node_secrets, leaves)
  };
  // "MessageSecrets".
  struct Layouts {
    // Both epochs' layouts share one record, so any change to either tree's layout rewrites the
    // two together.
    Layout current;
    std::optional<Layout> past;
    MLS_TLS_FIELDS(current, past)
  };
  // "EpochSecrets": the current epoch's keys, and what the past epoch keeps beside its secret tree.
  struct PastKeys {
    // Must equal the epoch of the past layout in "MessageSecrets"; the two halves of a past epoch
    // live in different records and load compares them.
    std::uint64_t epoch = 0;
    GroupContext context;
    std::vector<Bytes> signature_keys;
    SecretBytes sender_data_secret;
    MLS_TLS_FIELDS(epoch, context, signature_keys, sender_data_secret)
  };
  struct Secrets {
    // Has no names inside: the position alone says which secret a value is, as set by
    // secret_fields.
    std::vector<SecretBytes> values;
    std::optional<PastKeys> past;
    MLS_TLS_FIELDS(values, past)
  };
  struct NodeKey {
    std::uint32_t node = 0;
    SecretBytes private_key;
    Bytes public_key;
    MLS_TLS_FIELDS(node, private_key, public_key)
  };
  // Written by a whole save only. The two switches are stored as bytes, and any value but 0 reads
  // as true.
  struct Config {
    std::uint8_t encrypt_handshake = 1;
    std::uint8_t accept_public_messages = 1;
    std::uint32_t padding = 0;
    std::uint32_t out_of_order_tolerance = 0;
    std::uint32_t maximum_forward_distance = 0;
    MLS_TLS_FIELDS(encrypt_handshake, accept_public_messages, padding, out_of_order_tolerance,
                   maximum_forward_distance)
  };
  struct State {
    std::uint8_t active = 1;
    LeafNode own_leaf_template;
    // Names the "SignatureKeyPair" record that holds the private key; the key itself is not
    // repeated here.
    Bytes signature_public_key;
    MLS_TLS_FIELDS(active, own_leaf_template, signature_public_key)
  };
  struct Queued {
    ProposalRef ref;
    Proposal proposal;
    Sender sender;
    MLS_TLS_FIELDS(ref, proposal, sender)
  };
  struct Resumption {
    std::uint64_t epoch = 0;
    SecretBytes psk;
    MLS_TLS_FIELDS(epoch, psk)
  };

  static constexpr std::string_view kRatchetLabel = "SenderRatchet";

  // The epoch keeps the same leaf's ratchets of two epochs apart. With current epoch 8 and past
  // epoch 7, leaf 3 can have three records: application and handshake for 8, and application for
  // 7.
  static Bytes ratchet_key(const Bytes& group_id, std::uint64_t epoch, LeafIndex leaf, bool handshake) {
    return encode(SenderRatchetKey{group_id, epoch, leaf, static_cast<std::uint8_t>(handshake ? 1 : 0)});
  }

  static Ratchet from(const SenderRatchet& r) {
    Ratchet out{r.secret_, r.generation_, {}};
    // The generation is taken from the map key; the reverse conversion below puts it back both as
    // the map key and inside the KeyAndNonce.
    for (const auto& [g, k] : r.skipped_) out.skipped.push_back({g, k.key, k.nonce});
    return out;
  }
  static SenderRatchet to(const Ratchet& r) {
    SenderRatchet out(r.secret);
    out.generation_ = r.generation;
    for (const auto& s : r.skipped) out.skipped_[s.generation] = KeyAndNonce{s.key, s.nonce, s.generation};
    return out;
  }

  // A fresh tree of 4 leaves gives one node secret, that of root node 3, and no leaves. After leaf
  // 2 was first used it gives nodes 1 and 6 and the leaf list {2}.
  static Layout layout(const SecretTree& t, std::uint64_t epoch) {
    Layout out{epoch, t.n_leaves_, t.config_.out_of_order_tolerance, t.config_.maximum_forward_distance,
               static_cast<std::uint8_t>(t.application_only_ ? 1 : 0), {}, {}};
    for (std::uint32_t n = 0; n < t.node_secrets_.size(); ++n)
      if (!t.node_secrets_[n].empty()) out.node_secrets.push_back({n, t.node_secrets_[n]});
    for (std::uint32_t l = 0; l < t.leaves_.size(); ++l)
      if (t.leaves_[l]) out.leaves.push_back(l);
    return out;
  }
  static Layouts layouts(const Group& g) {
    Layouts out{layout(g.secret_tree_, g.context_.epoch), std::nullopt};
    if (g.past_) out.past = layout(g.past_->secret_tree, g.past_->epoch);
    return out;
  }

  // The "SenderRatchet" keys a layout lists.
  static void ratchet_keys(const Bytes& id, const Layout& l, std::set<Bytes>& out) {
    // Must name exactly the records write_ratchets can write for this layout. A key left out here
    // would never be erased, and an application-only layout leaves out the handshake keys so that
    // they are.
    for (std::uint32_t leaf : l.leaves) {
      out.insert(ratchet_key(id, l.epoch, leaf, false));
      if (!l.application_only) out.insert(ratchet_key(id, l.epoch, leaf, true));
    }
  }
  static std::set<Bytes> ratchet_keys(const Bytes& id, const Layouts& l) {
    std::set<Bytes> out;
    ratchet_keys(id, l.current, out);
    if (l.past) ratchet_keys(id, *l.past, out);
    return out;
  }

  // Writes the ratchets of one tree: those that moved since it was stored, and, when `stored` is given, every
  // one whose key it does not hold; every one when `all`.
  static Result<void> write_ratchets(const SecretTree& t, std::uint64_t epoch, const Bytes& id, Storage& s,
                                     const std::set<Bytes>* stored, bool all) {
    // Dereferences the leaf's ratchets unchecked, so both loops below first make sure that the
    // leaf has some.
    auto write = [&](LeafIndex leaf, bool handshake, const Bytes& key) -> Result<void> {
      const auto& ratchets = t.leaves_[leaf];
      return write_record(s, kRatchetLabel, key, from(handshake ? ratchets->handshake : ratchets->application));
    };
    if (!all && stored == nullptr) {
      // Only the ratchets that moved, in the same order as below, without a walk over every leaf: a message
      // in a large group moves one or two.
      for (const auto& [leaf, handshake] : t.unsaved_ratchets_) {
        // A mark counts only while its ratchet exists: a leaf without ratchets has nothing to
        // write, and an application-only tree's layout lists no handshake record.
        if (leaf >= t.leaves_.size() || !t.leaves_[leaf] || (handshake && t.application_only_)) continue;
        if (auto r = write(leaf, handshake, ratchet_key(id, epoch, leaf, handshake)); !r) return r;
      }
      return {};
    }
    for (LeafIndex leaf = 0; leaf < t.leaves_.size(); ++leaf) {
      if (!t.leaves_[leaf]) continue;
      for (bool handshake : {false, true}) {
        if (handshake && t.application_only_) continue;
        const Bytes key = ratchet_key(id, epoch, leaf, handshake);
        // The last condition covers a ratchet that did not move but is absent from this storage,
        // as when the state was last stored elsewhere. Without it the layout would list a record
        // that load cannot find.
        const bool moved = all || t.unsaved_ratchets_.contains({leaf, handshake}) || (stored && !stored->contains(key));
        if (!moved) continue;
        if (auto r = write(leaf, handshake, key); !r) return r;
      }
    }
    return {};
  }

  // Writes the layouts and the ratchets of a new state over what is stored, and erases the stored ratchets
  // the new state no longer lists.
  static Result<void> write_secret_trees(const Group& g, Storage& s, bool all) {
    const Bytes& id = g.context_.group_id;
    std::set<Bytes> stored;
    // The old layouts have to be read before the new ones overwrite them, as nothing else tells
    // which ratchet records exist. A group stored for the first time has none, and `stored` stays
    // empty.
    auto raw = s.read("MessageSecrets", id);
    if (!raw) return unexpected(raw.error());
    if (*raw) {
      auto old = decode<Layouts>(**raw);
      if (!old) return unexpected(Error::kStorageFailure);
      stored = ratchet_keys(id, *old);
    }
    const Layouts now = layouts(g);
    if (auto r = write_record(s, "MessageSecrets", id, now); !r) return r;
    if (auto r = write_ratchets(g.secret_tree_, g.context_.epoch, id, s, &stored, all); !r) return r;
    if (g.past_)
      if (auto r = write_ratchets(g.past_->secret_tree, g.past_->epoch, id, s, &stored, all); !r) return r;
    // Say epochs 8 and 7 are stored and the new state has 9 and 8. The records of epoch 7 and the
    // handshake ratchets of epoch 8 are erased, while the application ratchets of epoch 8 keep
    // their keys and are rewritten only if they moved.
    const std::set<Bytes> kept = ratchet_keys(id, now);
    for (const Bytes& key : stored)
      if (!kept.contains(key))
        if (auto r = s.erase(kRatchetLabel, key); !r) return r;
    return {};
  }

  // The single place that ties positions in Secrets::values to fields, used for saving and loading
  // alike. Reordering it would load secrets into the wrong fields without an error; adding one
  // makes load refuse records with six values. The pointers refer into `s` and last no longer than
  // it does.
  static std::vector<SecretBytes*> secret_fields(EpochKeys& s) {
    return {&s.sender_data_secret, &s.exporter_secret,     &s.external_secret,
            &s.membership_key,     &s.epoch_authenticator, &s.init_secret};
  }
  // Keeps the order of the group's queue, which load restores by appending.
  static std::vector<Queued> queue(const Group& g) {
    std::vector<Queued> out;
    for (const auto& q : g.proposals_) out.push_back({q.ref, q.proposal, q.sender});
    return out;
  }

  // Assumes the group's other records for this epoch are already stored. In the current epoch, a
  // leaf's first message writes the layouts and both its ratchets, and a later one just the
  // ratchet it moved.
  static Result<void> save_message_state(const Group& g, Storage& s) {
    const Bytes& id = g.context_.group_id;
    if (g.secret_tree_.layout_unsaved_ || (g.past_ && g.past_->secret_tree.layout_unsaved_))
      if (auto r = write_record(s, "MessageSecrets", id, layouts(g)); !r) return r;
    // Passing no `stored` set selects the short path over the marked ratchets. The stored layouts
    // are not read, so nothing is erased here either.
    if (auto r = write_ratchets(g.secret_tree_, g.context_.epoch, id, s, nullptr, false); !r) return r;
    if (g.past_)
      if (auto r = write_ratchets(g.past_->secret_tree, g.past_->epoch, id, s, nullptr, false); !r) return r;
    if (g.queue_unsaved_) return write_record(s, "QueuedProposal", id, queue(g));
    return {};
  }

  // What a commit changes; with `whole`, every record of the group.
  static Result<void> save(const Group& g, Storage& s, bool whole) {
    const Bytes& id = g.context_.group_id;
    Secrets secrets;
    // secret_fields hands out mutable pointers, and the group is const here, so the fields are
    // read from a copy.
    EpochKeys copy = g.secrets_;
    for (auto* f : secret_fields(copy)) secrets.values.push_back(*f);
    // A past epoch without a signature key list is stored with an empty one, so after loading it
    // has a list with no keys in it.
    if (g.past_)
      secrets.past = PastKeys{g.past_->epoch, g.past_->context,
                              g.past_->signature_keys ? g.past_->signature_keys->to_vector() : std::vector<Bytes>{},
                              g.past_->sender_data_secret};
    std::vector<NodeKey> keys;
    for (const auto& [n, kp] : g.keys_.nodes) keys.push_back({n, kp.private_key, kp.public_key});
    std::vector<Resumption> resumption;
    for (const auto& [e, psk] : g.resumption_psks_) resumption.push_back({e, psk});
    const State state{g.active_, g.own_leaf_template_, g.signer_.public_key()};

    if (auto r = write_record(s, "GroupContext", id, g.context_); !r) return r;
    // The tree is stored as its node list without trailing blanks; from_nodes rebuilds the full
    // width on load.
    if (auto r = write_record(s, "Tree", id, g.tree_.to_nodes()); !r) return r;
    // A new-epoch save leaves these two as they were. Changing the configuration or the own leaf
    // index therefore needs a whole save, or load brings back the earlier values.
    if (whole) {
      const Config config{g.config_.encrypt_handshake, g.config_.accept_public_messages, g.config_.padding,
                          g.config_.ratchet.out_of_order_tolerance, g.config_.ratchet.maximum_forward_distance};
      if (auto r = write_record(s, "OwnLeafNodeIndex", id, g.own_leaf_); !r) return r;
      if (auto r = write_record(s, "MlsGroupJoinConfig", id, config); !r) return r;
    }
    if (auto r = write_record(s, "GroupState", id, state); !r) return r;
    if (auto r = write_record(s, "InterimTranscriptHash", id, g.interim_transcript_hash_); !r) return r;
    if (auto r = write_record(s, "EpochSecrets", id, secrets); !r) return r;
    // A whole save writes each existing ratchet whatever its marks say, so it also suits a storage
    // that has never seen this group.
    if (auto r = write_secret_trees(g, s, whole); !r) return r;
    if (auto r = write_record(s, "EpochKeyPairs", id, keys); !r) return r;
    if (auto r = write_record(s, "ResumptionPsk", id, resumption); !r) return r;
    // A new epoch starts with an empty queue: written always, as the state may come from another storage.
    if (auto r = write_record(s, "QueuedProposal", id, queue(g)); !r) return r;
    // The private key is stored by a whole save only, while "GroupState" names its public key on
    // each epoch save. Load needs the record of the key named there.
    if (whole) return store_signing_key(s, g.signer_);
    return {};
  }

  // A secret tree from its layout and its ratchets' records. Its node and leaf vectors are sized from the
  // stored leaf count, so what they take is drawn from `allowance` first, as a decoder draws what its
  // vectors take: a count that the records' bytes cannot account for fails before anything is allocated.
  static Result<SecretTree> tree(const Storage& s, const Bytes& id, const Layout& l, std::size_t& allowance) {
    // The limit is 2147483647 leaves, whose 4294967293 nodes still fit a 32-bit index. The check
    // comes before node_width so that the width cannot overflow.
    if (l.n_leaves > 0 && l.n_leaves > (std::numeric_limits<std::uint32_t>::max() >> 1))
      return unexpected(Error::kStorageFailure);
    SecretTree out;
    const std::size_t nodes = tree_math::node_width(l.n_leaves);
    const std::size_t takes = nodes * sizeof(decltype(out.node_secrets_)::value_type) +
                              std::size_t{l.n_leaves} * sizeof(decltype(out.leaves_)::value_type);
    // For 4 leaves this charges 7 node slots and 4 leaf slots. The allowance is passed by
    // reference, so the past epoch's tree has only what the current one left over.
    if (takes > allowance) return unexpected(Error::kStorageFailure);
    allowance -= takes;
    out.n_leaves_ = l.n_leaves;
    out.config_ = {l.out_of_order_tolerance, l.maximum_forward_distance};
    out.application_only_ = l.application_only != 0;
    out.node_secrets_.resize(nodes);
    out.leaves_.resize(l.n_leaves);
    for (const auto& n : l.node_secrets) {
      // layout never writes an empty secret, so one found here means a damaged record, as does an
      // index beyond the tree.
      if (n.node >= out.node_secrets_.size() || n.secret.empty()) return unexpected(Error::kStorageFailure);
      out.node_secrets_[n.node] = n.secret;
    }
    for (std::uint32_t leaf : l.leaves) {
      // A leaf listed twice is refused as well, as layout lists each leaf at most once.
      if (leaf >= l.n_leaves || out.leaves_[leaf]) return unexpected(Error::kStorageFailure);
      SecretTree::LeafRatchets ratchets;
      for (bool handshake : {false, true}) {
        if (handshake && out.application_only_) continue;
        auto r = read_record<Ratchet>(s, kRatchetLabel, ratchet_key(id, l.epoch, leaf, handshake));
        // The layout promised this record, so its absence is damage to the stored state and not a
        // group that does not exist.
        if (!r) return unexpected(r.error() == Error::kNotFound ? Error::kStorageFailure : r.error());
        (handshake ? ratchets.handshake : ratchets.application) = to(*r);
      }
      out.leaves_[leaf] = std::move(ratchets);
    }
    return out;
  }

  static Result<void> erase(Storage& s, BytesView id_view) {
    const Bytes id = to_bytes(id_view);
    // Ratchet records can only be found through the layouts, so they are erased first and
    // "MessageSecrets" after them. If erasing stops in between, the list is still there for
    // another attempt.
    auto raw = s.read("MessageSecrets", id);
    if (!raw) return unexpected(raw.error());
    if (*raw) {
      auto layouts = decode<Layouts>(**raw);
      if (!layouts) return unexpected(Error::kStorageFailure);
      for (const Bytes& key : ratchet_keys(id, *layouts))
        if (auto r = s.erase(kRatchetLabel, key); !r) return r;
    }
    // "GroupContext" goes last, and it is the record Group::load looks for first. The signing
    // key's record is not among these labels and stays, as it is keyed by public key and not by
    // group.
    for (std::string_view label : {"EpochKeyPairs", "QueuedProposal", "GroupState", "Tree", "MlsGroupJoinConfig",
                                   "EpochSecrets", "MessageSecrets", "ResumptionPsk", "InterimTranscriptHash",
                                   "OwnLeafNodeIndex", "GroupContext"})
      if (auto r = s.erase(label, id); !r) return r;
    return {};
  }

  static Result<Group> load(const Storage& s, BytesView id_view) {
    const Bytes id = to_bytes(id_view);
    Group g;
    auto context = read_record<GroupContext>(s, "GroupContext", id);
    if (!context) return unexpected(context.error());
    // Every other record is keyed by the context's group id when saved: a context of another group (or of
    // a version or suite this library never writes) would save a state that no longer loads under `id`.
    if (context->group_id != id || context->version != kProtocolVersionMls10 || context->cipher_suite != kCipherSuite)
      return unexpected(Error::kStorageFailure);
    g.context_ = std::move(*context);
    // The bytes of the records that size the secret trees: the tree (its members), the trees' layout and
    // the epoch secrets (the past epoch's members' keys).
    std::size_t sizing_bytes = 0;
    // Only three records are counted into sizing_bytes, this one and the two read with it below;
    // the others do not add to what the secret trees may take.
    auto nodes = read_record<RatchetTreeNodes>(s, "Tree", id, &sizing_bytes);
    if (!nodes) return unexpected(nodes.error());
    auto tree_nodes = RatchetTree::from_nodes(*nodes);
    if (!tree_nodes) return unexpected(Error::kStorageFailure);
    g.tree_ = std::move(*tree_nodes);
    auto own = read_record<std::uint32_t>(s, "OwnLeafNodeIndex", id);
    auto config = read_record<Config>(s, "MlsGroupJoinConfig", id);
    auto state = read_record<State>(s, "GroupState", id);
    auto interim = read_record<Bytes>(s, "InterimTranscriptHash", id);
    auto secrets = read_record<Secrets>(s, "EpochSecrets", id, &sizing_bytes);
    auto messages = read_record<Layouts>(s, "MessageSecrets", id, &sizing_bytes);
    auto keys = read_record<std::vector<NodeKey>>(s, "EpochKeyPairs", id);
    auto resumption = read_record<std::vector<Resumption>>(s, "ResumptionPsk", id);
    auto queue = read_record<std::vector<Queued>>(s, "QueuedProposal", id);
    // The nine results are checked together before any is dereferenced, and the first failure in
    // this order is reported. As the group's context exists, a missing one among them means an
    // incomplete state, hence kStorageFailure.
    for (auto e : {own.has_value() ? std::optional<Error>() : own.error(),
                   config.has_value() ? std::optional<Error>() : config.error(),
                   state.has_value() ? std::optional<Error>() : state.error(),
                   interim.has_value() ? std::optional<Error>() : interim.error(),
                   secrets.has_value() ? std::optional<Error>() : secrets.error(),
                   messages.has_value() ? std::optional<Error>() : messages.error(),
                   keys.has_value() ? std::optional<Error>() : keys.error(),
                   resumption.has_value() ? std::optional<Error>() : resumption.error(),
                   queue.has_value() ? std::optional<Error>() : queue.error()})
      if (e) return unexpected(*e == Error::kNotFound ? Error::kStorageFailure : *e);
    g.own_leaf_ = *own;
    g.config_ = {config->encrypt_handshake != 0, config->accept_public_messages != 0, config->padding,
                 {config->out_of_order_tolerance, config->maximum_forward_distance}};
    g.active_ = state->active != 0;
    g.own_leaf_template_ = std::move(state->own_leaf_template);
    // The signer is found through the public key in "GroupState", and load_signing_key checks that
    // the private key belongs to it.
    auto signer = load_signing_key(s, state->signature_public_key);
    if (!signer) return unexpected(signer.error() == Error::kNotFound ? Error::kStorageFailure : signer.error());
    g.signer_ = std::move(*signer);
    g.interim_transcript_hash_ = std::move(*interim);
    auto fields = secret_fields(g.secrets_);
    // Checked before the loop, which indexes the stored values by field position.
    if (secrets->values.size() != fields.size()) return unexpected(Error::kStorageFailure);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = std::move(secrets->values[i]);
    // The current layout must belong to the context's epoch, and the past epoch must be present in
    // both records or in neither; the code below dereferences secrets->past on the strength of
    // this.
    if (messages->current.epoch != g.context_.epoch || messages->past.has_value() != secrets->past.has_value())
      return unexpected(Error::kStorageFailure);
    // The allowance grows with the bytes actually stored above a fixed floor, so a short record
    // that claims a huge leaf count fails in tree.
    std::size_t allowance = kDecodeAllowanceFloor + kDecodeAllowanceFactor * sizing_bytes;
    auto current = tree(s, id, messages->current, allowance);
    if (!current) return unexpected(current.error());
    g.secret_tree_ = std::move(*current);
    if (messages->past) {
      PastKeys& past = *secrets->past;
      // A past tree that still had handshake ratchets is refused, since a past epoch keeps
      // application keys only.
      if (messages->past->epoch != past.epoch || !messages->past->application_only)
        return unexpected(Error::kStorageFailure);
      auto past_tree = tree(s, id, *messages->past, allowance);
      if (!past_tree) return unexpected(past_tree.error());
      g.past_ = PastEpoch{past.epoch, std::move(past.context),
                          std::make_shared<const LeafSignatureKeys>(past.signature_keys), std::move(*past_tree),
                          std::move(past.sender_data_secret)};
    }
    // Keyed by node, so of two entries for the same node the later one stays.
    for (auto& k : *keys) g.keys_.nodes[k.node] = KemKeyPair{std::move(k.private_key), std::move(k.public_key)};
    for (auto& r : *resumption) g.resumption_psks_[r.epoch] = std::move(r.psk);
    for (auto& q : *queue) g.proposals_.push_back({std::move(q.ref), std::move(q.proposal), q.sender});
    // The trees built above start with layout_unsaved_ set, although storage already holds exactly
    // this state. Without this call the next message save would write the layouts again for
    // nothing.
    g.mark_saved();
    return g;
  }
};

Result<void> erase_group(Storage& storage, BytesView group_id) { return StateCodec::erase(storage, group_id); }

// These differ in the `whole` flag. save_new_epoch leaves out the configuration, the own leaf
// index and the signing key, so it needs a storage that an earlier save has filled; on an empty
// one it would leave a group that load refuses.
Result<void> Group::save(Storage& storage) const { return StateCodec::save(*this, storage, true); }
Result<void> Group::save_new_epoch(Storage& storage) const { return StateCodec::save(*this, storage, false); }
Result<void> Group::save_message_state(Storage& storage) const {
  return StateCodec::save_message_state(*this, storage);
}
Result<Group> Group::load(const Storage& storage, BytesView group_id) {
  // Looks for the context before anything is decoded, so an unknown group is reported as
  // kNotFound, while a storage that fails to read passes on its own error.
  auto probe = storage.read("GroupContext", group_id);
  if (!probe) return unexpected(probe.error());
  if (!*probe) return unexpected(Error::kNotFound);
  return StateCodec::load(storage, group_id);
}

}  // namespace mls
