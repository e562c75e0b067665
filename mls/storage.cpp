#include "mls/storage.h"

#include "mls/codec.h"
#include "mls/group.h"
#include "mls/labeled.h"

namespace mls {

Result<std::optional<SecretBytes>> InMemoryStorage::read(std::string_view label, BytesView key) const {
  auto it = records_.find({std::string(label), to_bytes(key)});
  if (it == records_.end()) return std::optional<SecretBytes>();
  return std::optional<SecretBytes>(it->second);
}

Result<void> InMemoryStorage::write(std::string_view label, BytesView key, BytesView value) {
  records_[{std::string(label), to_bytes(key)}] = to_secret(value);
  return {};
}

Result<void> InMemoryStorage::erase(std::string_view label, BytesView key) {
  records_.erase({std::string(label), to_bytes(key)});
  return {};
}

std::optional<SecretBytes> InMemoryStorage::external_psk(BytesView psk_id) const {
  auto r = read("Psk", psk_id);
  if (!r || !*r) return std::nullopt;
  return **r;
}

namespace {

template <class T>
Result<T> read_record(const Storage& s, std::string_view label, BytesView key) {
  auto raw = s.read(label, key);
  if (!raw) return unexpected(raw.error());
  if (!*raw) return unexpected(Error::kNotFound);
  auto v = decode<T>(**raw);
  if (!v) return unexpected(Error::kStorageFailure);  // a stored record that does not decode
  return v;
}

template <class T>
Result<void> write_record(Storage& s, std::string_view label, BytesView key, const T& value) {
  Writer w;
  tls_write(w, value);
  Bytes bytes = std::move(w).take();
  auto r = s.write(label, key, bytes);
  secure_wipe(bytes.data(), bytes.size());
  return r;
}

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

Result<KeyPackageBundle> load_key_package(const Storage& storage, BytesView reference) {
  auto r = read_record<KeyPackageRecord>(storage, "KeyPackage", reference);
  if (!r) return unexpected(r.error());
  return KeyPackageBundle{std::move(r->key_package), std::move(r->init_private_key),
                          std::move(r->encryption_private_key)};
}

Result<void> delete_key_package(Storage& storage, BytesView reference) { return storage.erase("KeyPackage", reference); }

Result<void> store_signing_key(Storage& storage, const SigningKey& key) {
  return storage.write("SignatureKeyPair", key.public_key(), key.private_key());
}

Result<SigningKey> load_signing_key(const Storage& storage, BytesView public_key) {
  auto raw = storage.read("SignatureKeyPair", public_key);
  if (!raw) return unexpected(raw.error());
  if (!*raw) return unexpected(Error::kNotFound);
  auto key = SigningKey::from_private(**raw);
  if (!key || key->public_key() != to_bytes(public_key)) return unexpected(Error::kStorageFailure);
  return key;
}

// The stored forms of the group's inner state.
struct StateCodec {
  struct Skipped {
    std::uint32_t generation = 0;
    SecretBytes key;
    SecretBytes nonce;
    MLS_TLS_FIELDS(generation, key, nonce)
  };
  struct Ratchet {
    SecretBytes secret;
    std::uint32_t generation = 0;
    std::vector<Skipped> skipped;
    MLS_TLS_FIELDS(secret, generation, skipped)
  };
  struct LeafRatchets {
    Ratchet handshake;
    Ratchet application;
    MLS_TLS_FIELDS(handshake, application)
  };
  struct Tree {
    std::uint32_t n_leaves = 0;
    std::uint32_t out_of_order_tolerance = 0;
    std::uint32_t maximum_forward_distance = 0;
    std::vector<SecretBytes> node_secrets;
    std::vector<std::optional<LeafRatchets>> leaves;
    MLS_TLS_FIELDS(n_leaves, out_of_order_tolerance, maximum_forward_distance, node_secrets, leaves)
  };
  struct Past {
    std::uint64_t epoch = 0;
    GroupContext context;
    std::vector<Bytes> signature_keys;
    Tree secret_tree;
    SecretBytes sender_data_secret;
    MLS_TLS_FIELDS(epoch, context, signature_keys, secret_tree, sender_data_secret)
  };
  struct MessageSecrets {
    Tree current;
    std::optional<Past> past;
    MLS_TLS_FIELDS(current, past)
  };
  struct Secrets {
    std::vector<SecretBytes> values;
    MLS_TLS_FIELDS(values)
  };
  struct NodeKey {
    std::uint32_t node = 0;
    SecretBytes private_key;
    Bytes public_key;
    MLS_TLS_FIELDS(node, private_key, public_key)
  };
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

  static Ratchet from(const SenderRatchet& r) {
    Ratchet out{r.secret_, r.generation_, {}};
    for (const auto& [g, k] : r.skipped_) out.skipped.push_back({g, k.key, k.nonce});
    return out;
  }
  static SenderRatchet to(const Ratchet& r) {
    SenderRatchet out(r.secret);
    out.generation_ = r.generation;
    for (const auto& s : r.skipped) out.skipped_[s.generation] = KeyAndNonce{s.key, s.nonce, s.generation};
    return out;
  }
  static Tree from(const SecretTree& t) {
    Tree out{t.n_leaves_, t.config_.out_of_order_tolerance, t.config_.maximum_forward_distance, t.node_secrets_, {}};
    for (const auto& l : t.leaves_) {
      if (l) {
        out.leaves.push_back(LeafRatchets{from(l->handshake), from(l->application)});
      } else {
        out.leaves.emplace_back();
      }
    }
    return out;
  }
  static Result<SecretTree> to(const Tree& t) {
    if (t.node_secrets.size() != tree_math::node_width(t.n_leaves) || t.leaves.size() != t.n_leaves)
      return unexpected(Error::kStorageFailure);
    SecretTree out;
    out.n_leaves_ = t.n_leaves;
    out.config_ = {t.out_of_order_tolerance, t.maximum_forward_distance};
    out.node_secrets_ = t.node_secrets;
    for (const auto& l : t.leaves) {
      if (l) {
        out.leaves_.push_back(SecretTree::LeafRatchets{to(l->handshake), to(l->application)});
      } else {
        out.leaves_.emplace_back();
      }
    }
    return out;
  }
  static std::vector<SecretBytes*> secret_fields(EpochKeys& s) {
    return {&s.sender_data_secret, &s.exporter_secret,     &s.external_secret,
            &s.membership_key,     &s.epoch_authenticator, &s.init_secret};
  }

  static MessageSecrets message_secrets(const Group& g) {
    MessageSecrets messages{from(g.secret_tree_), std::nullopt};
    if (g.past_)
      messages.past = Past{g.past_->epoch, g.past_->context, g.past_->signature_keys, from(g.past_->secret_tree),
                           g.past_->sender_data_secret};
    return messages;
  }
  static std::vector<Queued> queue(const Group& g) {
    std::vector<Queued> out;
    for (const auto& q : g.proposals_) out.push_back({q.ref, q.proposal, q.sender});
    return out;
  }

  static Result<void> save_message_state(const Group& g, Storage& s) {
    const Bytes& id = g.context_.group_id;
    if (auto r = write_record(s, "MessageSecrets", id, message_secrets(g)); !r) return r;
    return write_record(s, "QueuedProposal", id, queue(g));
  }

  static Result<void> save(const Group& g, Storage& s) {
    const Bytes& id = g.context_.group_id;
    auto check = [](Result<void> r) { return r; };
    Secrets secrets;
    EpochKeys copy = g.secrets_;
    for (auto* f : secret_fields(copy)) secrets.values.push_back(*f);
    const MessageSecrets messages = message_secrets(g);
    std::vector<NodeKey> keys;
    for (const auto& [n, kp] : g.keys_.nodes) keys.push_back({n, kp.private_key, kp.public_key});
    const std::vector<Queued> queued = queue(g);
    std::vector<Resumption> resumption;
    for (const auto& [e, psk] : g.resumption_psks_) resumption.push_back({e, psk});
    const Config config{g.config_.encrypt_handshake, g.config_.accept_public_messages, g.config_.padding,
                        g.config_.ratchet.out_of_order_tolerance, g.config_.ratchet.maximum_forward_distance};
    const State state{g.active_, g.own_leaf_template_, g.signer_.public_key()};

    for (auto r : {check(write_record(s, "GroupContext", id, g.context_)),
                   check(write_record(s, "Tree", id, g.tree_.to_nodes())),
                   check(write_record(s, "OwnLeafNodeIndex", id, g.own_leaf_)),
                   check(write_record(s, "MlsGroupJoinConfig", id, config)),
                   check(write_record(s, "GroupState", id, state)),
                   check(write_record(s, "InterimTranscriptHash", id, g.interim_transcript_hash_)),
                   check(write_record(s, "EpochSecrets", id, secrets)),
                   check(write_record(s, "MessageSecrets", id, messages)),
                   check(write_record(s, "EpochKeyPairs", id, keys)),
                   check(write_record(s, "ResumptionPsk", id, resumption)),
                   check(write_record(s, "QueuedProposal", id, queued)),
                   store_signing_key(s, g.signer_)})
      if (!r) return r;
    return {};
  }

  static Result<Group> load(const Storage& s, BytesView id) {
    Group g;
    auto context = read_record<GroupContext>(s, "GroupContext", id);
    if (!context) return unexpected(context.error());
    g.context_ = std::move(*context);
    auto nodes = read_record<RatchetTreeNodes>(s, "Tree", id);
    if (!nodes) return unexpected(nodes.error());
    auto tree = RatchetTree::from_nodes(*nodes);
    if (!tree) return unexpected(Error::kStorageFailure);
    g.tree_ = std::move(*tree);
    auto own = read_record<std::uint32_t>(s, "OwnLeafNodeIndex", id);
    auto config = read_record<Config>(s, "MlsGroupJoinConfig", id);
    auto state = read_record<State>(s, "GroupState", id);
    auto interim = read_record<Bytes>(s, "InterimTranscriptHash", id);
    auto secrets = read_record<Secrets>(s, "EpochSecrets", id);
    auto messages = read_record<MessageSecrets>(s, "MessageSecrets", id);
    auto keys = read_record<std::vector<NodeKey>>(s, "EpochKeyPairs", id);
    auto resumption = read_record<std::vector<Resumption>>(s, "ResumptionPsk", id);
    auto queue = read_record<std::vector<Queued>>(s, "QueuedProposal", id);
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
    auto signer = load_signing_key(s, state->signature_public_key);
    if (!signer) return unexpected(signer.error() == Error::kNotFound ? Error::kStorageFailure : signer.error());
    g.signer_ = std::move(*signer);
    g.interim_transcript_hash_ = std::move(*interim);
    auto fields = secret_fields(g.secrets_);
    if (secrets->values.size() != fields.size()) return unexpected(Error::kStorageFailure);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = std::move(secrets->values[i]);
    auto current = to(messages->current);
    if (!current) return unexpected(current.error());
    g.secret_tree_ = std::move(*current);
    if (messages->past) {
      auto past_tree = to(messages->past->secret_tree);
      if (!past_tree) return unexpected(past_tree.error());
      past_tree->keep_application_only();
      g.past_ = PastEpoch{messages->past->epoch, std::move(messages->past->context),
                          std::move(messages->past->signature_keys), std::move(*past_tree),
                          std::move(messages->past->sender_data_secret)};
    }
    for (auto& k : *keys) g.keys_.nodes[k.node] = KemKeyPair{std::move(k.private_key), std::move(k.public_key)};
    for (auto& r : *resumption) g.resumption_psks_[r.epoch] = std::move(r.psk);
    for (auto& q : *queue) g.proposals_.push_back({std::move(q.ref), std::move(q.proposal), q.sender});
    return g;
  }
};

Result<void> Group::save(Storage& storage) const { return StateCodec::save(*this, storage); }
Result<void> Group::save_message_state(Storage& storage) const {
  return StateCodec::save_message_state(*this, storage);
}
Result<Group> Group::load(const Storage& storage, BytesView group_id) {
  auto probe = storage.read("GroupContext", group_id);
  if (!probe) return unexpected(probe.error());
  if (!*probe) return unexpected(Error::kNotFound);
  return StateCodec::load(storage, group_id);
}

}  // namespace mls
