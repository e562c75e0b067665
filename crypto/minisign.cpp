/*
 * Parses minisign public key and signature files and verifies data against them. Both readers
 * split the text into lines, check the line count and comment prefixes, and decode strict Base64
 * into a fixed layout: two algorithm letters, eight bytes of key id, then the key or signature.
 * Verification checks format, algorithm, key id, data signature and comment signature in that
 * order, and returns the trusted comment only when all hold.
 */
#include "crypto/minisign.h"

#include <algorithm>
#include <vector>

#include "crypto/base64.h"
#include "crypto/blake2b.h"

namespace velnor::crypto {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::string_view kPureAlgorithm = "Ed";
constexpr std::string_view kHashedAlgorithm = "ED";

// The text's lines without their ending LF or CR LF; a last empty line (a final LF) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // With end at npos this takes all that is left, a last line without LF, and the loop stops
    // below.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// Needs at least two bytes and views them in place, so callers check the size first and keep the
// vector alive.
std::string_view algorithm_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), 2};
}

}  // namespace

std::optional<MinisignPublicKey> read_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
  const auto bytes = base64_decode(lines[1]);
  // 42 bytes in all: letters at 0, key id at 2, key at 10. The size test must come before
  // algorithm_of.
  if (!bytes || bytes->size() != 2 + 8 + kEd25519PublicSize || algorithm_of(*bytes) != kPureAlgorithm) return std::nullopt;
  MinisignPublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, kEd25519PublicSize, key.key.begin());
  return key;
}

Result<std::string, std::string> minisign_verify(const MinisignPublicKey& key, std::span<const std::uint8_t> data,
                                                 std::string_view signature_text) {
  const auto lines = lines_of(signature_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return unexpected(std::string("the signature is not in the minisign format"));
  const auto signature = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signature || signature->size() != 2 + 8 + kEd25519SignatureSize || !global ||
      global->size() != kEd25519SignatureSize)
    return unexpected(std::string("the signature is not in the minisign format"));
  const std::string_view algorithm = algorithm_of(*signature);
  if (algorithm != kPureAlgorithm && algorithm != kHashedAlgorithm)
    return unexpected(std::string("the signature uses an unknown algorithm"));
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2))
    return unexpected(std::string("the signature was made with another key"));

  const std::span<const std::uint8_t> sig(signature->data() + 10, kEd25519SignatureSize);
  bool valid = false;
  if (algorithm == kHashedAlgorithm) {
    // The hashed form signs the 64-byte digest, not the data itself.
    const Blake2b512Digest digest = blake2b512(data);
    valid = ed25519_verify(key.key, digest, sig);
  } else {
    valid = ed25519_verify(key.key, data, sig);
  }
  if (!valid) return unexpected(std::string("the signature does not match the data"));

  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The second signature covers the 64 signature bytes followed by the comment without its prefix
  // or line ending, which ties the comment to this one signature.
  std::vector<std::uint8_t> covered(sig.begin(), sig.end());
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (!ed25519_verify(key.key, covered, *global)) return unexpected(std::string("the trusted comment's signature does not match"));
  return std::string(comment);
}

}  // namespace velnor::crypto
