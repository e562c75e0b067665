#pragma once
// BIP-39 mnemonic encoding with the standard English word list.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "crypto/secret.h"

namespace velnor::crypto {

inline constexpr std::size_t kBip39WordCount = 2048;

/// The 2048 English words in list order (index = the 11-bit value).
std::span<const std::string_view, kBip39WordCount> bip39_english_words();

/// The embedded list exactly as shipped: one word per line, each ended by a line feed.
std::string_view bip39_english_list_text();

/// Words of a mnemonic. They point into the static list, so the pointers themselves reveal the phrase:
/// their memory is wiped when released.
using Bip39Words = std::vector<std::string_view, WipingAllocator<std::string_view>>;

/// The words encoding `entropy` (16, 20, 24, 28 or 32 bytes: 12 to 24 words), its checksum included.
/// Fails with "entropy must be 16, 20, 24, 28 or 32 bytes" for any other length.
Result<Bip39Words, std::string> bip39_encode(std::span<const std::uint8_t> entropy);

}  // namespace velnor::crypto
