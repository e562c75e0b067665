/*
 * Derives the message-backup key from the account identity secret, and turns a history text into a
 * sealed blob and back. Sealing compresses, draws a nonce and encrypts; opening checks size and
 * version, decrypts, inflates and checks the text. Both directions share the offsets defined here,
 * and both need the same key and associated data, or the tag check fails.
 */
#include "core/keys/backup_blob.h"

#include "base/text.h"
#include "core/keys/random_source.h"
#include "crypto/aes_gcm.h"
#include "crypto/hkdf.h"
#include "crypto/raw_deflate.h"

namespace velnor {
namespace {

using crypto::kGcmNonceSize;
using crypto::kGcmTagSize;
constexpr std::size_t kNonceOffset = 1;
constexpr std::size_t kCipherOffset = kNonceOffset + kGcmNonceSize;

}  // namespace

CoreResult<crypto::SecretBytes> derive_backup_key(std::span<const std::uint8_t> identity_secret) {
  // HKDF would accept an empty secret and give every such account the same key.
  if (identity_secret.empty()) return unexpected(CoreError::other("no account identity to derive from"));
  const crypto::SecretBytes prk = crypto::hkdf_sha256_extract({}, identity_secret);
  auto key = crypto::hkdf_sha256_expand(prk, crypto::as_bytes(kBackupKeyInfo), 32);
  if (!key) return unexpected(CoreError::crypto("backup key derivation failed"));
  return std::move(*key);
}

CoreResult<std::vector<std::uint8_t>> seal_backup_blob(std::span<const std::uint8_t, 32> key,
                                                       std::span<const std::uint8_t> associated_data,
                                                       std::string_view plaintext) {
  // Compression has to come before encryption, because ciphertext no longer shrinks.
  auto packed = crypto::raw_deflate(crypto::as_bytes(plaintext), crypto::kDeflateLevel);
  if (!packed) return unexpected(CoreError::crypto("backup compress: " + packed.error()));
  if (packed->size() > crypto::kGcmMaxPlaintext) return unexpected(CoreError::crypto("backup seal failed"));
  // A text that packs to 100 bytes gives a blob of 13 + 100 + 16 = 129 bytes.
  std::vector<std::uint8_t> blob(kCipherOffset + packed->size() + kGcmTagSize);
  blob[0] = kBackupBlobVersion;
  // A view into the blob itself, so the nonce drawn here is the one stored and the one used to
  // encrypt.
  const auto nonce = std::span(blob).subspan(kNonceOffset, kGcmNonceSize);
  if (auto r = draw_secure_random(nonce); !r) return unexpected(std::move(r).error());
  if (!crypto::aes256_gcm_seal(key, crypto::GcmNonce(nonce.data(), kGcmNonceSize), associated_data, *packed,
                               std::span(blob).subspan(kCipherOffset)))
    return unexpected(CoreError::crypto("backup seal failed"));
  return blob;
}

CoreResult<std::string> open_backup_blob(std::span<const std::uint8_t, 32> key,
                                         std::span<const std::uint8_t> associated_data,
                                         std::span<const std::uint8_t> blob) {
  // Makes the read of the version byte and the subtraction of the tag size below valid: 29 bytes
  // leave 16 sealed bytes and an empty `packed`.
  if (blob.size() < kBackupBlobMinSize) return unexpected(CoreError::other("backup blob too short"));
  if (blob[0] != kBackupBlobVersion)
    return unexpected(CoreError::other("backup blob version " + std::to_string(blob[0]) + " not supported"));
  const auto sealed = blob.subspan(kCipherOffset);
  std::vector<std::uint8_t> packed(sealed.size() - kGcmTagSize);
  if (!crypto::aes256_gcm_open(key, crypto::GcmNonce(blob.data() + kNonceOffset, kGcmNonceSize), associated_data,
                               sealed, packed))
    return unexpected(CoreError::crypto("backup open failed (wrong key or tampered)"));
  // Reached only once the tag has matched, so damaged or foreign bytes do not get as far as the
  // decompressor.
  auto text = crypto::raw_inflate(packed);
  if (!text) return unexpected(CoreError::crypto("backup decompress: " + text.error()));
  std::string out(text->begin(), text->end());
  if (!is_valid_utf8(out))
    return unexpected(CoreError::crypto("backup decompress: stream did not contain valid UTF-8"));
  return out;
}

}  // namespace velnor
