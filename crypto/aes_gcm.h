#pragma once
// AES-256-GCM (NIST SP 800-38D) with a 96-bit nonce and a 128-bit tag written after the ciphertext.

#include <array>
#include <cstdint>
#include <span>

namespace velnor::crypto {

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;
/// The standard's limit for one message under one nonce: 2^39 - 256 bits.
inline constexpr std::uint64_t kGcmMaxPlaintext = (std::uint64_t{1} << 36) - 32;

using Aes256Key = std::span<const std::uint8_t, kAes256KeySize>;
using GcmNonce = std::span<const std::uint8_t, kGcmNonceSize>;

/// Encrypts `plaintext` into `out`, which must be exactly plaintext.size() + kGcmTagSize bytes.
/// Returns false, with `out` wiped, when the input exceeds the
/// standard's limits or `out` has the wrong size.
[[nodiscard]] bool aes256_gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                   std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) noexcept;

/// Decrypts and verifies `sealed` (ciphertext followed by its tag) into `out`, which must be exactly
/// sealed.size() - kGcmTagSize bytes. Returns false, with `out` wiped, when the tag does not verify, when
/// `sealed` is shorter than the tag, or on a wrong `out` size: no unverified byte is left behind.
[[nodiscard]] bool aes256_gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                                   std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) noexcept;

}  // namespace velnor::crypto
