#pragma once
// The forms of the MLS key-value records kept in a profile's mls_kv table, apart from the database work.
//
// The row key is label || key form || 0x00 0x01: the label's ASCII bytes, the record's key written as
// compact JSON in the form its label prescribes (see the key form functions below), and two fixed bytes.
// A plain record's value (a "GroupState" one included, the bytes of a GroupStateRecord) is the MLS
// library's encoding of it in the binary form: one 0x00 byte, then the bytes (record_value). Earlier
// versions wrote the JSON byte array of the same bytes ("[1,255]", about 3.6 bytes of text per byte),
// which is still read; a JSON text never begins with 0x00. The kept lists ("OwnLeafNodes",
// "ProposalQueueRefs") are JSON arrays of byte arrays, each holding the compact JSON text of one element,
// in the order they were added.
//
// Row keys and value forms are stored on disk: never change them. Every reader here is pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mls/bytes.h"
#include "mls/codec.h"

namespace velnor::native {

/// Row keys and values. A value is a group's key material in the library's encoding (or the JSON text of
/// it), so every buffer holding one is wiped when it is freed or grown.
using KvBytes = mls::SecretBytes;
using KvView = std::span<const std::uint8_t>;

// The 20 record labels: the 18 of the library's records, "SenderRatchet", one sender ratchet of a group's
// secret tree (its "MessageSecrets" row holds the trees' layout, listing the ratchets stored), and
// "PendingCommit", the engine's staged next state after its own pending commit, keyed by the group id form.
namespace mls_label {
inline constexpr std::string_view kTree = "Tree";
inline constexpr std::string_view kGroupState = "GroupState";
inline constexpr std::string_view kKeyPackage = "KeyPackage";
inline constexpr std::string_view kGroupContext = "GroupContext";
inline constexpr std::string_view kOwnLeafNodeIndex = "OwnLeafNodeIndex";
inline constexpr std::string_view kOwnLeafNodes = "OwnLeafNodes";
inline constexpr std::string_view kQueuedProposal = "QueuedProposal";
inline constexpr std::string_view kProposalQueueRefs = "ProposalQueueRefs";
inline constexpr std::string_view kMessageSecrets = "MessageSecrets";
inline constexpr std::string_view kConfirmationTag = "ConfirmationTag";
inline constexpr std::string_view kSignatureKeyPair = "SignatureKeyPair";
inline constexpr std::string_view kEncryptionKeyPair = "EncryptionKeyPair";
inline constexpr std::string_view kEpochSecrets = "EpochSecrets";
inline constexpr std::string_view kResumptionPsk = "ResumptionPsk";
inline constexpr std::string_view kMlsGroupJoinConfig = "MlsGroupJoinConfig";
inline constexpr std::string_view kInterimTranscriptHash = "InterimTranscriptHash";
inline constexpr std::string_view kEpochKeyPairs = "EpochKeyPairs";
inline constexpr std::string_view kPsk = "Psk";
inline constexpr std::string_view kSenderRatchet = "SenderRatchet";
inline constexpr std::string_view kPendingCommit = "PendingCommit";
}  // namespace mls_label

// JSON byte arrays: [1,255]; [] for no bytes. The text is built in one buffer of its final capacity, so a
// caller that wipes it leaves no copy behind.
std::string json_byte_array(KvView bytes);
/// Reads one JSON array of integers 0..255, with only white space after it; none for anything else.
std::optional<KvBytes> read_json_byte_array(KvView json);

/// A plain record's stored value: 0x00 followed by `bytes`.
KvBytes record_value(KvView bytes);
/// The bytes of a stored plain record: the binary form, or the JSON byte array of earlier versions; none
/// for anything else.
std::optional<KvBytes> read_record_value(KvView row);

// Key forms: the JSON text of a record's key as its label prescribes.

/// Group id, and hash references (key package and proposal references): {"value":{"vec":[…]}}.
std::string key_form_group_id(KvView group_id);
std::string key_form_hash_ref(KvView reference);
/// Signature public key: {"value":[…]}.
std::string key_form_signature_key(KvView public_key);
/// Encryption public key: {"key":{"vec":[…]}}.
std::string key_form_encryption_key(KvView public_key);
/// Group and proposal: [group id form,proposal reference form].
std::string key_form_group_proposal(KvView group_id, KvView reference);
/// Group, epoch and leaf: the group id form directly followed by the epoch's and the leaf index's
/// decimal digits, with no separator. (1,23) and (12,3) give the same key; stored files rely on the form.
std::string key_form_group_epoch_leaf(KvView group_id, std::uint64_t epoch, std::uint32_t leaf);
/// Group, epoch, leaf and ratchet: [group id form,epoch,leaf,"application"] or […,"handshake"].
std::string key_form_sender_ratchet(KvView group_id, std::uint64_t epoch, std::uint32_t leaf, bool handshake);
/// PSK id: the id's bytes as a JSON byte array.
std::string key_form_psk_id(KvView psk_id);

/// label || key form || 0x00 0x01.
KvBytes storage_key(std::string_view label, std::string_view key_form);

/// A kept list's row: the JSON texts of its elements; none when the row is no JSON array of byte arrays.
std::optional<std::vector<std::string>> read_kept_list(KvView row);
std::string write_kept_list(const std::vector<std::string>& elements);

/// The bytes of a hash reference form written by key_form_hash_ref; none for any other text.
std::optional<KvBytes> read_hash_ref_form(std::string_view text);

/// The stored "GroupState" value: the library's own record and, in profiles written before the staged
/// state had a row of its own ("PendingCommit"), the engine's staged next state after its own pending commit
/// (which holds the next epoch's secrets), in the library's TLS encoding. The engine writes `pending` empty
/// and still reads a staged state kept here.
struct GroupStateRecord {
  mls::SecretBytes library;
  std::optional<mls::SecretBytes> pending;
  MLS_TLS_FIELDS(library, pending)
};

}  // namespace velnor::native
