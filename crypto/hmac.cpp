/*
 * Computes HMAC-SHA256 over OpenSSL's EVP_MAC interface, incrementally or in one call, and
 * compares byte strings in constant time. The constructor sets the key, update feeds data in as
 * many pieces as needed and finish takes the tag. An OpenSSL failure is not reported to the caller
 * but ends the process.
 */
#include "crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdio>
#include <cstdlib>

namespace velnor::crypto {
namespace {

[[noreturn]] void hmac_failed() noexcept {
  // Only a broken OpenSSL installation (no default provider) or exhausted memory gets here.
  std::fputs("fatal: HMAC-SHA256 failed inside OpenSSL\n", stderr);
  std::abort();
}

EVP_MAC* hmac_algorithm() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) hmac_failed();
  return mac;
}

}  // namespace

struct HmacSha256::Impl {
  EVP_MAC_CTX* ctx = nullptr;
  ~Impl() { EVP_MAC_CTX_free(ctx); }
};

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MAC_CTX_new(hmac_algorithm());
  if (impl_->ctx == nullptr) hmac_failed();
  char digest[] = "SHA256";
  // The length 0 makes OpenSSL measure the string itself; digest is a non-const array because the
  // function takes a char*.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  // OpenSSL refuses a null key pointer even for an empty key.
  static const std::uint8_t empty = 0;
  const std::uint8_t* k = key.empty() ? &empty : key.data();
  if (EVP_MAC_init(impl_->ctx, k, key.size(), params) != 1) hmac_failed();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HmacSha256::~HmacSha256() = default;

void HmacSha256::update(std::span<const std::uint8_t> data) {
  // Adding nothing leaves the tag unchanged, and an empty span may hold a null pointer.
  if (data.empty()) return;
  if (EVP_MAC_update(impl_->ctx, data.data(), data.size()) != 1) hmac_failed();
}

HmacSha256Tag HmacSha256::finish() {
  HmacSha256Tag out{};
  std::size_t len = 0;
  if (EVP_MAC_final(impl_->ctx, out.data(), &len, out.size()) != 1 || len != out.size()) hmac_failed();
  return out;
}

HmacSha256Tag hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  HmacSha256 mac(key);
  mac.update(data);
  return mac.finish();
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  // Empty inputs may have null pointers, so they are settled before the memory comparison.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace velnor::crypto
