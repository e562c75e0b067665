#pragma once
// Where the library keeps group and key state. A record is an opaque value under a label and a key (a
// group id, a key package reference, a public key); the library decides the layout of values, the storage
// only keeps them. Every state the library needs across calls goes through this interface:
//
//   label                   key                 value                                           written
//   "GroupContext"          group id            the GroupContext                                each commit
//   "Tree"                  group id            the ratchet tree                                each commit
//   "OwnLeafNodeIndex"      group id            this member's leaf index                        once
//   "MlsGroupJoinConfig"    group id            the GroupConfig                                 once
//   "GroupState"            group id            active flag, own leaf node template, signature  each commit
//                                               public key
//   "InterimTranscriptHash" group id            the interim transcript hash (the confirmed one  each commit
//                                               is in the context)
//   "EpochSecrets"          group id            what the group keeps of its epoch's key         each commit
//                                               schedule (EpochKeys), and of the past epoch its
//                                               context, signature keys and sender data secret
//   "MessageSecrets"        group id            the layout of the secret trees of the current   each commit, and
//                                               and the kept past epoch: their node secrets and when a sender's
//                                               the leaves whose ratchets are derived           ratchets are derived
//   "SenderRatchet"         SenderRatchetKey    one sender ratchet of a leaf listed there       each message it
//                                                                                               serves
//   "EpochKeyPairs"         group id            the HPKE key pairs of the tree nodes this       each commit
//                                               member holds
//   "ResumptionPsk"         group id            the resumption PSKs of recent epochs            each commit
//   "QueuedProposal"        group id            the proposals received in this epoch            when it changes
//   "KeyPackage"            key package ref     a key package with its private keys
//   "SignatureKeyPair"      public key          an Ed25519 private key
//   "Psk"                   PSK id              an external pre-shared key
//
// The sender ratchets a group has stored are exactly those its "MessageSecrets" lists: a save erases the
// ones a new state no longer lists (the handshake ratchets of the epoch that became the past one, every
// ratchet of the epoch that dropped out, all of them once this member is removed).
//
// Implementations must keep values exactly and may fail with kStorageFailure; a missing record is nullopt,
// and erasing one is no error.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mls/bytes.h"
#include "mls/codec.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/key_package.h"
#include "mls/key_schedule.h"

namespace mls {

class Storage {
 public:
  virtual ~Storage() = default;
  virtual Result<std::optional<SecretBytes>> read(std::string_view label, BytesView key) const = 0;
  virtual Result<void> write(std::string_view label, BytesView key, BytesView value) = 0;
  virtual Result<void> erase(std::string_view label, BytesView key) = 0;
};

/// Storage in memory, for tests and short-lived use. Values are wiped when replaced or erased.
class InMemoryStorage final : public Storage, public PskStore {
 public:
  Result<std::optional<SecretBytes>> read(std::string_view label, BytesView key) const override;
  Result<void> write(std::string_view label, BytesView key, BytesView value) override;
  Result<void> erase(std::string_view label, BytesView key) override;
  /// External PSKs are read from the "Psk" records.
  std::optional<SecretBytes> external_psk(BytesView psk_id) const override;
  std::size_t size() const { return records_.size(); }
  /// Every record, for tests that look at what is stored.
  const std::map<std::pair<std::string, Bytes>, SecretBytes>& records() const { return records_; }

 private:
  std::map<std::pair<std::string, Bytes>, SecretBytes> records_;
};

/// The key of a "SenderRatchet" record: its group, the epoch and leaf of the ratchet, and which of the
/// leaf's two ratchets it is. Stored on disk: never renumber.
struct SenderRatchetKey {
  Bytes group_id;
  std::uint64_t epoch = 0;
  std::uint32_t leaf = 0;
  std::uint8_t handshake = 0;  // 1 for the handshake ratchet, 0 for the application one
  MLS_TLS_FIELDS(group_id, epoch, leaf, handshake)
};

/// Erases every record of the group `group_id` (its sender ratchets with the rest); a group with nothing
/// stored is no error. The context and the own leaf index go last, as a storage may key other records by them.
Result<void> erase_group(Storage& storage, BytesView group_id);

Result<void> store_key_package(Storage& storage, const KeyPackageBundle& bundle);
/// Reads the key package with this reference; kNotFound when none is stored.
Result<KeyPackageBundle> load_key_package(const Storage& storage, BytesView reference);
/// Deletes a key package with its private keys: a key package admits its holder once, so a join deletes it
/// once the joined group is stored, and never before (a failed join keeps it for the genuine Welcome).
Result<void> delete_key_package(Storage& storage, BytesView reference);
Result<void> store_signing_key(Storage& storage, const SigningKey& key);
Result<SigningKey> load_signing_key(const Storage& storage, BytesView public_key);

}  // namespace mls
