#pragma once
// Minisign signatures: Ed25519 over a file (the "Ed" form) or over its BLAKE2b-512 digest (the "ED" form,
// minisign's default), bound to one key by its 8-byte key id, with a trusted comment that a second
// Ed25519 signature (the global signature) covers together with the first.
//
//   public key file:  "untrusted comment: …" LF  base64("Ed" ‖ key id ‖ 32-byte public key) [LF]
//   signature file:   "untrusted comment: …" LF  base64(algorithm ‖ key id ‖ 64-byte signature) LF
//                     "trusted comment: " text LF  base64(64-byte global signature) [LF]
//
// The global signature signs the 64-byte file signature followed by the trusted comment's text. Lines may
// end in CR LF.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "crypto/ed25519.h"

namespace velnor::crypto {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  Ed25519Public key{};
};

/// The key of a public key file's text; none when the text is not one.
std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_text);

/// The trusted comment of `signature_text` when it is a signature of `data` by `key` and its global
/// signature holds; otherwise why not ("the signature was made with another key", ...).
Result<std::string, std::string> minisign_verify(const MinisignPublicKey& key, std::span<const std::uint8_t> data,
                                                 std::string_view signature_text);

}  // namespace velnor::crypto
