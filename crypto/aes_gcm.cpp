/*
 * Seals and opens messages with OpenSSL's EVP interface. Both directions check sizes, set key and
 * nonce, feed the associated data, feed the message and finish; the tag is read after finishing
 * when sealing and set before it when opening. The inner functions return false at the first
 * failed step, even with output partly written, and the public wrappers then wipe the whole
 * buffer.
 */
#include "crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "crypto/secret.h"

namespace velnor::crypto {
namespace {

// Lets the unique_ptr release the context on every early return.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// EVP takes int lengths: larger inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// A null output pointer marks the bytes as associated data: authenticated, not encrypted. GCM
// needs them before any message byte. Empty data makes no call and succeeds.
bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad, bool encrypt) {
  for (std::size_t done = 0; done < aad.size();) {
    const std::size_t n = std::min(aad.size() - done, kChunk);
    int outl = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &outl, aad.data() + done, static_cast<int>(n))
                           : EVP_DecryptUpdate(ctx, nullptr, &outl, aad.data() + done, static_cast<int>(n));
    if (ok != 1) return false;
    done += n;
  }
  return true;
}

bool feed(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out, bool encrypt) {
  for (std::size_t done = 0; done < in.size();) {
    // 2.5 GiB goes through as 1, 1 and 0.5 GiB, each within int.
    const std::size_t n = std::min(in.size() - done, kChunk);
    int outl = 0;
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, out + done, &outl, in.data() + done, static_cast<int>(n))
                           : EVP_DecryptUpdate(ctx, out + done, &outl, in.data() + done, static_cast<int>(n));
    // GCM is a stream mode: every byte in gives one byte out at once.
    if (ok != 1 || static_cast<std::size_t>(outl) != n) return false;
    done += n;
  }
  return true;
}

bool seal_impl(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad, std::span<const std::uint8_t> pt,
          std::span<std::uint8_t> out) {
  // The size must match exactly: 100 bytes of plaintext need 116, and a larger buffer is refused
  // too.
  if (pt.size() > kGcmMaxPlaintext || out.size() != pt.size() + kGcmTagSize) return false;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return false;
  if (!feed_aad(ctx.get(), aad, true) || !feed(ctx.get(), pt, out.data(), true)) return false;
  int outl = 0;
  // GCM has no padding, so finishing writes nothing at this pointer; it only completes the tag,
  // which the next call stores there.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + pt.size(), &outl) != 1 || outl != 0) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagSize),
                             out.data() + pt.size()) == 1;
}

bool open_impl(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed,
          std::span<std::uint8_t> out) {
  // Must come before the subtraction, which would wrap for 15 bytes. Exactly 16 is an empty
  // message whose tag is still checked.
  if (sealed.size() < kGcmTagSize) return false;
  const std::size_t ct_len = sealed.size() - kGcmTagSize;
  if (out.size() != ct_len || ct_len > kGcmMaxPlaintext) return false;
  // The tag is copied out before decryption writes anything.
  std::array<std::uint8_t, kGcmTagSize> tag{};
  std::copy(sealed.begin() + static_cast<std::ptrdiff_t>(ct_len), sealed.end(), tag.begin());
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return false;
  // The plaintext written here is not yet authenticated; it counts only once the final call
  // accepts the tag.
  if (!feed_aad(ctx.get(), aad, false) || !feed(ctx.get(), sealed.first(ct_len), out.data(), false))
    return false;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagSize), tag.data()) != 1)
    return false;
  int outl = 0;
  // This call compares the tags, so its result decides whether the message is genuine.
  return EVP_DecryptFinal_ex(ctx.get(), out.data() + ct_len, &outl) == 1 && outl == 0;
}

}  // namespace

// A nonce must not be used twice with the same key, or GCM loses both secrecy and authenticity.
// Keeping it unique is the caller's part.
bool aes256_gcm_seal(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                     std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) noexcept {
  if (seal_impl(key, nonce, aad, plaintext, out)) return true;
  secure_wipe(out);
  return false;
}

bool aes256_gcm_open(Aes256Key key, GcmNonce nonce, std::span<const std::uint8_t> aad,
                     std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) noexcept {
  if (open_impl(key, nonce, aad, sealed, out)) return true;
  // Covers the whole buffer, also when its size was the reason for refusal.
  secure_wipe(out);
  return false;
}

}  // namespace velnor::crypto
