/*
 * Keeps a single table of failures and derives the rest from it: MLS_ERRORS takes a macro and
 * applies it to each row of code, short name and sentence. Here the table expands into the Error
 * enum; error_name and error_text expand it again into switches, so a new row reaches the enum and
 * both lookups without a second edit. Result then ties the base result type to Error, letting a
 * function hand back either a value or one of these codes. The name unexpected is brought into
 * this namespace too, so a failing path can simply return unexpected(Error::kInvalidKey).
 */
#pragma once
// The errors of the MLS library. Every operation that can fail returns mls::Result<T>; the code names the
// failure precisely enough for a caller to react, error_name gives a short stable name for diagnostics and
// error_text a fixed sentence. Neither carries key material or message contents.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace mls {

// X(code, short name, sentence): the one list of the library's failures. Names are stable: diagnostics and
// callers' logs rely on them, so a name never changes once given.
#define MLS_ERRORS(X)                                                                                            \
  /* Encoding */                                                                                                 \
  X(kTruncated, "truncated", "input ends inside a value")                                                        \
  X(kNonMinimalLength, "non_minimal_length", "length header not in its shortest form")                           \
  X(kLengthTooLarge, "length_too_large", "length header exceeds the limit or the input")                         \
  X(kTrailingBytes, "trailing_bytes", "bytes left after the value")                                              \
  X(kInvalidEnumValue, "invalid_enum_value", "unknown type or tag value")                                        \
  X(kInvalidOptional, "invalid_optional", "optional presence byte is neither 0 nor 1")                           \
  /* Cryptography */                                                                                             \
  X(kCryptoFailure, "crypto_failure", "cryptographic operation failed")                                          \
  X(kInvalidKey, "invalid_key", "invalid key")                                                                   \
  X(kDecryptFailed, "decrypt_failed", "decryption failed")                                                       \
  X(kBadSignature, "bad_signature", "signature does not verify")                                                 \
  X(kBadMac, "bad_mac", "authentication tag does not verify")                                                    \
  X(kOutputTooLong, "output_too_long", "key derivation output too long")                                         \
  X(kUnsupportedCipherSuite, "unsupported_cipher_suite", "unsupported cipher suite")                             \
  X(kUnsupportedVersion, "unsupported_version", "unsupported protocol version")                                  \
  /* Tree and key schedule */                                                                                    \
  X(kInvalidNode, "invalid_node", "node index outside the tree")                                                 \
  X(kInvalidLeaf, "invalid_leaf", "leaf index outside the tree")                                                 \
  X(kInvalidPsk, "invalid_psk", "pre-shared key missing or invalid")                                             \
  X(kBadParentHash, "bad_parent_hash", "parent hash does not verify")                                            \
  X(kBadPath, "bad_path", "update path does not match the tree")                                                 \
  X(kNoPrivateKey, "no_private_key", "no private key for any recipient of the path secret")                      \
  /* Secret tree and framing */                                                                                  \
  X(kGenerationTooOld, "generation_too_old", "message generation already used or too old")                       \
  X(kGenerationTooFar, "generation_too_far", "message generation too far ahead")                                 \
  X(kWrongWireFormat, "wrong_wire_format", "unexpected wire format")                                             \
  X(kWrongGroup, "wrong_group", "message is for another group or epoch")                                         \
  X(kWrongContentType, "wrong_content_type", "unexpected content type")                                          \
  X(kWrongSenderType, "wrong_sender_type", "unexpected sender type")                                             \
  X(kNonZeroPadding, "non_zero_padding", "padding is not zero")                                                  \
  X(kMissingMembershipTag, "missing_membership_tag", "membership tag missing")                                   \
  X(kMissingConfirmationTag, "missing_confirmation_tag", "confirmation tag missing")                             \
  X(kMessageTooLarge, "message_too_large", "message too large")                                                  \
  /* Groups */                                                                                                   \
  X(kInvalidKeyPackage, "invalid_key_package", "invalid key package")                                            \
  X(kInvalidLeafNode, "invalid_leaf_node", "invalid leaf node")                                                  \
  X(kInvalidTree, "invalid_tree", "invalid ratchet tree")                                                        \
  X(kMissingRatchetTree, "missing_ratchet_tree", "welcome carries no ratchet tree")                              \
  X(kNoMatchingKeyPackage, "no_matching_key_package", "welcome is not for any of our key packages")              \
  X(kUnknownProposal, "unknown_proposal", "commit refers to an unknown proposal")                                \
  X(kInvalidProposalList, "invalid_proposal_list", "invalid combination of proposals")                           \
  X(kPathRequired, "path_required", "commit needs an update path")                                               \
  X(kWrongEpoch, "wrong_epoch", "message is for an epoch without keys here")                                     \
  X(kPublicMessageRefused, "public_message_refused", "unencrypted group messages are not accepted")              \
  X(kGroupInactive, "group_inactive", "this member is no longer in the group")                                   \
  X(kUnsupportedProposal, "unsupported_proposal", "unsupported proposal type")                                   \
  X(kNotFound, "not_found", "record not found")                                                                  \
  X(kStorageFailure, "storage_failure", "storage failure")                                                       \
  X(kDuplicateLeafKey, "duplicate_leaf_key", "a key is used by more than one member")                            \
  X(kUnsupportedCapability, "unsupported_capability", "a member lacks a capability the group requires")          \
  X(kCredentialChanged, "credential_changed", "a leaf update names another identity")                            \
  X(kEncryptionKeyReused, "encryption_key_reused", "a leaf update keeps the old encryption key")                 \
  X(kSignerMismatch, "signer_mismatch", "the signing key is not the one of the key package")                     \
  X(kInvalidLifetime, "invalid_lifetime", "key package lifetime does not cover the current time")                 \
  X(kAllowanceExceeded, "allowance_exceeded", "decoded vectors would take too much memory for their input")

// Values follow a row's place in the table, counting from 0: kTruncated is 0, kNonMinimalLength is
// 1, and kCryptoFailure, which comes after the six encoding rows, is 6. Inserting or moving a row
// shifts the numbers after it, so a number kept from one build may mean another failure in the
// next; the short name is what lasts. Zero is a real failure, not success, so the absence of an
// error needs its own mark, as Reader has with its std::optional<Error>. A code listed twice does
// not compile, being a duplicate enumerator.
enum class Error : std::uint16_t {
// Keeps just the first column, so the row for kTruncated becomes that word and a comma. The two
// unused parameters have to stay, because the table passes three arguments to whatever macro it is
// given. It is undefined right after use, since macros ignore namespaces and this one would
// otherwise leak into each file that includes the header.
#define MLS_ERROR_CODE(code, name, text) code,
  // This one line becomes the whole enumerator list. The last row leaves a comma before the
  // closing brace, which C++ allows in an enum, so no row needs special treatment. The table
  // itself is one logical line joined by backslashes: leaving one out ends the macro at that row,
  // and comments between rows have to be the block kind, because a line comment would swallow all
  // the rows after it.
  MLS_ERRORS(MLS_ERROR_CODE)
#undef MLS_ERROR_CODE
};

/// A short stable name of the error (lower case with underscores, such as "bad_signature").
std::string_view error_name(Error e) noexcept;
/// A fixed sentence describing the error, for logs and error values.
std::string_view error_text(Error e) noexcept;

// Fixes the error side, so that Result<Bytes> stands for velnor::Result<Bytes, Error> and
// signatures name only what they produce on success. It is an alias, not a type of its own, so
// whatever the base type offers applies unchanged. A caller tests the result before taking the
// value out, as SigningKey::generate does with the key it gets from from_private.
template <class T>
using Result = velnor::Result<T, Error>;
using velnor::unexpected;

}  // namespace mls
