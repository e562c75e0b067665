/*
 * Serves the library's storage calls by label: most labels go through plain_key_form straight to
 * one kv_ row, while the group state, epoch key pairs, proposal queue and signature key pair have
 * branches of their own in read, write and erase. In those calls a failure passes through fail(),
 * which keeps the detail in last_error_ and hands the library a bare code; the engine fetches the
 * detail with take_last_error(). The pending commit methods return their KvResult directly and
 * leave last_error_ alone. Epoch key pairs can be reached only while the group's context and own
 * leaf index are stored.
 */
#include "native/mls_engine/mls_provider.h"

#include <algorithm>
#include <string>

#include "core/content/signature_key_pair.h"
#include "mls/codec.h"
#include "mls/messages.h"

namespace velnor::native {

namespace {

using mls::BytesView;
using mls::SecretBytes;
namespace label = mls_label;

// One element of the library's proposal queue record, kept as one "QueuedProposal" row.
struct QueuedRecord {
  mls::ProposalRef ref;
  mls::Proposal proposal;
  mls::Sender sender;
  // The field order is the stored format: each row holds these bytes, and read() joins the rows
  // into a list without decoding them.
  MLS_TLS_FIELDS(ref, proposal, sender)
};

// These labels have the group id as their whole key and their value is stored as it comes. The
// group state is also keyed by group but is left out, because its value is wrapped in a
// GroupStateRecord.
bool keyed_by_group(std::string_view l) {
  for (std::string_view g : {label::kTree, label::kGroupContext, label::kOwnLeafNodeIndex, label::kMessageSecrets,
                             label::kConfirmationTag, label::kEpochSecrets, label::kResumptionPsk,
                             label::kMlsGroupJoinConfig, label::kInterimTranscriptHash})
    if (l == g) return true;
  return false;
}

/// The key form of a plain record; none for the labels handled on their own (and for a sender ratchet's
/// key that does not decode).
std::optional<std::string> plain_key_form(std::string_view l, BytesView key) {
  if (keyed_by_group(l)) return key_form_group_id(key);
  if (l == label::kSenderRatchet) {
    auto k = mls::decode<mls::SenderRatchetKey>(key);
    // The ratchet is a flag carried as a number. A 2 would otherwise become true below and share
    // the row of 1, so it gets no form and the caller ends in its serialization error.
    if (!k || k->handshake > 1) return std::nullopt;
    return key_form_sender_ratchet(k->group_id, k->epoch, k->leaf, k->handshake != 0);
  }
  if (l == label::kKeyPackage) return key_form_hash_ref(key);
  if (l == label::kPsk) return key_form_psk_id(key);
  if (l == label::kEncryptionKeyPair) return key_form_encryption_key(key);
  return std::nullopt;
}

// An absent row is a success with an empty optional; a row that does not decode is an error, so
// damaged state is not taken for a group that was never stored.
KvResult<std::optional<GroupStateRecord>> read_group_state(const MlsKvStorage& kv, BytesView group_id) {
  auto raw = kv.read(label::kGroupState, key_form_group_id(group_id));
  if (!raw) return unexpected(std::move(raw.error()));
  if (!*raw) return std::optional<GroupStateRecord>();
  auto rec = mls::decode<GroupStateRecord>(**raw);
  if (!rec) return unexpected(MlsKvError::serialization());
  return std::optional<GroupStateRecord>(std::move(*rec));
}

// Replaces the whole record, library state and pending part together, so a caller that wants to
// keep one of them must pass it in.
KvResult<void> write_group_state(MlsKvStorage& kv, BytesView group_id, const GroupStateRecord& rec) {
  return kv.write(label::kGroupState, key_form_group_id(group_id), mls::encode_secret(rec));
}

}  // namespace

mls::Error MlsProvider::fail(MlsKvError e) const {
  // Each failure replaces the one before it. The member is mutable because read() is const and
  // must record failures too.
  last_error_ = std::move(e);
  return mls::Error::kStorageFailure;
}

std::optional<MlsKvError> MlsProvider::take_last_error() const {
  auto e = std::move(last_error_);
  // A moved-from optional still counts as holding a value, so without the reset the next call
  // would return an emptied error.
  last_error_.reset();
  return e;
}

// The library's key names only the group, so the row depends on the stored context: with epoch 5
// stored the key leads to the row of epoch 5, and once a context of epoch 6 is written the same
// key leads to another row.
mls::Result<std::string> MlsProvider::epoch_key_pairs_form(BytesView group_id) const {
  auto context = kv_.read(label::kGroupContext, key_form_group_id(group_id));
  if (!context) return unexpected(fail(std::move(context.error())));
  auto leaf = kv_.read(label::kOwnLeafNodeIndex, key_form_group_id(group_id));
  if (!leaf) return unexpected(fail(std::move(leaf.error())));
  // A missing row is no error to kv_.read, but without both values no key can be formed, so it
  // becomes one here.
  if (!*context || !*leaf) return unexpected(fail(MlsKvError::serialization()));
  auto ctx = mls::decode<mls::GroupContext>(**context);
  auto own = mls::decode<std::uint32_t>(**leaf);
  if (!ctx || !own) return unexpected(fail(MlsKvError::serialization()));
  return key_form_group_epoch_leaf(group_id, ctx->epoch, *own);
}

mls::Result<std::optional<SecretBytes>> MlsProvider::read(std::string_view l, BytesView key) const {
  using Out = std::optional<SecretBytes>;
  if (auto form = plain_key_form(l, key)) {
    auto v = kv_.read(l, *form);
    if (!v) return unexpected(fail(std::move(v.error())));
    if (!*v) return Out();
    return Out(std::move(**v));
  }
  if (l == label::kGroupState) {
    auto rec = read_group_state(kv_, key);
    if (!rec) return unexpected(fail(std::move(rec.error())));
    if (!*rec) return Out();
    // Only the library's part goes back; a staged commit inside the record is reached through
    // pending_commit().
    return Out(std::move((*rec)->library));
  }
  if (l == label::kEpochKeyPairs) {
    auto form = epoch_key_pairs_form(key);
    // epoch_key_pairs_form has already recorded the detail through fail(), so the code is passed
    // on as it is.
    if (!form) return unexpected(form.error());
    auto v = kv_.read(l, *form);
    if (!v) return unexpected(fail(std::move(v.error())));
    // No row is the empty list of key pairs.
    if (!*v) return Out(mls::to_secret(mls::encode(std::vector<std::uint8_t>{})));
    return Out(std::move(**v));
  }
  if (l == label::kQueuedProposal) {
    auto list = kv_.list_proposals(key);
    if (!list) return unexpected(fail(std::move(list.error())));
    mls::Writer w;
    // Each stored body is already one encoded QueuedRecord, so the bodies set end to end in one
    // vector form the list that write() decodes. A group with no proposals yields an empty vector,
    // not an absent value.
    const auto mark = w.begin_vector();
    for (const auto& [ref, body] : *list) w.raw(body);
    w.end_vector(mark);
    return Out(mls::to_secret(w.bytes()));
  }
  if (l == label::kSignatureKeyPair) {
    auto raw = kv_.kv_get(storage_key(l, key_form_signature_key(key)));
    if (!raw) return unexpected(fail(std::move(raw.error())));
    if (!*raw) return Out();
    auto pair = read_signature_key_pair(std::string_view(reinterpret_cast<const char*>((*raw)->data()), (*raw)->size()));
    if (!pair || pair->signature_scheme != SignatureScheme::Ed25519) return unexpected(fail(MlsKvError::serialization()));
    SecretBytes out = mls::to_secret(pair->private_key);
    // The parsed pair holds the private key in an ordinary vector, so it is wiped once the
    // SecretBytes copy exists.
    mls::secure_wipe(pair->private_key.data(), pair->private_key.size());
    return Out(std::move(out));
  }
  return unexpected(fail(MlsKvError::serialization()));
}

mls::Result<void> MlsProvider::write(std::string_view l, BytesView key, BytesView value) {
  if (auto form = plain_key_form(l, key)) {
    if (auto w = kv_.write(l, *form, value); !w) return unexpected(fail(std::move(w.error())));
    return {};
  }
  if (l == label::kGroupState) {
    // The pending commit has its own record: none stays inside the group state (see the header).
    const GroupStateRecord rec{mls::to_secret(value), std::nullopt};
    if (auto w = write_group_state(kv_, key, rec); !w) return unexpected(fail(std::move(w.error())));
    return {};
  }
  if (l == label::kEpochKeyPairs) {
    // The context must be written before the pairs: pairs of epoch 6 written while the context
    // still says 5 would land in the row of epoch 5.
    auto form = epoch_key_pairs_form(key);
    if (!form) return unexpected(form.error());
    if (auto w = kv_.write(l, *form, value); !w) return unexpected(fail(std::move(w.error())));
    return {};
  }
  if (l == label::kQueuedProposal) {
    // Decoding comes before any change, so a value that does not decode leaves the stored queue as
    // it was.
    auto queue = mls::decode<std::vector<QueuedRecord>>(value);
    if (!queue) return unexpected(fail(MlsKvError::serialization()));
    // Unchanged queues (the common case: empty before and after) cost one read.
    auto current = kv_.list_proposals(key);
    if (!current) return unexpected(fail(std::move(current.error())));
    bool same = current->size() == queue->size();
    // The sizes are compared first, which keeps index i within both lists. The comparison goes by
    // position, so the same proposals in another order count as a change.
    for (std::size_t i = 0; same && i < queue->size(); ++i)
      same = std::ranges::equal((*current)[i].second, mls::encode((*queue)[i]));
    if (same) return {};
    if (auto c = kv_.clear_proposals(key); !c) return unexpected(fail(std::move(c.error())));
    for (const auto& q : *queue) {
      if (auto w = kv_.queue_proposal(key, q.ref.value, mls::encode(q)); !w) return unexpected(fail(std::move(w.error())));
    }
    return {};
  }
  if (l == label::kSignatureKeyPair) {
    auto checked = checked_pairs_.find(mls::to_bytes(key));
    // The derivation is skipped only when this very private key was checked for this public key;
    // another private value under a known public key is checked afresh. The comparison takes
    // constant time because both sides are secret.
    if (checked == checked_pairs_.end() || !mls::constant_time_equal(checked->second, value)) {
      auto pub = mls::SigningKey::from_private(value);
      // The record's key must be the public key that the private value yields, so a mismatched
      // pair is refused before anything is stored.
      if (!pub || pub->public_key() != mls::to_bytes(key)) return unexpected(fail(MlsKvError::serialization()));
      checked_pairs_[mls::to_bytes(key)] = mls::to_secret(value);
    }
    SignatureKeyPair pair{std::vector<std::uint8_t>(value.begin(), value.end()), mls::to_bytes(key),
                          SignatureScheme::Ed25519};
    const crypto::SecretBytes json = write_signature_key_pair_secret(pair);
    // The plain copy is wiped before the put, so it is gone whether or not the put succeeds.
    mls::secure_wipe(pair.private_key.data(), pair.private_key.size());
    auto w = kv_.kv_put(storage_key(l, key_form_signature_key(key)), json);
    if (!w) return unexpected(fail(std::move(w.error())));
    return {};
  }
  return unexpected(fail(MlsKvError::serialization()));
}

mls::Result<void> MlsProvider::erase(std::string_view l, BytesView key) {
  KvResult<void> r;
  if (auto form = plain_key_form(l, key)) {
    r = kv_.erase(l, *form);
  } else if (l == label::kQueuedProposal) {
    r = kv_.clear_proposals(key);
  } else if (l == label::kSignatureKeyPair) {
    r = kv_.kv_delete(storage_key(l, key_form_signature_key(key)));
  } else if (l == label::kGroupState) {
    r = kv_.erase(l, key_form_group_id(key));
    // A staged commit has no use without its group, so its row goes too. It is tried only after
    // the first erase succeeded, which keeps the first error as the one reported.
    if (r) r = kv_.erase(label::kPendingCommit, key_form_group_id(key));
  } else if (l == label::kEpochKeyPairs) {
    // This needs the context and own leaf index, so the pairs must be erased before those two rows
    // are.
    auto form = epoch_key_pairs_form(key);
    if (!form) return unexpected(form.error());
    r = kv_.kv_delete(storage_key(l, *form));
  } else {
    r = unexpected(MlsKvError::serialization());
  }
  if (!r) return unexpected(fail(std::move(r.error())));
  return {};
}

// The interface can only say found or not found, so a failed read also answers none; its detail
// stays in last_error_.
std::optional<SecretBytes> MlsProvider::external_psk(BytesView psk_id) const {
  auto v = read(label::kPsk, psk_id);
  if (!v || !*v) return std::nullopt;
  return std::move(**v);
}

KvResult<std::optional<KvBytes>> MlsProvider::pending_commit(KvView group_id) const {
  auto own = kv_.read(label::kPendingCommit, key_form_group_id(group_id));
  // Both an error and a found record end the search here. Only a missing row leads on to the group
  // state, so the commit's own record wins over one kept inside the state.
  if (!own || *own) return own;
  auto rec = read_group_state(kv_, group_id);
  if (!rec) return unexpected(std::move(rec.error()));
  if (!*rec || !(*rec)->pending) return std::optional<KvBytes>();
  return std::optional<KvBytes>(std::move(*(*rec)->pending));
}

KvResult<void> MlsProvider::set_pending_commit(KvView group_id, KvView staged) {
  return kv_.write(label::kPendingCommit, key_form_group_id(group_id), staged);
}

KvResult<void> MlsProvider::clear_pending_commit(KvView group_id) {
  // Both places must be cleared: with only this row gone, pending_commit() would fall back to a
  // commit inside the group state and report it again.
  if (auto d = drop_pending_commit_record(group_id); !d) return d;
  auto rec = read_group_state(kv_, group_id);
  if (!rec) return unexpected(std::move(rec.error()));
  // With nothing staged inside, the group state is not rewritten.
  if (!*rec || !(*rec)->pending) return {};
  (*rec)->pending.reset();
  return write_group_state(kv_, group_id, **rec);
}

KvResult<void> MlsProvider::drop_pending_commit_record(KvView group_id) {
  return kv_.erase(label::kPendingCommit, key_form_group_id(group_id));
}

// The caller names the epoch and leaf, so this also reaches rows of epochs the stored context has
// moved past, which erase() cannot.
KvResult<void> MlsProvider::erase_epoch_key_pairs(KvView group_id, std::uint64_t epoch, std::uint32_t leaf) {
  return kv_.kv_delete(storage_key(label::kEpochKeyPairs, key_form_group_epoch_leaf(group_id, epoch, leaf)));
}

MlsProviderHandle new_mls_provider(const ProfileDbHandle& db) { return std::make_shared<MlsProvider>(db); }

}  // namespace velnor::native
