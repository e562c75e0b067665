/*
 * Encrypts blobs under a key made for each and secrets under a key the caller holds, and decrypts
 * both through one shared routine. seal_blob hands out its key and nonce as the Base64 texts that
 * the openers take. wrap_secret returns just the nonce, since the caller already has the key. Both
 * produce ciphertext followed by the tag, which is why one opener serves them.
 */
#include "core/keys/blob_sealing.h"

#include <array>

#include "core/keys/random_source.h"
#include "crypto/aes_gcm.h"
#include "crypto/base64.h"

namespace velnor {
namespace {

using crypto::kAes256KeySize;
using crypto::kGcmNonceSize;
using crypto::kGcmTagSize;

CoreError crypto_error(const char* text) { return CoreError::crypto(text); }

// `Out` is the buffer that receives the plaintext, a plain vector or SecretBytes; checks and error
// texts are the same for both.
template <class Out>
CoreResult<Out> open_into(std::string_view key_text, std::string_view nonce_text,
                          std::span<const std::uint8_t> sealed) {
  // Both texts are decoded before either length is judged.
  const auto key = crypto::base64_decode_secret(key_text);
  if (!key) return unexpected(crypto_error("bad blob key"));
  const auto nonce = crypto::base64_decode(nonce_text);
  if (!nonce) return unexpected(crypto_error("bad blob nonce"));
  // The key and nonce views below are built from a bare pointer and a fixed size, so a shorter
  // text would be read past its end without these two checks.
  if (key->size() != kAes256KeySize) return unexpected(crypto_error("blob key must be 32 bytes"));
  if (nonce->size() != kGcmNonceSize) return unexpected(crypto_error("blob nonce must be 12 bytes"));
  const char* failed = "blob decryption failed (wrong key or tampered ciphertext)";
  // Keeps the subtraction below from wrapping: 10 - 16 in std::size_t would ask for a huge buffer.
  // Exactly 16 bytes pass, being the sealed form of an empty plaintext.
  if (sealed.size() < kGcmTagSize) return unexpected(crypto_error(failed));
  Out plain(sealed.size() - kGcmTagSize);
  if (!crypto::aes256_gcm_open(crypto::Aes256Key(key->data(), kAes256KeySize),
                               crypto::GcmNonce(nonce->data(), kGcmNonceSize), {}, sealed, plain))
    return unexpected(crypto_error(failed));
  return plain;
}

}  // namespace

CoreResult<SealedBlob> seal_blob(std::span<const std::uint8_t> plaintext) {
  crypto::SecretBytes key(kAes256KeySize);
  std::array<std::uint8_t, kGcmNonceSize> nonce{};
  // A failed draw ends the call before anything is encrypted, so no blob is sealed under a
  // predictable key or nonce.
  if (auto r = draw_secure_random(key); !r) return unexpected(std::move(r).error());
  if (auto r = draw_secure_random(nonce); !r) return unexpected(std::move(r).error());
  if (plaintext.size() > crypto::kGcmMaxPlaintext) return unexpected(crypto_error("blob encryption failed"));
  SealedBlob out;
  // GCM ciphertext is as long as its plaintext, so 100 bytes become 116 with the tag.
  out.sealed.resize(plaintext.size() + kGcmTagSize);
  if (!crypto::aes256_gcm_seal(crypto::Aes256Key(key.data(), kAes256KeySize), nonce, {}, plaintext, out.sealed))
    return unexpected(crypto_error("blob encryption failed"));
  out.key = crypto::base64_encode(key);
  out.nonce = crypto::base64_encode(nonce);
  return out;
}

CoreResult<std::vector<std::uint8_t>> open_blob(std::string_view key, std::string_view nonce,
                                                std::span<const std::uint8_t> sealed) {
  return open_into<std::vector<std::uint8_t>>(key, nonce, sealed);
}

CoreResult<crypto::SecretBytes> open_blob_secret(std::string_view key, std::string_view nonce,
                                                 std::span<const std::uint8_t> sealed) {
  return open_into<crypto::SecretBytes>(key, nonce, sealed);
}

CoreResult<WrappedSecret> wrap_secret(std::string_view wrap_key, std::span<const std::uint8_t> secret) {
  const auto key = crypto::base64_decode_secret(wrap_key);
  if (!key) return unexpected(crypto_error("bad wrap key"));
  if (key->size() != kAes256KeySize) return unexpected(crypto_error("wrap key must be 32 bytes"));
  // The same wrap key may serve many calls, so the nonce must be new in each: a nonce repeated
  // under one key breaks both the secrecy and the authenticity of GCM.
  std::array<std::uint8_t, kGcmNonceSize> nonce{};
  if (auto r = draw_secure_random(nonce); !r) return unexpected(std::move(r).error());
  if (secret.size() > crypto::kGcmMaxPlaintext) return unexpected(crypto_error("wrap encryption failed"));
  WrappedSecret out;
  out.sealed.resize(secret.size() + kGcmTagSize);
  if (!crypto::aes256_gcm_seal(crypto::Aes256Key(key->data(), kAes256KeySize), nonce, {}, secret, out.sealed))
    return unexpected(crypto_error("wrap encryption failed"));
  out.nonce = crypto::base64_encode(nonce);
  return out;
}

}  // namespace velnor
