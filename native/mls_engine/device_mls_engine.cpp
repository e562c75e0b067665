#include "native/mls_engine/device_mls_engine.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/crash_point.h"
#include "base/text.h"
#include "core/content/signature_key_pair.h"
#include "core/content/signing_inputs.h"
#include "core/keys/recovery.h"
#include "core/trust/trust_doc.h"
#include "mls/codec.h"
#include "mls/key_package.h"
#include "mls/storage.h"
#include "native/actor/actor_text.h"
#include "native/mls_engine/commit_choice.h"
#include "native/mls_engine/mls_config.h"
#include "native/mls_engine/staged_storage.h"

namespace velnor::native {

namespace {

using mls::Bytes;
using mls::BytesView;
using mls::SecretBytes;

// The engine's own error texts.
constexpr std::string_view kExpectedWelcome = "expected a Welcome";
constexpr std::string_view kExpectedProposal = "expected a Proposal";
constexpr std::string_view kGroupExists = "a group with this id already exists";
constexpr std::string_view kCommitPending = "the group has a pending commit";
constexpr std::string_view kProposalsQueued = "the group has proposals waiting to be committed";
constexpr std::string_view kNoWelcome = "the commit made no Welcome";
constexpr std::string_view kNoReference = "the key package reference could not be computed";

BytesView view(const MlsBytes& b) { return {b.data(), b.size()}; }
MlsBytes copy(BytesView b) { return MlsBytes(b.begin(), b.end()); }
std::string_view as_text(const MlsBytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

CoreError crypto(std::string_view text) { return CoreError::crypto(std::string(text)); }

std::uint64_t now_seconds() { return mls::system_time_seconds(); }

/// The identity of a basic credential; none for any other credential type.
const Bytes* basic_identity(const mls::LeafNode& leaf) {
  if (leaf.credential.credential_type != mls::credential_type::kBasic) return nullptr;
  return &leaf.credential.identity;
}

/// The credential identity of the member at `leaf` as text; empty for a blank leaf or another credential.
std::string leaf_identity(const mls::RatchetTree& tree, mls::LeafIndex leaf) {
  const mls::LeafNode* node = tree.leaf(leaf);
  const Bytes* id = node ? basic_identity(*node) : nullptr;
  return id ? utf8_lossy(std::span<const std::uint8_t>(*id)) : std::string();
}

/// Content type of a framed message; none for a Welcome, GroupInfo or KeyPackage.
std::optional<mls::ContentType> framed_content_type(const mls::MlsMessage& m) {
  if (const auto* pm = std::get_if<mls::PrivateMessage>(&m.message)) return pm->content_type;
  if (const auto* pub = std::get_if<mls::PublicMessage>(&m.message)) return pub->content.content_type();
  return std::nullopt;
}

bool verify_triple(const proto::DeviceAttestation& a) {
  const auto payload = build_signed_triple(a.user_id, a.device_id, a.leaf_key);
  return mls::ed25519_verify(a.identity_key, payload, a.signature);
}

}  // namespace

DeviceMlsEngine::DeviceMlsEngine(MlsProviderHandle provider, mls::SigningKey device_key, std::string client_name,
                                 mls::SigningKey cross_signing_key)
    : provider_(std::move(provider)),
      device_key_(std::move(device_key)),
      credential_identity_(client_name.begin(), client_name.end()),
      credential_key_(device_key_.public_key()),
      cross_signing_key_(std::move(cross_signing_key)) {}

CoreError DeviceMlsEngine::library_error(mls::Error e) const {
  auto stored = provider_->take_last_error();
  if (e == mls::Error::kStorageFailure && stored) return CoreError::crypto(mls_kv_error_text(*stored));
  return crypto(mls::error_text(e));
}

CoreResult<DeviceMlsEngine::Loaded*> DeviceMlsEngine::load(const MlsBytes& group_id) {
  for (const MlsBytes& id : undone_->with([](std::vector<MlsBytes>& v) { return std::exchange(v, {}); }))
    groups_.erase(id);
  if (auto it = groups_.find(group_id); it != groups_.end()) return &it->second;
  provider_->take_last_error();
  auto group = mls::Group::load(*provider_, view(group_id));
  if (!group) {
    if (group.error() == mls::Error::kNotFound) return unexpected(CoreError::not_found());
    return unexpected(library_error(group.error()));
  }
  auto pending = provider_->pending_commit(view(group_id));
  if (!pending) return unexpected(CoreError::crypto(mls_kv_error_text(pending.error())));
  auto [it, inserted] =
      groups_.insert_or_assign(group_id, Loaded{std::move(*group), pending->has_value(), std::nullopt});
  return &it->second;
}

KvResult<void> DeviceMlsEngine::stored(mls::Result<void> r) const {
  if (r) return {};
  auto e = provider_->take_last_error();
  return unexpected(e ? std::move(*e) : MlsKvError::serialization());
}

template <class F>
CoreResult<void> DeviceMlsEngine::persist(const MlsBytes& group_id, F&& write) {
  provider_->take_last_error();
  auto undone = [weak = std::weak_ptr(undone_), group_id] {
    if (auto groups = weak.lock()) groups->with([&](std::vector<MlsBytes>& v) { v.push_back(group_id); });
  };
  auto done = provider_->kv().transaction(std::forward<F>(write), undone);
  if (done) return {};
  groups_.erase(group_id);
  return unexpected(CoreError::crypto(mls_kv_error_text(done.error())));
}

CoreResult<void> DeviceMlsEngine::apply_next(const MlsBytes& group_id, Loaded& loaded, mls::Group next) {
  const std::uint64_t previous_epoch = loaded.group.epoch();
  const mls::LeafIndex previous_leaf = loaded.group.own_leaf();
  auto written = persist(group_id, [&]() -> KvResult<void> {
    if (auto s = stored(next.save_new_epoch(*provider_)); !s) return s;
    if (next.epoch() != previous_epoch)
      if (auto e = provider_->erase_epoch_key_pairs(group_id, previous_epoch, previous_leaf); !e) return e;
    // The group state was just written whole, with no staged state inside it.
    auto dropped = provider_->drop_pending_commit_record(group_id);
    crash_point(CrashPoint::kEpochWriting);
    return dropped;
  });
  if (!written) return written;
  loaded.group = std::move(next);
  loaded.group.mark_saved();
  loaded.pending = false;
  loaded.staged.reset();
  return {};
}

CoreResult<void> DeviceMlsEngine::persist_messages(const MlsBytes& group_id, Loaded& loaded) {
  auto written = persist(group_id, [&] { return stored(loaded.group.save_message_state(*provider_)); });
  if (written) loaded.group.mark_saved();
  return written;
}

CoreResult<void> DeviceMlsEngine::operational(const Loaded& loaded) const {
  if (!loaded.group.active()) return unexpected(crypto(mls::error_text(mls::Error::kGroupInactive)));
  if (loaded.pending) return unexpected(crypto(kCommitPending));
  return {};
}

CoreResult<mls::CreatedCommit> DeviceMlsEngine::stage_commit(const MlsBytes& group_id, Loaded& loaded,
                                                             const mls::CommitOptions& options) {
  if (auto ok = operational(loaded); !ok) return unexpected(std::move(ok.error()));
  // Of the queued proposals, only those this device commits as its own doing (commit_choice.h).
  CommitChoice choice = choose_queued_proposals(loaded.group, options.proposals);
  mls::CommitOptions chosen = options;
  chosen.queued = std::move(choice.taken);
  // The commit works on a copy, so that memory changes only once the store holds the change.
  mls::Group current = loaded.group;
  provider_->take_last_error();
  auto created = current.commit(chosen, *provider_, now_seconds());
  if (!created) return unexpected(library_error(created.error()));
  // The staged state carries no key of the epoch it leaves: this epoch goes on reading (and deleting the
  // keys of) messages until the commit is merged, and a copy of its keys as they were now would let a
  // stolen database read those messages again. Merging attaches the epoch's keys as they are by then.
  created->next->forget_past_epoch_keys();
  StagedStorage staged(*provider_);
  if (auto s = created->next->save(staged); !s) return unexpected(library_error(s.error()));
  const SecretBytes next_state = staged.serialize();
  // The commit used a handshake generation of the current epoch: keep that with the staged next state.
  auto written = persist(group_id, [&]() -> KvResult<void> {
    if (auto s = stored(current.save_message_state(*provider_)); !s) return s;
    return provider_->set_pending_commit(group_id, next_state);
  });
  if (!written) return unexpected(std::move(written.error()));
  crash_point(CrashPoint::kCommitStaged);
  if (choice.left_out > 0)
    actor::write_stderr_line("velnor: a commit leaves " + std::to_string(choice.left_out) +
                             " proposal(s) of other members uncommitted: only a member's own leaving is committed "
                             "for it");
  loaded.group = std::move(current);
  loaded.group.mark_saved();
  loaded.pending = true;
  // The callers take the commit's messages; the next state stays here.
  loaded.staged = std::move(*created->next);
  created->next.reset();
  return std::move(*created);
}

std::string DeviceMlsEngine::identity_fingerprint() { return fmt_identity_fingerprint(cross_signing_key_.public_key()); }

void DeviceMlsEngine::set_credential_identity(const MlsBytes& identity) {
  credential_identity_ = identity;
  credential_key_ = device_key_.public_key();
}

CoreResult<std::optional<std::uint32_t>> DeviceMlsEngine::find_member(const MlsBytes& group_id,
                                                                      const MlsBytes& identity) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  const auto& tree = (*loaded)->group.tree();
  for (mls::LeafIndex l : tree.members()) {
    const mls::LeafNode* leaf = tree.leaf(l);
    if (!leaf) continue;
    const Bytes* id = basic_identity(*leaf);
    if (id && *id == identity) return std::optional<std::uint32_t>(l);
  }
  return std::optional<std::uint32_t>();
}

CoreResult<std::vector<MemberFingerprint>> DeviceMlsEngine::member_fingerprints(const MlsBytes& group_id) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  std::vector<MemberFingerprint> out;
  const mls::Group& group = (*loaded)->group;
  const auto& tree = group.tree();
  for (mls::LeafIndex l : tree.members()) {
    const mls::LeafNode* leaf = tree.leaf(l);
    if (!leaf) continue;
    const Bytes* id = basic_identity(*leaf);
    // This device's leaf is the one the group keeps as its own, under the device key; a leaf of a group
    // that removed this device is never its own, whoever took its place.
    const bool own = group.active() && l == group.own_leaf() && leaf->signature_key == device_key_.public_key();
    out.push_back({id ? utf8_lossy(std::span<const std::uint8_t>(*id)) : std::string(),
                   fmt_identity_fingerprint(leaf->signature_key), copy(leaf->signature_key), l, own});
  }
  return out;
}

CoreResult<std::vector<std::string>> DeviceMlsEngine::member_identities(const MlsBytes& group_id) {
  auto members = member_fingerprints(group_id);
  if (!members) return unexpected(std::move(members.error()));
  std::vector<std::string> out;
  out.reserve(members->size());
  for (auto& m : *members) out.push_back(std::move(m.identity));
  return out;
}

bool DeviceMlsEngine::verify_attestation(const proto::DeviceAttestation& attestation, const MlsBytes& leaf_key) {
  if (attestation.leaf_key != leaf_key) return false;
  return verify_triple(attestation);
}

CoreResult<NewKeyPackage> DeviceMlsEngine::new_key_package() {
  mls::KeyPackageOptions options;
  options.credential = mls::Credential::basic(credential_identity_);
  options.capabilities = engine_capabilities();
  options.lifetime = engine_lifetime(now_seconds());
  auto bundle = mls::create_key_package(device_key_, options);
  if (!bundle) return unexpected(library_error(bundle.error()));
  provider_->take_last_error();
  if (auto s = mls::store_key_package(*provider_, *bundle); !s) return unexpected(library_error(s.error()));
  NewKeyPackage out{mls::encode(bundle->key_package), bundle->reference()};
  // The reference is how the server and a Welcome name the key package: without it, it cannot be used.
  if (out.reference.empty()) return unexpected(crypto(kNoReference));
  return out;
}

CoreResult<void> DeviceMlsEngine::create_group(const MlsBytes& group_id) {
  provider_->take_last_error();
  auto probe = provider_->read(mls_label::kGroupContext, view(group_id));
  if (!probe) return unexpected(library_error(probe.error()));
  if (*probe) return unexpected(crypto(kGroupExists));
  mls::KeyPackageOptions options;
  options.credential = mls::Credential::basic(credential_identity_);
  options.capabilities = engine_capabilities();
  options.lifetime = engine_lifetime(now_seconds());
  auto own = mls::create_key_package(device_key_, options);
  if (!own) return unexpected(library_error(own.error()));
  auto group = mls::Group::create(group_id, device_key_, *own, engine_group_config());
  if (!group) return unexpected(library_error(group.error()));
  return persist(group_id, [&] { return stored(group->save(*provider_)); });
}

void DeviceMlsEngine::forget_group(const MlsBytes& group_id) {
  groups_.erase(group_id);
  provider_->take_last_error();
  auto erased = persist(group_id, [&]() -> KvResult<void> {
    auto probe = provider_->read(mls_label::kGroupContext, view(group_id));
    if (!probe) return stored(unexpected(probe.error()));
    if (!*probe) return {};  // nothing stored under this id
    return stored(mls::erase_group(*provider_, view(group_id)));
  });
  if (!erased) {
    std::string line = "velnor: the records of a left group could not be deleted (";
    line += core_error_text(std::move(erased.error()));
    line += ")";
    actor::write_stderr_line(line);
  }
}

CoreResult<std::uint64_t> DeviceMlsEngine::epoch(const MlsBytes& group_id) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  return (*loaded)->group.epoch();
}

CoreResult<AddMemberCommit> DeviceMlsEngine::add_member(const MlsBytes& group_id, const MlsBytes& key_package) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  auto kp = mls::decode<mls::KeyPackage>(view(key_package));
  if (!kp) return unexpected(crypto(mls::error_text(kp.error())));
  if (auto v = mls::validate_key_package(*kp, now_seconds()); !v) return unexpected(crypto(mls::error_text(v.error())));
  mls::CommitOptions options;
  options.proposals.push_back(mls::Proposal{mls::Add{std::move(*kp)}});
  auto created = stage_commit(group_id, **loaded, options);
  if (!created) return unexpected(std::move(created.error()));
  if (!created->welcome) return unexpected(crypto(kNoWelcome));
  return AddMemberCommit{std::move(created->commit_message), std::move(*created->welcome)};
}

CoreResult<MlsBytes> DeviceMlsEngine::commit_message(const MlsBytes& group_id, const mls::CommitOptions& options) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  auto created = stage_commit(group_id, **loaded, options);
  if (!created) return unexpected(std::move(created.error()));
  return std::move(created->commit_message);
}

CoreResult<MlsBytes> DeviceMlsEngine::remove_member(const MlsBytes& group_id, std::uint32_t leaf) {
  mls::CommitOptions options;
  options.proposals.push_back(mls::Proposal{mls::Remove{leaf}});
  return commit_message(group_id, options);
}

CoreResult<MlsBytes> DeviceMlsEngine::self_update(const MlsBytes& group_id) {
  mls::CommitOptions options;
  options.force_path = true;
  return commit_message(group_id, options);
}

CoreResult<MlsBytes> DeviceMlsEngine::leave_group(const MlsBytes& group_id) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  if (auto ok = operational(g); !ok) return unexpected(std::move(ok.error()));
  provider_->take_last_error();
  auto proposal = g.group.propose_self_remove();
  if (!proposal) return unexpected(library_error(proposal.error()));
  if (auto s = persist_messages(group_id, g); !s) return unexpected(std::move(s.error()));
  return std::move(*proposal);
}

CoreResult<void> DeviceMlsEngine::merge_pending_commit(const MlsBytes& group_id) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  if (!g.pending) {
    if (!g.group.active()) return unexpected(crypto(mls::error_text(mls::Error::kGroupInactive)));
    return {};
  }
  mls::Group next;
  if (g.staged) {
    next = std::move(*g.staged);
    g.staged.reset();
  } else {
    auto bytes = provider_->pending_commit(view(group_id));
    if (!bytes) return unexpected(CoreError::crypto(mls_kv_error_text(bytes.error())));
    StagedStorage staged(*provider_);
    if (!*bytes || !staged.deserialize(**bytes))
      return unexpected(CoreError::crypto(mls_kv_error_text(MlsKvError::serialization())));
    provider_->take_last_error();
    auto from_store = mls::Group::load(staged, view(group_id));
    if (!from_store) return unexpected(library_error(from_store.error()));
    next = std::move(*from_store);
  }
  // What this epoch read since the commit was staged stays read in the epoch it becomes.
  next.adopt_past_epoch(g.group);
  return apply_next(group_id, g, std::move(next));
}

CoreResult<void> DeviceMlsEngine::clear_pending_commit(const MlsBytes& group_id) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  if (!g.pending) return {};
  if (auto p = persist(group_id, [&] { return provider_->clear_pending_commit(view(group_id)); }); !p)
    return p;
  g.pending = false;
  g.staged.reset();
  return {};
}

CoreResult<JoinedGroup> DeviceMlsEngine::join_from_welcome(const MlsBytes& welcome_bytes) {
  auto message = mls::decode<mls::MlsMessage>(view(welcome_bytes));
  if (!message) return unexpected(crypto(mls::error_text(message.error())));
  const auto* welcome = std::get_if<mls::Welcome>(&message->message);
  if (!welcome) return unexpected(crypto(kExpectedWelcome));

  // The first of this device's key packages the Welcome is addressed to. It stays stored until the joined
  // group is: a Welcome that fails (a modified copy, a group already here) leaves it for the genuine one.
  std::optional<mls::KeyPackageBundle> bundle;
  provider_->take_last_error();
  for (const auto& secrets : welcome->secrets) {
    auto found = mls::load_key_package(*provider_, secrets.new_member);
    if (found) {
      bundle = std::move(*found);
      break;
    }
    if (found.error() != mls::Error::kNotFound) return unexpected(library_error(found.error()));
  }
  if (!bundle) return unexpected(crypto(mls::error_text(mls::Error::kNoMatchingKeyPackage)));

  auto group = mls::Group::join(*welcome, *bundle, device_key_, *provider_, std::nullopt, engine_group_config());
  if (!group) return unexpected(library_error(group.error()));
  auto probe = provider_->read(mls_label::kGroupContext, group->group_id());
  if (!probe) return unexpected(library_error(probe.error()));
  const MlsBytes id = group->group_id();
  if (*probe) {
    // A group this device is a member of is never given up for a Welcome: nothing ties the group joined to
    // the one held (anyone holding one of this device's key packages can make a group of that id at any
    // epoch). Only once a commit it read removed this device (the group inactive) does a Welcome of that
    // id, when a member adds it again, take the old state's place.
    auto held = load(id);
    if (!held) return unexpected(std::move(held.error()));
    if ((*held)->group.active()) return unexpected(crypto(kGroupExists));
    groups_.erase(id);
  }
  const bool replaces = probe->has_value();
  // The group, the end of its key package and of what it replaces are one write.
  auto written = persist(id, [&]() -> KvResult<void> {
    if (replaces) {
      if (auto s = stored(mls::erase_group(*provider_, view(id))); !s) return s;
    }
    if (auto s = stored(group->save(*provider_)); !s) return s;
    return stored(mls::delete_key_package(*provider_, bundle->reference()));
  });
  if (!written) return unexpected(std::move(written.error()));
  // The member that signed the GroupInfo: join verified that signature against the signer's leaf.
  std::string signer;
  if (auto opened = mls::open_welcome(*welcome, bundle->reference(), bundle->init_private_key, *provider_))
    signer = leaf_identity(group->tree(), opened->group_info.signer);
  return JoinedGroup{utf8_lossy(std::span<const std::uint8_t>(id)), std::move(signer)};
}

CoreResult<void> DeviceMlsEngine::process_commit(const MlsBytes& group_id, const MlsBytes& message_bytes) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  auto message = g.group.decode_message(view(message_bytes));
  if (!message) return unexpected(crypto(mls::error_text(message.error())));
  const auto type = framed_content_type(*message);
  if (!type) return unexpected(crypto(mls::error_text(mls::Error::kWrongWireFormat)));
  provider_->take_last_error();
  switch (*type) {
    case mls::ContentType::kCommit: {
      auto next = g.group.handle_commit(*message, *provider_, now_seconds());
      if (!next) return unexpected(library_error(next.error()));
      // A commit of our own staged for the epoch just left can never apply: apply_next drops it.
      return apply_next(group_id, g, std::move(*next));
    }
    case mls::ContentType::kApplication: {
      auto read = g.group.unprotect(*message);
      if (!read) return unexpected(library_error(read.error()));
      return persist_messages(group_id, g);
    }
    case mls::ContentType::kProposal:
      return {};
  }
  return {};
}

CoreResult<StoredProposal> DeviceMlsEngine::store_proposal(const MlsBytes& group_id, const MlsBytes& message_bytes) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  auto message = g.group.decode_message(view(message_bytes));
  if (!message) return unexpected(crypto(mls::error_text(message.error())));
  const auto type = framed_content_type(*message);
  if (!type) return unexpected(crypto(mls::error_text(mls::Error::kWrongWireFormat)));
  if (*type != mls::ContentType::kProposal) return unexpected(crypto(kExpectedProposal));
  provider_->take_last_error();
  auto queued = g.group.handle_proposal(*message);
  if (!queued) return unexpected(library_error(queued.error()));
  StoredProposal out;
  for (const auto& q : g.group.queued_proposals()) {
    if (!(q.ref == *queued)) continue;
    if (q.sender.sender_type == mls::SenderType::kMember) {
      out.sender = leaf_identity(g.group.tree(), q.sender.index);
      out.sender_leaf = q.sender.index;
    }
    if (const auto* r = std::get_if<mls::Remove>(&q.proposal.value)) {
      out.removed = leaf_identity(g.group.tree(), r->removed);
      out.removed_leaf = r->removed;
    }
    break;
  }
  if (auto s = persist_messages(group_id, g); !s) return unexpected(std::move(s.error()));
  return out;
}

CoreResult<MlsBytes> DeviceMlsEngine::commit_proposals(const MlsBytes& group_id) {
  // A commit covering nothing (the queue empty, or holding only what this device does not commit) carries
  // a path: it refreshes our leaf instead.
  return commit_message(group_id, mls::CommitOptions{});
}

CoreResult<MlsBytes> DeviceMlsEngine::encrypt(const MlsBytes& group_id, const MlsBytes& plaintext) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  if (!g.group.active()) return unexpected(crypto(mls::error_text(mls::Error::kGroupInactive)));
  if (!g.group.queued_proposals().empty()) return unexpected(crypto(kProposalsQueued));
  provider_->take_last_error();
  auto sealed = g.group.protect(view(plaintext));
  if (!sealed) return unexpected(library_error(sealed.error()));
  // The generation just used must never be used again: the ratchet's state is written before the message
  // leaves.
  if (auto s = persist_messages(group_id, g); !s) return unexpected(std::move(s.error()));
  return std::move(*sealed);
}

CoreResult<DecryptedMessage> DeviceMlsEngine::decrypt(const MlsBytes& group_id, const MlsBytes& message_bytes) {
  auto loaded = load(group_id);
  if (!loaded) return unexpected(std::move(loaded.error()));
  Loaded& g = **loaded;
  auto message = g.group.decode_message(view(message_bytes));
  if (!message) return unexpected(CoreError::cannot_decrypt());
  if (framed_content_type(*message) != mls::ContentType::kApplication) return unexpected(CoreError::cannot_decrypt());
  auto read = g.group.unprotect(*message, &checker_);
  if (!read) return unexpected(CoreError::cannot_decrypt());
  // A message read whose step of the ratchet the store would not keep is no unreadable message: the
  // store's failure is the answer, and the message can be read again once the store takes writes.
  if (auto s = persist_messages(group_id, g); !s) return unexpected(CoreError::storage(std::move(s.error().text)));
  crash_point(CrashPoint::kInboundDecrypted);
  // A message of the kept past epoch is attributed only when its leaf still holds the key that signed it.
  DecryptedMessage out{copy(read->data), {}, {}};
  const mls::LeafNode* now = g.group.tree().leaf(read->sender);
  if (now && (read->epoch == g.group.epoch() ||
              std::ranges::equal(g.group.past_signature_key(read->sender), now->signature_key))) {
    out.sender = leaf_identity(g.group.tree(), read->sender);
    out.sender_key = copy(now->signature_key);
  }
  return out;
}

void DeviceMlsEngine::check_ahead(std::span<const AheadMessage> messages) {
  // The messages of a batch gathered while the batch before it was committed come again when it is
  // applied: the checks queued for them then stay, done or not. Only messages behind them are new.
  std::size_t known = 0;
  while (known < messages.size() && known < ahead_.size() &&
         std::ranges::equal(messages[known].group_id, ahead_[known].first) &&
         std::ranges::equal(messages[known].message, ahead_[known].second))
    ++known;
  const bool extends = known == ahead_.size() && !ahead_.empty();
  if (known == messages.size() && known > 0) return;
  // Each group's messages are opened in their order, on copies of its keys; the checks keep the order of
  // all the messages, which is the order of their reads.
  std::vector<std::optional<mls::SignatureCheck>> checks(messages.size());
  std::map<MlsBytes, std::vector<std::size_t>> by_group;
  for (std::size_t i = 0; i < messages.size(); ++i)
    by_group[MlsBytes(messages[i].group_id.begin(), messages[i].group_id.end())].push_back(i);
  for (const auto& [group_id, indices] : by_group) {
    auto loaded = load(group_id);
    if (!loaded) continue;
    mls::Group& group = (*loaded)->group;
    std::vector<mls::MlsMessage> decoded;
    std::vector<std::size_t> placed;
    decoded.reserve(indices.size());
    for (std::size_t i : indices) {
      auto message = group.decode_message(messages[i].message);
      if (!message) continue;
      decoded.push_back(std::move(*message));
      placed.push_back(i);
    }
    std::vector<const mls::MlsMessage*> order;
    for (const auto& m : decoded) order.push_back(&m);
    auto ahead = group.application_checks_ahead(order);
    for (std::size_t k = 0; k < ahead.size(); ++k) checks[placed[k]] = std::move(ahead[k]);
  }
  std::vector<mls::SignatureCheck> queued;
  for (std::size_t i = extends ? known : 0; i < checks.size(); ++i)
    if (checks[i]) queued.push_back(std::move(*checks[i]));
  if (extends) {
    checker_.add(std::move(queued));
  } else {
    checker_.start(std::move(queued));
    ahead_.clear();
  }
  for (std::size_t i = ahead_.size(); i < messages.size(); ++i)
    ahead_.emplace_back(MlsBytes(messages[i].group_id.begin(), messages[i].group_id.end()),
                        MlsBytes(messages[i].message.begin(), messages[i].message.end()));
}

CoreResult<proto::DeviceAttestation> DeviceMlsEngine::sign_attestation(const MlsBytes& user_id,
                                                                       const MlsBytes& device_id) {
  proto::DeviceAttestation a;
  a.identity_key = cross_signing_key_.public_key();
  a.user_id = std::string(as_text(user_id));
  a.device_id = std::string(as_text(device_id));
  a.leaf_key = device_key_.public_key();
  auto signature = cross_signing_key_.sign(build_signed_triple(a.user_id, a.device_id, a.leaf_key));
  if (!signature) return unexpected(crypto(mls::error_text(signature.error())));
  a.signature = std::move(*signature);
  return a;
}

bool DeviceMlsEngine::verify_key_package_attestation(const MlsBytes& device_id, const MlsBytes& key_package,
                                                     const proto::DeviceAttestation& attestation) {
  auto kp = mls::decode<mls::KeyPackage>(view(key_package));
  if (!kp || !mls::validate_key_package(*kp, now_seconds())) return false;
  if (attestation.device_id != as_text(device_id)) return false;
  if (attestation.leaf_key != kp->leaf_node.signature_key) return false;
  return verify_triple(attestation);
}

MlsBytes DeviceMlsEngine::cross_signing_public_key() { return cross_signing_key_.public_key(); }

CoreResult<crypto::SecretBytes> DeviceMlsEngine::identity_secret() {
  const SecretBytes priv = cross_signing_key_.private_key();
  SignatureKeyPair pair{std::vector<std::uint8_t>(priv.begin(), priv.end()), cross_signing_key_.public_key(),
                        SignatureScheme::Ed25519};
  crypto::SecretBytes text = write_signature_key_pair_secret(pair);
  mls::secure_wipe(pair.private_key.data(), pair.private_key.size());
  return text;
}

CoreResult<void> DeviceMlsEngine::load_identity_backup(std::span<const std::uint8_t> secret) {
  auto pair = parse_identity_backup(std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
  if (!pair) return unexpected(std::move(pair.error()));
  auto wipe = [&] { mls::secure_wipe(pair->private_key.data(), pair->private_key.size()); };
  // A pair handed over by another device is checked before it replaces the account key: only Ed25519, and
  // the public key must be the one the private key gives.
  if (pair->signature_scheme != SignatureScheme::Ed25519) {
    wipe();
    return unexpected(crypto("identity backup: signature scheme is not Ed25519"));
  }
  auto key = mls::SigningKey::from_private(pair->private_key);
  wipe();
  if (!key) return unexpected(crypto("identity backup: invalid private key"));
  if (key->public_key() != pair->public_key)
    return unexpected(crypto("identity backup: public key does not match the private key"));
  provider_->take_last_error();
  if (auto s = mls::store_signing_key(*provider_, *key); !s) return unexpected(library_error(s.error()));
  cross_signing_key_ = std::move(*key);
  return {};
}

CoreResult<MlsBytes> DeviceMlsEngine::sign_with_identity(const MlsBytes& message) {
  auto signature = cross_signing_key_.sign(view(message));
  if (!signature) return unexpected(crypto(mls::error_text(signature.error())));
  return std::move(*signature);
}

}  // namespace velnor::native
