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
  }
  return "unknown error";
}

}  // namespace mls
