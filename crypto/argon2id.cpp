/*
 * Derives secret bytes from a password with the Argon2 library: lengths are checked, a context is
 * filled, and one call does the work. The result is either the bytes or an error text, and the
 * length checks here use the same texts as the library's own codes, so callers see one set of
 * messages.
 */
#include "crypto/argon2id.h"

#include <argon2.h>

#include <limits>

namespace velnor::crypto {
namespace {

// The library's own texts are capitalised and name its internals; these are ours.
std::string argon2_error_text(int code) {
  switch (code) {
    case ARGON2_OUTPUT_TOO_SHORT: return "output is too short";
    case ARGON2_OUTPUT_TOO_LONG: return "output is too long";
    case ARGON2_PWD_TOO_SHORT: return "password is too short";
    case ARGON2_PWD_TOO_LONG: return "password is too long";
    case ARGON2_SALT_TOO_SHORT: return "salt is too short";
    case ARGON2_SALT_TOO_LONG: return "salt is too long";
    case ARGON2_TIME_TOO_SMALL: return "time cost is too small";
    case ARGON2_TIME_TOO_LARGE: return "time cost is too large";
    case ARGON2_MEMORY_TOO_LITTLE: return "memory cost is too small";
    case ARGON2_MEMORY_TOO_MUCH: return "memory cost is too large";
    case ARGON2_LANES_TOO_FEW: return "too few lanes";
    case ARGON2_LANES_TOO_MANY: return "too many lanes";
    case ARGON2_THREADS_TOO_FEW: return "too few threads";
    case ARGON2_THREADS_TOO_MANY: return "too many threads";
    case ARGON2_MEMORY_ALLOCATION_ERROR: return "memory allocation failed";
    case ARGON2_THREAD_FAIL: return "threading failure";
    // Keeps the number of a code without a text: -99 gives "argon2 error -99".
    default: return "argon2 error " + std::to_string(code);
  }
}

constexpr std::size_t kU32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Result<SecretBytes, std::string> argon2id_derive(std::span<const std::uint8_t> password,
                                                 std::span<const std::uint8_t> salt, const Argon2idParams& params,
                                                 std::size_t out_len) {
  // The context holds 32-bit lengths, so these checks must precede the casts. A password of 2^32 +
  // 8 bytes would otherwise be cut to length 8 and hashed by its first 8 bytes, without an error.
  if (password.size() > kU32Max) return unexpected(argon2_error_text(ARGON2_PWD_TOO_LONG));
  if (salt.size() > kU32Max) return unexpected(argon2_error_text(ARGON2_SALT_TOO_LONG));
  if (out_len > kU32Max) return unexpected(argon2_error_text(ARGON2_OUTPUT_TOO_LONG));
  SecretBytes out(out_len);
  // Sharing one static byte between calls works because it is passed only with length 0, so it is
  // neither read nor written.
  static std::uint8_t empty = 0;  // the library refuses null pointers even with length 0 in places
  // Zeroing leaves the optional secret and associated data unset, and the allocation callbacks
  // null, which selects the library's own allocator.
  argon2_context ctx{};
  ctx.out = out.empty() ? &empty : out.data();
  ctx.outlen = static_cast<std::uint32_t>(out_len);
  // The library takes non-const pointers but only reads password and salt (no clearing flags are set).
  ctx.pwd = password.empty() ? &empty : const_cast<std::uint8_t*>(password.data());
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = salt.empty() ? &empty : const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = params.time_cost;
  // Counted in KiB: 65536 means 64 MiB.
  ctx.m_cost = params.memory_kib;
  // Lanes are an input of the hash, so another value gives other bytes. Threads affect only speed;
  // here each lane gets one.
  ctx.lanes = params.parallelism;
  ctx.threads = params.parallelism;
  // The version also enters the hash: changing it would change the output for the same password
  // and salt.
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  // The library checks minimum lengths and costs itself, so an output length of 0 comes back as an
  // error here.
  const int rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) return unexpected(argon2_error_text(rc));
  return out;
}

}  // namespace velnor::crypto
