#pragma once
// The errors of the MLS library. Every operation that can fail returns mls::Result<T>; the code names the
// failure precisely enough for a caller to react, and error_text gives a fixed sentence for diagnostics.
// Texts never carry key material or message contents.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace mls {

enum class Error : std::uint16_t {
  // Encoding
  kTruncated = 1,            // input ended inside a value
  kNonMinimalLength,         // a variable-length header used more bytes than needed
  kLengthTooLarge,           // a variable-length header above 2^30 - 1 or past the input
  kTrailingBytes,            // bytes left after a complete value
  kInvalidEnumValue,         // a type or tag this library does not define
  kInvalidOptional,          // an optional presence byte other than 0 or 1
  // Cryptography
  kCryptoFailure,            // the crypto backend refused an operation
  kInvalidKey,               // a key of the wrong size or form
  kDecryptFailed,            // an AEAD tag did not verify
  kBadSignature,             // a signature did not verify
  kBadMac,                   // a membership tag or confirmation tag did not verify
  kOutputTooLong,            // a key derivation asked for more than the KDF can give
  kUnsupportedCipherSuite,   // anything but 0x0001
  kUnsupportedVersion,       // anything but mls10
  // Tree and key schedule
  kInvalidNode,              // a node index outside the tree or without the asked relative
  kInvalidLeaf,              // a leaf index outside the tree
  kInvalidPsk,               // a pre-shared key that is missing or malformed
  kBadParentHash,            // a parent hash chain does not verify
  kBadPath,                  // an UpdatePath of the wrong length or with keys that do not match its secrets
  kNoPrivateKey,             // none of the nodes a path secret was encrypted to is ours
  // Secret tree and framing
  kGenerationTooOld,         // a generation already consumed or beyond the out-of-order window
  kGenerationTooFar,         // a generation beyond the maximum forward distance
  kWrongWireFormat,          // a message framed other than the operation expects
  kWrongGroup,               // group id or epoch do not match
  kWrongContentType,         // content type not allowed here
  kWrongSenderType,          // sender type not allowed here
  kNonZeroPadding,           // a PrivateMessage padding byte was not zero
  kMissingMembershipTag,     // a member's PublicMessage without membership tag
  kMissingConfirmationTag,   // a commit without confirmation tag
  kMessageTooLarge,          // content too large to frame
  // Groups
  kInvalidKeyPackage,        // a key package that fails validation
  kInvalidLeafNode,          // a leaf node that fails validation
  kInvalidTree,              // a ratchet tree that fails validation on join
  kMissingRatchetTree,       // a Welcome without ratchet_tree extension and no tree given
  kNoMatchingKeyPackage,     // a Welcome for none of our key packages
  kUnknownProposal,          // a commit refers to a proposal that was never received
  kInvalidProposalList,      // the proposals of a commit break the rules of their combination
  kPathRequired,             // a commit without path where one is required
  kWrongEpoch,               // a message of an epoch this member no longer or not yet holds keys for
  kPublicMessageRefused,     // the group accepts encrypted framing only
  kGroupInactive,            // this member was removed from the group
  kUnsupportedProposal,      // a proposal type this library does not process
  kNotFound,                 // a record missing from storage
  kStorageFailure,           // the storage reported a failure
  kDuplicateLeafKey,         // two members share a signature key or two nodes an encryption key
  kUnsupportedCapability,    // a member lacks an extension, proposal or credential type the group requires
};

/// A fixed sentence describing the error, for logs and error values.
std::string_view error_text(Error e) noexcept;

template <class T>
using Result = velnor::Result<T, Error>;
using velnor::unexpected;

}  // namespace mls
