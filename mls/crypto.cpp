/*
 * Wraps OpenSSL's EVP interface for AEAD, randomness, key exchange and signatures. The AEAD,
 * key-agreement and key-loading paths check key lengths before OpenSSL sees them and report
 * refusals as Error values, while a failed random source or key export aborts the process. Key
 * generation draws its seed from random_bytes, loads it and wipes the plain copy; random_small
 * instead serves from a per-thread pool tied to a fork counter. Signing and verifying keys hold
 * their parsed OpenSSL key behind a shared Impl, and each operation builds its own context, so
 * threads can share a key.
 */
#include "mls/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mls {
namespace {

// One deleter type with an overload per handle, so Owned works for all four and every early return
// frees what was made.
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
template <class T>
using Owned = std::unique_ptr<T, CtxFree>;

// Algorithms are fetched once; an implicit fetch on every call would dominate the cost of small inputs.
const EVP_CIPHER* aes128gcm() {
  // Initialised by the first caller, with later threads waiting for it, and kept for the life of
  // the process. If the fetch fails, the null stays, and the init calls fail because a fresh
  // context has no cipher to fall back on.
  static EVP_CIPHER* c = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
  return c;
}

// For failures in functions whose return type has no room for an error: going on would hand out
// zero-filled buffers as random bytes or keys.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: crypto backend failure in %s\n", what);
  std::abort();
}

}  // namespace

void secure_wipe(void* p, std::size_t n) noexcept {
  // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
  // away.
  if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

bool constant_time_equal(BytesView a, BytesView b) noexcept {
  // Lengths are not treated as secret, so a mismatch returns at once; only the contents are
  // compared in constant time. Two empty views are equal.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<Bytes> aead_seal(BytesView key, BytesView nonce, BytesView aad, BytesView plaintext) {
  if (key.size() != kAeadKeyLength || nonce.size() != kAeadNonceLength) return unexpected(Error::kInvalidKey);
  if (plaintext.size() > (std::size_t{1} << 31)) return unexpected(Error::kMessageTooLarge);
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  // GCM does not pad, so 5 bytes of plaintext give 21 bytes: ciphertext in 0 to 4, tag from offset
  // 5.
  Bytes out(plaintext.size() + kAeadTagLength);
  int len = 0;
  // The order is fixed: key and nonce, then associated data (a null output marks it as such), then
  // plaintext, and the tag last, as it exists only after the final step. No nonce length is set
  // because GCM's default is already 12 bytes.
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), aes128gcm(), key.data(), nonce.data(), nullptr) != 1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAeadTagLength, out.data() + plaintext.size()) != 1)
    return unexpected(Error::kCryptoFailure);
  return out;
}

Result<Bytes> aead_open(BytesView key, BytesView nonce, BytesView aad, BytesView ciphertext) {
  if (key.size() != kAeadKeyLength || nonce.size() != kAeadNonceLength) return unexpected(Error::kInvalidKey);
  // Input too short to hold a tag reports the same error as a tag that does not match. This check
  // also keeps the subtraction below from wrapping.
  if (ciphertext.size() < kAeadTagLength) return unexpected(Error::kDecryptFailed);
  if (ciphertext.size() > (std::size_t{1} << 31)) return unexpected(Error::kMessageTooLarge);
  const std::size_t n = ciphertext.size() - kAeadTagLength;
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  Bytes out(n);
  int len = 0;
  std::uint8_t tag[kAeadTagLength];
  // Copied out because the control call takes a pointer to non-const data.
  std::memcpy(tag, ciphertext.data() + n, kAeadTagLength);
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), aes128gcm(), key.data(), nonce.data(), nullptr) != 1 ||
      (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, ciphertext.data(), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAeadTagLength, tag) != 1)
    return unexpected(Error::kCryptoFailure);
  // The final step is where the tag is compared. By then out already holds unauthenticated
  // plaintext, so it is wiped and never reaches the caller.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) != 1) {
    secure_wipe(out.data(), out.size());
    return unexpected(Error::kDecryptFailed);
  }
  return out;
}

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  if (n != 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) fatal("random source");
  return out;
}

namespace {
// Counts the forks this process came through, so that a child never hands out what its parent's buffers
// still hold; a child handler costs nothing per draw, where asking for the process id would be a system call.
std::atomic<std::uint64_t> g_forks{0};
std::uint64_t forks_seen() {
  // Registered once, on the first call; a child inherits both the handler and the count.
  // random_small calls this before it fills its pool, so no pool holds bytes before forks are
  // being counted.
  static const bool registered = [] {
    // The third argument runs in the child, before fork returns there, so the child's first draw
    // already sees the higher count.
    if (pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) != 0)
      fatal("fork handler");
    return true;
  }();
  (void)registered;
  return g_forks.load(std::memory_order_relaxed);
}
}  // namespace

void random_small(std::span<std::uint8_t> out) {
  struct Pool {
    std::uint8_t bytes[256];
    // Starting as fully used makes a thread's first non-empty draw refill the pool.
    std::size_t used = sizeof bytes;
    std::uint64_t forks = 0;
    ~Pool() { secure_wipe(bytes, sizeof bytes); }
  };
  thread_local Pool pool;
  // The bound is well below the pool's 256 bytes, so a single refill is enough for any permitted
  // draw.
  if (out.size() > kMaxSmallRandom) fatal("small random draw");
  const std::uint64_t forks = forks_seen();
  // A draw is not split across refills: with used at 250 and 10 bytes wanted, the 6 left over are
  // overwritten. A changed fork count forces a refill however much is left.
  if (pool.forks != forks || out.size() > sizeof pool.bytes - pool.used) {
    if (RAND_bytes(pool.bytes, sizeof pool.bytes) != 1) fatal("random source");
    pool.used = 0;
    pool.forks = forks;
  }
  std::memcpy(out.data(), pool.bytes + pool.used, out.size());
  secure_wipe(pool.bytes + pool.used, out.size());
  pool.used += out.size();
}

namespace {
Bytes raw_public(EVP_PKEY* key) {
  Bytes pub(32);
  // Passed in as the buffer's capacity and set to the length written; X25519 and Ed25519 public
  // keys are both 32 bytes.
  std::size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key, pub.data(), &len) != 1 || len != 32) fatal("public key export");
  return pub;
}
}  // namespace

KemKeyPair x25519_generate() {
  // Any 32 bytes will do as an X25519 private key, since the scalar is clamped when used, so no
  // draw has to be rejected. The seed sits in ordinary Bytes and is therefore wiped by hand below.
  Bytes seed = random_bytes(kKemKeyLength);
  KemKeyPair kp{to_secret(seed), {}};
  secure_wipe(seed.data(), seed.size());
  kp.public_key = *x25519_public_key(kp.private_key);
  return kp;
}

Result<Bytes> x25519_public_key(BytesView private_key) {
  if (private_key.size() != kKemKeyLength) return unexpected(Error::kInvalidKey);
  Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), private_key.size()));
  if (!key) return unexpected(Error::kInvalidKey);
  return raw_public(key.get());
}

namespace {
// An X25519 key pair as OpenSSL holds it, made from both halves: from the private half alone OpenSSL
// derives the public one, which the exchange does not use.
EVP_PKEY* x25519_pair(BytesView private_key, BytesView public_key) {
  // One per thread, since a context is mutable state; reusing it saves looking the algorithm up
  // for each exchange. If creation fails, the thread keeps a null and x25519_shared reports
  // kInvalidKey.
  thread_local Owned<EVP_PKEY_CTX> maker(EVP_PKEY_CTX_new_from_name(nullptr, "X25519", nullptr));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<std::uint8_t*>(private_key.data()),
                                        private_key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(public_key.data()),
                                        public_key.size()),
      OSSL_PARAM_construct_end()};
  // Allocated by the import below; the caller owns it and has to free it.
  EVP_PKEY* key = nullptr;
  if (!maker || EVP_PKEY_fromdata_init(maker.get()) != 1 ||
      EVP_PKEY_fromdata(maker.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
    return nullptr;
  return key;
}
}  // namespace

Result<SecretBytes> x25519_shared(BytesView private_key, BytesView own_public_key, BytesView peer_public_key) {
  if (private_key.size() != kKemKeyLength || own_public_key.size() != kKemKeyLength ||
      peer_public_key.size() != kKemKeyLength)
    return unexpected(Error::kInvalidKey);
  Owned<EVP_PKEY> priv(x25519_pair(private_key, own_public_key));
  Owned<EVP_PKEY> pub(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public_key.data(), peer_public_key.size()));
  if (!priv || !pub) return unexpected(Error::kInvalidKey);
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(priv.get(), nullptr));
  SecretBytes out(kKemKeyLength);
  std::size_t len = out.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), pub.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != kKemKeyLength)
    return unexpected(Error::kInvalidKey);  // OpenSSL refuses the all-zero result itself
  // The OR is zero only if all 32 bytes are; a single 0x04 is enough to pass. The loop runs to the
  // end regardless, so its time does not reveal where the first nonzero byte lies.
  std::uint8_t acc = 0;
  for (auto b : out) acc |= b;
  if (acc == 0) return unexpected(Error::kInvalidKey);
  return out;
}

// Shared by all copies of a SigningKey and freed with the last one. The key stays null until
// from_private sets it, and EVP_PKEY_free accepts null, so a refused key needs no cleanup of its
// own.
struct SigningKey::Impl {
  ~Impl() { EVP_PKEY_free(key); }
  EVP_PKEY* key = nullptr;
};

Result<SigningKey> SigningKey::from_private(BytesView private_key) {
  if (private_key.size() != kSignatureKeyLength) return unexpected(Error::kInvalidKey);
  auto impl = std::make_shared<Impl>();
  impl->key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, private_key.data(), private_key.size());
  if (impl->key == nullptr) return unexpected(Error::kInvalidKey);
  // Exported before impl is moved from on the next line.
  Bytes pub = raw_public(impl->key);
  return SigningKey(std::move(impl), std::move(pub));
}

SigningKey SigningKey::generate() {
  Bytes seed = random_bytes(kSignatureKeyLength);
  auto key = from_private(seed);
  // Wiped before the result is checked, so the seed is gone whichever way loading went.
  secure_wipe(seed.data(), seed.size());
  if (!key) fatal("Ed25519 key generation");
  return std::move(key).value();
}

SecretBytes SigningKey::private_key() const {
  // An empty key yields an empty secret here, where sign reports an error.
  if (!impl_) return {};
  SecretBytes out(kSignatureKeyLength);
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_private_key(impl_->key, out.data(), &len) != 1) fatal("private key export");
  return out;
}

Result<Bytes> SigningKey::sign(BytesView message) const {
  if (!impl_) return unexpected(Error::kInvalidKey);
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  Bytes sig(kSignatureLength);
  std::size_t len = sig.size();
  // No digest is named because Ed25519 does its own hashing; for the same reason the whole message
  // goes in with one call instead of through updates.
  if (!ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, impl_->key, nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != kSignatureLength)
    return unexpected(Error::kCryptoFailure);
  return sig;
}

// The key and a verification context set up for it, which each check copies: setting one up looks the
// algorithm up in the provider's tables, copying it does not. The copy only reads the original.
struct VerifyingKey::Impl {
  Owned<EVP_PKEY> key;
  Owned<EVP_MD_CTX> ready;
};

VerifyingKey::VerifyingKey(BytesView public_key) : public_key_(to_bytes(public_key)) {
  // This return and the one below leave impl_ null, which verify answers with false, while
  // public_key_ keeps the bytes given.
  if (public_key.size() != kSignatureKeyLength) return;
  auto impl = std::make_shared<Impl>();
  impl->key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  impl->ready.reset(EVP_MD_CTX_new());
  if (!impl->key || !impl->ready ||
      EVP_DigestVerifyInit_ex(impl->ready.get(), nullptr, nullptr, nullptr, nullptr, impl->key.get(), nullptr) != 1)
    return;
  // Stored only once fully set up, so a non-null impl_ means that both key and context are usable.
  impl_ = std::move(impl);
}

bool VerifyingKey::verify(BytesView message, BytesView signature) const {
  if (!impl_ || signature.size() != kSignatureLength) return false;
  // Verifying changes the context's state, so the work is done on a private copy and the shared
  // one stays reusable.
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  // Compared with 1 because OpenSSL may return a negative number for an error, which would count
  // as true if tested alone.
  return ctx && EVP_MD_CTX_copy_ex(ctx.get(), impl_->ready.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

bool ed25519_verify(BytesView public_key, BytesView message, BytesView signature) {
  // Sets the key up for a single check; for repeated checks under one key, keeping a VerifyingKey
  // avoids that cost.
  return VerifyingKey(public_key).verify(message, signature);
}

}  // namespace mls
