/*
 * Turns entropy into mnemonic words by reading the entropy and the first bits of its SHA-256
 * digest as one bit string, cut into 11-bit indices. The word list is split once, on first use,
 * into views over the embedded text, and the words returned are such views.
 */
#include "crypto/bip39.h"

#include <array>

#include "crypto/bip39_english_list.h"
#include "crypto/sha256.h"

namespace velnor::crypto {
namespace {

std::array<std::string_view, kBip39WordCount> split_list() {
  std::array<std::string_view, kBip39WordCount> words{};
  std::string_view rest = bip39_english_list_text();
  for (auto& w : words) {
    const std::size_t nl = rest.find('\n');
    w = rest.substr(0, nl);
    // A last word without a line feed empties the rest; npos + 1 would wrap to 0 and never
    // advance.
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
  }
  return words;
}

}  // namespace

std::string_view bip39_english_list_text() { return {kBip39EnglishList, sizeof(kBip39EnglishList) - 1}; }

std::span<const std::string_view, kBip39WordCount> bip39_english_words() {
  static const std::array<std::string_view, kBip39WordCount> words = split_list();
  return words;
}

Result<Bip39Words, std::string> bip39_encode(std::span<const std::uint8_t> entropy) {
  const std::size_t n = entropy.size();
  if (n < 16 || n > 32 || n % 4 != 0) return unexpected(std::string("entropy must be 16, 20, 24, 28 or 32 bytes"));
  // 16 bytes give 4 checksum bits and 132 bits in all, 12 words; 32 bytes give 8 and 264, 24
  // words.
  const std::size_t checksum_bits = n * 8 / 32;
  const std::size_t total_bits = n * 8 + checksum_bits;
  const Sha256Digest digest = sha256(entropy);
  const auto bit = [&](std::size_t i) -> unsigned {
    const std::uint8_t byte = i < n * 8 ? entropy[i / 8] : digest[(i - n * 8) / 8];
    return (byte >> (7 - i % 8)) & 1u;
  };
  const auto words = bip39_english_words();
  Bip39Words out;
  out.reserve(total_bits / 11);
  for (std::size_t w = 0; w < total_bits / 11; ++w) {
    unsigned index = 0;
    // Eleven bits cannot exceed 2047, so index stays inside the list.
    for (std::size_t b = 0; b < 11; ++b) index = (index << 1) | bit(w * 11 + b);
    out.push_back(words[index]);
  }
  return out;
}

}  // namespace velnor::crypto
