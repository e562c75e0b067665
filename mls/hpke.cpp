/*
 * Encrypts one message to an X25519 public key and decrypts it again, with the key and nonce
 * derived from a Diffie-Hellman secret. Sealing and opening run the same chain: x25519_shared,
 * then kem_shared_secret, then key_schedule, then the AEAD. Both sides must feed that chain
 * identical bytes, since any difference in keys or info gives another AEAD key and the open fails.
 * Nothing is kept between calls, and each step's error ends the call.
 */
#include "mls/hpke.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace mls {
namespace {

constexpr std::uint16_t kKemId = 0x0020;   // DHKEM(X25519, HKDF-SHA256)
constexpr std::uint16_t kKdfId = 0x0001;   // HKDF-SHA256
constexpr std::uint16_t kAeadId = 0x0001;  // AES-128-GCM
constexpr std::uint8_t kModeBase = 0x00;

// The ids are written high byte first, so 0x0020 becomes 00 20. This suite id goes into the KEM's
// derivations and the longer one into the key schedule, which keeps equal labels in the two apart.
constexpr std::array<std::uint8_t, 5> kKemSuiteId = {'K', 'E', 'M', kKemId >> 8, kKemId & 0xff};
constexpr std::array<std::uint8_t, 10> kHpkeSuiteId = {
    'H', 'P', 'K', 'E', kKemId >> 8, kKemId & 0xff, kKdfId >> 8, kKdfId & 0xff, kAeadId >> 8, kAeadId & 0xff};

SecretBytes concat(std::initializer_list<BytesView> parts) {
  // Sizing the buffer first means it never grows, so no outgrown copy of secret input is left
  // behind.
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  SecretBytes out(n);
  std::size_t at = 0;
  for (auto p : parts) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!p.empty()) std::memcpy(out.data() + at, p.data(), p.size());
    at += p.size();
  }
  return out;
}

template <std::size_t N>
SecretBytes labeled_extract(const std::array<std::uint8_t, N>& suite, BytesView salt, std::string_view label,
                            BytesView ikm) {
  return hkdf_extract(salt, concat({as_bytes("HPKE-v1"), suite, as_bytes(label), ikm}));
}

template <std::size_t N>
Result<SecretBytes> labeled_expand(const std::array<std::uint8_t, N>& suite, BytesView prk, std::string_view label,
                                   BytesView info, std::size_t length) {
  // The output length is part of the HKDF info, as two big-endian bytes: 16 gives 00 10. Lengths
  // too big for two bytes are cut here, but hkdf_expand refuses anything above 255 * 32 = 8160.
  const std::uint8_t size[2] = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  return hkdf_expand(prk, concat({BytesView(size, 2), as_bytes("HPKE-v1"), suite, as_bytes(label), info}), length);
}

// ExtractAndExpand(dh, kem_context)
Result<SecretBytes> kem_shared_secret(BytesView dh, BytesView enc, BytesView pk_recipient) {
  SecretBytes kem_context = concat({enc, pk_recipient});
  // An empty salt leaves HmacKey's padded block all zero, the same as HKDF's default salt of
  // zeros.
  auto eae_prk = labeled_extract(kKemSuiteId, {}, "eae_prk", dh);
  return labeled_expand(kKemSuiteId, eae_prk, "shared_secret", kem_context, kHashLength);
}

struct AeadContext {
  SecretBytes key;
  SecretBytes nonce;
};

// KeySchedule(mode_base, shared_secret, info, psk = "", psk_id = "")
Result<AeadContext> key_schedule(BytesView shared_secret, BytesView info) {
  auto psk_id_hash = labeled_extract(kHpkeSuiteId, {}, "psk_id_hash", {});
  auto info_hash = labeled_extract(kHpkeSuiteId, {}, "info_hash", info);
  const std::uint8_t mode[1] = {kModeBase};
  // The context is 1 + 32 + 32 = 65 bytes: the mode and two hashes, so info of any length enters
  // at a fixed size.
  SecretBytes context = concat({BytesView(mode, 1), psk_id_hash, info_hash});
  // The shared secret is the salt here, and the input keying material is the empty PSK.
  auto secret = labeled_extract(kHpkeSuiteId, shared_secret, "secret", {});
  auto key = labeled_expand(kHpkeSuiteId, secret, "key", context, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = labeled_expand(kHpkeSuiteId, secret, "base_nonce", context, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  return AeadContext{std::move(*key), std::move(*nonce)};
}

}  // namespace

namespace {

// SealBase with the ephemeral key pair (skE, pkE).
Result<HpkeCiphertext> seal_with(BytesView recipient_public, BytesView info, BytesView aad, BytesView plaintext,
                                 const KemKeyPair& ephemeral) {
  auto dh = x25519_shared(ephemeral.private_key, ephemeral.public_key, recipient_public);
  if (!dh) return unexpected(dh.error());
  auto shared = kem_shared_secret(*dh, ephemeral.public_key, recipient_public);
  if (!shared) return unexpected(shared.error());
  auto ctx = key_schedule(*shared, info);
  if (!ctx) return unexpected(ctx.error());
  // The base nonce is used unchanged because each context encrypts a single message, whose
  // sequence number is 0.
  auto ct = aead_seal(ctx->key, ctx->nonce, aad, plaintext);
  if (!ct) return unexpected(ct.error());
  return HpkeCiphertext{ephemeral.public_key, std::move(*ct)};
}

}  // namespace

// The same ephemeral key, recipient and info give the same AEAD key and nonce, so one ephemeral
// key must not seal two different messages that way.
Result<HpkeCiphertext> hpke_seal_with_ephemeral(BytesView recipient_public, BytesView info, BytesView aad,
                                                BytesView plaintext, BytesView ephemeral_private) {
  auto enc = x25519_public_key(ephemeral_private);
  if (!enc) return unexpected(enc.error());
  return seal_with(recipient_public, info, aad, plaintext, KemKeyPair{to_secret(ephemeral_private), std::move(*enc)});
}

Result<HpkeCiphertext> hpke_seal(BytesView recipient_public, BytesView info, BytesView aad, BytesView plaintext) {
  return seal_with(recipient_public, info, aad, plaintext, x25519_generate());
}

Result<SecretBytes> hpke_open(const KemKeyPair& recipient, BytesView info, BytesView aad, const HpkeCiphertext& ct) {
  auto dh = x25519_shared(recipient.private_key, recipient.public_key, ct.kem_output);
  // kem_output comes with the ciphertext, so a value X25519 rejects is reported like a failed
  // decryption.
  if (!dh) return unexpected(Error::kDecryptFailed);
  // The recipient's public key is hashed into the secret, which is why a mismatched one makes
  // aead_open fail.
  auto shared = kem_shared_secret(*dh, ct.kem_output, recipient.public_key);
  if (!shared) return unexpected(shared.error());
  auto ctx = key_schedule(*shared, info);
  if (!ctx) return unexpected(ctx.error());
  auto pt = aead_open(ctx->key, ctx->nonce, aad, ct.ciphertext);
  if (!pt) return unexpected(pt.error());
  SecretBytes out = to_secret(*pt);
  // The plaintext now lives in out, so the buffer aead_open returned is wiped before it is freed.
  secure_wipe(pt->data(), pt->size());
  return out;
}

Result<SecretBytes> hpke_open(BytesView recipient_private, BytesView info, BytesView aad,
                              const HpkeCiphertext& ct) {
  auto pk = x25519_public_key(recipient_private);
  if (!pk) return unexpected(pk.error());
  return hpke_open(KemKeyPair{to_secret(recipient_private), std::move(*pk)}, info, aad, ct);
}

// Deterministic: equal ikm gives an equal key pair.
Result<KemKeyPair> hpke_derive_key_pair(BytesView ikm) {
  auto dkp_prk = labeled_extract(kKemSuiteId, {}, "dkp_prk", ikm);
  auto sk = labeled_expand(kKemSuiteId, dkp_prk, "sk", {}, kKemKeyLength);
  if (!sk) return unexpected(sk.error());
  auto pk = x25519_public_key(*sk);
  if (!pk) return unexpected(pk.error());
  return KemKeyPair{std::move(*sk), std::move(*pk)};
}

}  // namespace mls
