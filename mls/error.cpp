#include "mls/error.h"

namespace mls {

std::string_view error_text(Error e) noexcept {
  switch (e) {
    case Error::kTruncated: return "input ends inside a value";
    case Error::kNonMinimalLength: return "length header not in its shortest form";
    case Error::kLengthTooLarge: return "length header exceeds the limit or the input";
    case Error::kTrailingBytes: return "bytes left after the value";
    case Error::kInvalidEnumValue: return "unknown type or tag value";
    case Error::kInvalidOptional: return "optional presence byte is neither 0 nor 1";
    case Error::kCryptoFailure: return "cryptographic operation failed";
    case Error::kInvalidKey: return "invalid key";
    case Error::kDecryptFailed: return "decryption failed";
    case Error::kBadSignature: return "signature does not verify";
    case Error::kBadMac: return "authentication tag does not verify";
    case Error::kOutputTooLong: return "key derivation output too long";
    case Error::kUnsupportedCipherSuite: return "unsupported cipher suite";
    case Error::kUnsupportedVersion: return "unsupported protocol version";
    case Error::kInvalidNode: return "node index outside the tree";
    case Error::kInvalidLeaf: return "leaf index outside the tree";
    case Error::kInvalidPsk: return "pre-shared key missing or invalid";
    case Error::kBadParentHash: return "parent hash does not verify";
    case Error::kBadPath: return "update path does not match the tree";
    case Error::kNoPrivateKey: return "no private key for any recipient of the path secret";
    case Error::kGenerationTooOld: return "message generation already used or too old";
    case Error::kGenerationTooFar: return "message generation too far ahead";
    case Error::kWrongWireFormat: return "unexpected wire format";
    case Error::kWrongGroup: return "message is for another group or epoch";
    case Error::kWrongContentType: return "unexpected content type";
    case Error::kWrongSenderType: return "unexpected sender type";
    case Error::kNonZeroPadding: return "padding is not zero";
    case Error::kMissingMembershipTag: return "membership tag missing";
    case Error::kMissingConfirmationTag: return "confirmation tag missing";
    case Error::kMessageTooLarge: return "message too large";
    case Error::kInvalidKeyPackage: return "invalid key package";
    case Error::kInvalidLeafNode: return "invalid leaf node";
    case Error::kInvalidTree: return "invalid ratchet tree";
    case Error::kMissingRatchetTree: return "welcome carries no ratchet tree";
    case Error::kNoMatchingKeyPackage: return "welcome is not for any of our key packages";
    case Error::kUnknownProposal: return "commit refers to an unknown proposal";
    case Error::kInvalidProposalList: return "invalid combination of proposals";
    case Error::kPathRequired: return "commit needs an update path";
    case Error::kWrongEpoch: return "message is for an epoch without keys here";
    case Error::kPublicMessageRefused: return "unencrypted group messages are not accepted";
    case Error::kGroupInactive: return "this member is no longer in the group";
    case Error::kUnsupportedProposal: return "unsupported proposal type";
    case Error::kNotFound: return "record not found";
    case Error::kStorageFailure: return "storage failure";
    case Error::kDuplicateLeafKey: return "a key is used by more than one member";
    case Error::kUnsupportedCapability: return "a member lacks a capability the group requires";
  }
  return "unknown error";
}

}  // namespace mls
