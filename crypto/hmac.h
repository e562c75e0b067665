#pragma once
// HMAC-SHA256 (RFC 2104).

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "crypto/sha256.h"

namespace velnor::crypto {

using HmacSha256Tag = std::array<std::uint8_t, kSha256Size>;

/// An incremental HMAC-SHA256 computation. Not copyable; one thread at a time.
class HmacSha256 {
 public:
  /// Keys of any length, as RFC 2104 allows (longer than the block size: hashed first).
  explicit HmacSha256(std::span<const std::uint8_t> key);
  ~HmacSha256();
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  void update(std::span<const std::uint8_t> data);
  /// Ends the computation; the object cannot be updated afterwards.
  HmacSha256Tag finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// One-shot HMAC-SHA256 of `data` under `key`.
HmacSha256Tag hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

/// Compares two byte strings in time that depends only on their lengths.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

}  // namespace velnor::crypto
