/*
 * Makes keys, signatures and verifications through OpenSSL's EVP interface, with the 32-byte seed
 * as the form in which callers hold the private key. Each operation builds its own OpenSSL key
 * object from raw bytes and frees it on return through a unique_ptr, so calls share no key or
 * context. Library failures come back as nullopt, or as false from verification.
 */
#include "crypto/ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "crypto/random.h"

namespace velnor::crypto {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const noexcept { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A null result covers both a wrong seed length and an OpenSSL failure; callers must test it
// before use.
Pkey private_key(std::span<const std::uint8_t> seed) {
  if (seed.size() != kEd25519SeedSize) return nullptr;
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

}  // namespace

std::optional<Ed25519KeyPair> ed25519_generate() {
  Ed25519KeyPair pair;
  pair.seed.resize(kEd25519SeedSize);
  if (!random_bytes(pair.seed)) return std::nullopt;
  auto pub = ed25519_public_key(pair.seed);
  if (!pub) return std::nullopt;
  pair.public_key = *pub;
  return pair;
}

std::optional<Ed25519Public> ed25519_public_key(std::span<const std::uint8_t> seed) {
  Pkey key = private_key(seed);
  if (!key) return std::nullopt;
  Ed25519Public out{};
  // Goes in as the buffer's size and comes back as the number of bytes written, hence the check
  // afterwards.
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &len) != 1 || len != out.size()) return std::nullopt;
  return out;
}

std::optional<Ed25519Signature> ed25519_sign(std::span<const std::uint8_t> seed,
                                             std::span<const std::uint8_t> message) {
  Pkey key = private_key(seed);
  MdCtx ctx(EVP_MD_CTX_new());
  // The digest is null because Ed25519 does its own hashing; the message must then be passed whole
  // in one EVP_DigestSign call, without updates.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::nullopt;
  Ed25519Signature sig{};
  std::size_t len = sig.size();
  if (EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != sig.size())
    return std::nullopt;
  return sig;
}

bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature) {
  if (public_key.size() != kEd25519PublicSize || signature.size() != kEd25519SignatureSize) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Failure may be 0 or negative, so only exactly 1 counts as valid.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace velnor::crypto
