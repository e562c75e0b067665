#pragma once
// Argon2id (RFC 9106, version 0x13) over libargon2, with one lane and no secret value or associated data.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "crypto/secret.h"

namespace velnor::crypto {

struct Argon2idParams {
  std::uint32_t memory_kib = 0;
  std::uint32_t time_cost = 0;
  std::uint32_t parallelism = 0;
};

/// The cost of every recovery key: 64 MiB, three passes, one lane.
inline constexpr Argon2idParams kRecoveryArgon2id{65536, 3, 1};

/// Derives `out_len` bytes from `password` and `salt`. Fails with a short lower-case text describing what
/// the algorithm refused, for example "salt is too short" (under 8 bytes); the text never holds input.
Result<SecretBytes, std::string> argon2id_derive(std::span<const std::uint8_t> password,
                                                 std::span<const std::uint8_t> salt, const Argon2idParams& params,
                                                 std::size_t out_len);

}  // namespace velnor::crypto
