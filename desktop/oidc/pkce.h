#pragma once
// The proof key of one sign-in (PKCE, method S256) and its state value, made fresh for every call.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"

namespace velnor::desktop {

inline constexpr std::size_t kPkceRandomBytes = 50;

struct PkceMaterial {
  std::string verifier;   // bytes 0–31, URL-safe Base64 without padding: 43 characters
  std::string state;      // bytes 32–49, the same way: 24 characters
  std::string challenge;  // SHA-256 of the verifier's text, the same way: 43 characters
};

PkceMaterial pkce_from_bytes(std::span<const std::uint8_t, kPkceRandomBytes> bytes);

/// From the secure random source; fails with the source's text.
Result<PkceMaterial, std::string> make_pkce();

}  // namespace velnor::desktop
