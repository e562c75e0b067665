// SHA-256, HMAC-SHA256 and HKDF on OpenSSL's block-level SHA-256. OpenSSL 3 deprecates those functions in
// favour of EVP, whose per-call dispatch costs as much as the compression itself for the one or two
// blocks of a key derivation, and a message makes about ten of them (its ratchet's key, nonce and next
// secret on either side, its sender data's key and nonce); so the hashing of this library stays on the
// block functions, in this one file. Their deprecation is quieted for this file's code by a pragma rather
// than by OPENSSL_SUPPRESS_DEPRECATED, which works only before the unit's first OpenSSL header: compiled in
// a batch after a file that included one, the define would come too late.
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mls/crypto.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace mls {
namespace {

constexpr std::size_t kBlock = 64;

[[noreturn]] void fatal() {
  std::fprintf(stderr, "fatal: crypto backend failure in SHA-256\n");
  std::abort();
}

// Wipes a hash state when it goes out of scope.
struct ScopedState {
  SHA256_CTX ctx;
  ~ScopedState() { OPENSSL_cleanse(&ctx, sizeof ctx); }
};

void update(SHA256_CTX& ctx, std::initializer_list<BytesView> parts) {
  for (BytesView part : parts)
    if (SHA256_Update(&ctx, part.data(), part.size()) != 1) fatal();
}

void sha256_parts(std::initializer_list<BytesView> parts, std::uint8_t* out) {
  ScopedState s;
  if (SHA256_Init(&s.ctx) != 1) fatal();
  update(s.ctx, parts);
  if (SHA256_Final(out, &s.ctx) != 1) fatal();
}

}  // namespace

HmacKey::HmacKey(BytesView key) {
  static_assert(sizeof(SHA256_CTX) == kStateSize && alignof(SHA256_CTX) <= 8);
  std::uint8_t k[kBlock] = {};
  if (key.size() > kBlock) {
    sha256_parts({key}, k);
  } else if (!key.empty()) {
    std::memcpy(k, key.data(), key.size());
  }
  std::uint8_t pad[kBlock];
  ScopedState s;
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = k[i] ^ 0x36;
  if (SHA256_Init(&s.ctx) != 1 || SHA256_Update(&s.ctx, pad, kBlock) != 1) fatal();
  std::memcpy(inner_, &s.ctx, kStateSize);
  for (std::size_t i = 0; i < kBlock; ++i) pad[i] = k[i] ^ 0x5c;
  if (SHA256_Init(&s.ctx) != 1 || SHA256_Update(&s.ctx, pad, kBlock) != 1) fatal();
  std::memcpy(outer_, &s.ctx, kStateSize);
  OPENSSL_cleanse(k, sizeof k);
  OPENSSL_cleanse(pad, sizeof pad);
}

HmacKey::~HmacKey() {
  OPENSSL_cleanse(inner_, sizeof inner_);
  OPENSSL_cleanse(outer_, sizeof outer_);
}

HmacKey::Mac::Mac(const HmacKey& key) : key_(key) { std::memcpy(state_, key.inner_, kStateSize); }

HmacKey::Mac::~Mac() { OPENSSL_cleanse(state_, sizeof state_); }

void HmacKey::Mac::update(BytesView part) {
  SHA256_CTX* ctx = std::launder(reinterpret_cast<SHA256_CTX*>(state_));
  if (SHA256_Update(ctx, part.data(), part.size()) != 1) fatal();
}

void HmacKey::Mac::finish(std::uint8_t* out) {
  SHA256_CTX* ctx = std::launder(reinterpret_cast<SHA256_CTX*>(state_));
  std::uint8_t inner[kHashLength];
  if (SHA256_Final(inner, ctx) != 1) fatal();
  std::memcpy(state_, key_.outer_, kStateSize);
  update(BytesView(inner, kHashLength));
  if (SHA256_Final(out, ctx) != 1) fatal();
  OPENSSL_cleanse(inner, sizeof inner);
}

void HmacKey::mac(std::initializer_list<BytesView> parts, std::uint8_t* out) const {
  Mac m(*this);
  for (BytesView part : parts) m.update(part);
  m.finish(out);
}

Bytes sha256(BytesView data) {
  Bytes out(kHashLength);
  sha256_parts({data}, out.data());
  return out;
}

Bytes hmac_sha256(BytesView key, BytesView data) {
  Bytes out(kHashLength);
  HmacKey(key).mac({data}, out.data());
  return out;
}

SecretBytes hkdf_extract(BytesView salt, BytesView ikm) {
  SecretBytes out(kHashLength);
  HmacKey(salt).mac({ikm}, out.data());
  return out;
}

Result<SecretBytes> hkdf_expand(const HmacKey& prk, std::initializer_list<BytesView> info, std::size_t length) {
  if (length > 255 * kHashLength) return unexpected(Error::kOutputTooLong);
  SecretBytes out(length);
  std::uint8_t t[kHashLength];  // T(i) = HMAC(PRK, T(i-1) || info || i), with T(0) empty
  for (std::size_t done = 0, i = 1; done < length; ++i) {
    HmacKey::Mac m(prk);
    if (i > 1) m.update(BytesView(t, kHashLength));
    for (BytesView part : info) m.update(part);
    const std::uint8_t counter = static_cast<std::uint8_t>(i);
    m.update(BytesView(&counter, 1));
    m.finish(t);
    const std::size_t n = std::min(kHashLength, length - done);
    std::memcpy(out.data() + done, t, n);
    done += n;
  }
  OPENSSL_cleanse(t, sizeof t);
  return out;
}

Result<SecretBytes> hkdf_expand(const HmacKey& prk, BytesView info, std::size_t length) {
  return hkdf_expand(prk, {info}, length);
}

Result<SecretBytes> hkdf_expand(BytesView prk, BytesView info, std::size_t length) {
  if (length > 255 * kHashLength) return unexpected(Error::kOutputTooLong);
  return hkdf_expand(HmacKey(prk), info, length);
}

}  // namespace mls

#pragma GCC diagnostic pop
