// The minisign readers of the updater: public key files and signature files of any text, verified against
// a key of the target's own. Half the inputs are a signature that the target makes itself over the
// input's comment and data, then alters at one place, so that verification is reached past the format.
// Besides crashes and sanitizer reports: an untouched signature verifies and hands back its comment.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fuzz/fuzz_require.h"
#include "crypto/base64.h"
#include "crypto/blake2b.h"
#include "crypto/ed25519.h"
#include "crypto/minisign.h"

using velnor::fuzzing::require;

namespace {

using namespace velnor::crypto;

constexpr std::array<std::uint8_t, 32> kSeed = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
constexpr MinisignKeyId kKeyId = {0x21, 0x43, 0x65, 0x87, 0xa9, 0xcb, 0xed, 0x0f};

const MinisignPublicKey& fixed_key() {
  static const MinisignPublicKey key{kKeyId, *ed25519_public_key(kSeed)};
  return key;
}

std::string signature_file(std::span<const std::uint8_t> data, std::string_view comment, bool prehashed) {
  const Blake2b512Digest digest = blake2b512(data);
  const auto signature = prehashed ? ed25519_sign(kSeed, digest) : ed25519_sign(kSeed, data);
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), kKeyId.begin(), kKeyId.end());
  line.insert(line.end(), signature->begin(), signature->end());
  std::vector<std::uint8_t> covered(signature->begin(), signature->end());
  covered.insert(covered.end(), comment.begin(), comment.end());
  const auto global = ed25519_sign(kSeed, covered);
  return "untrusted comment: fuzz\n" + base64_encode(line) + "\ntrusted comment: " + std::string(comment) + "\n" +
         base64_encode(*global) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  if (mode % 2 == 0) {  // the text as it came: a key file, and a signature file before a NUL, data after it
    (void)read_minisign_public_key(rest);
    const std::size_t nul = rest.find('\0');
    const std::string_view text = rest.substr(0, nul);
    const std::string_view signed_data = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    const auto comment = minisign_verify(fixed_key(), std::span(reinterpret_cast<const std::uint8_t*>(signed_data.data()),
                                                                 signed_data.size()),
                                         text);
    if (comment) require(comment->find('\n') == std::string::npos, "a comment of more than one line");
    return 0;
  }

  // A signature of our own: a comment of the first byte's length, the data after it, then one altered byte.
  const std::size_t comment_length = std::min<std::size_t>(data[1], rest.size() - 1);
  const std::string_view comment = rest.substr(1, comment_length);
  const std::string_view payload = rest.substr(1 + comment_length);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  std::string file = signature_file(bytes, comment, mode & 2);
  const bool one_line = comment.find('\n') == std::string_view::npos && !comment.ends_with('\r');
  const auto verified = minisign_verify(fixed_key(), bytes, file);
  if (one_line) require(verified && *verified == comment, "a good signature does not verify");
  const std::size_t at = (std::size_t{mode} << 8 | data[size - 1]) % file.size();
  file[at] = static_cast<char>(file[at] ^ (1 + mode % 255));
  (void)minisign_verify(fixed_key(), bytes, file);
  return 0;
}
