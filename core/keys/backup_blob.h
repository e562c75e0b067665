#pragma once
// The message-backup key and the sealed form of one conversation's history kept on the server.
//
// Blob layout (stored on the server; never change it for version 1):
//   offset 0   1 byte    format version, 1
//   offset 1   12 bytes  AES-256-GCM nonce, fresh for every sealing
//   offset 13  n bytes   raw DEFLATE (level 6) of the UTF-8 history text, encrypted
//   13 + n     16 bytes  GCM tag
// The conversation id is the associated data: authenticated, not stored. Stateless and thread-safe.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "crypto/secret.h"

namespace velnor {

/// HKDF info of the message-backup key: 24 ASCII bytes, the same in every installation, never changed
/// once blobs exist (every existing blob would stop opening).
inline constexpr std::string_view kBackupKeyInfo = "velnor-message-backup-v1";
static_assert(kBackupKeyInfo.size() == 24);

inline constexpr std::uint8_t kBackupBlobVersion = 1;
inline constexpr std::size_t kBackupBlobMinSize = 1 + 12 + 16;

/// HKDF-SHA256 (no salt) of the account identity secret with kBackupKeyInfo, 32 bytes. Fails with
/// Other "no account identity to derive from" for an empty secret.
CoreResult<crypto::SecretBytes> derive_backup_key(std::span<const std::uint8_t> identity_secret);

/// Compresses and seals `plaintext`. Errors (Crypto): "backup compress: " + the compressor's text,
/// "backup seal failed", "secure random source failed".
CoreResult<std::vector<std::uint8_t>> seal_backup_blob(std::span<const std::uint8_t, 32> key,
                                                       std::span<const std::uint8_t> associated_data,
                                                       std::string_view plaintext);

/// Opens a blob. Checks in this order: Other "backup blob too short" (under 29 bytes), Other
/// "backup blob version N not supported", Crypto "backup open failed (wrong key or tampered)",
/// Crypto "backup decompress: corrupt deflate stream", Crypto
/// "backup decompress: stream did not contain valid UTF-8".
CoreResult<std::string> open_backup_blob(std::span<const std::uint8_t, 32> key,
                                         std::span<const std::uint8_t> associated_data,
                                         std::span<const std::uint8_t> blob);

}  // namespace velnor
