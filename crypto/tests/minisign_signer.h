#pragma once
// A minisign signer for tests: a key pair of the test's own, its public key file and signature files in
// both forms ("ED", over the BLAKE2b-512 digest, and "Ed", over the data itself).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/base64.h"
#include "crypto/blake2b.h"
#include "crypto/ed25519.h"
#include "crypto/minisign.h"

namespace velnor::crypto::testing {

class MinisignSigner {
 public:
  /// A new key pair, with a key id taken from its public key.
  MinisignSigner();

  /// The public key file's text.
  std::string public_key_file() const;
  /// A signature file of `data` with the trusted comment `comment`.
  std::string sign(std::span<const std::uint8_t> data, std::string_view comment, bool prehashed = true) const;
  std::string sign(std::string_view data, std::string_view comment, bool prehashed = true) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), comment, prehashed);
  }

 private:
  Ed25519KeyPair pair_;
  MinisignKeyId key_id_{};
};

inline MinisignSigner::MinisignSigner() {
  auto pair = ed25519_generate();
  if (!pair) {
    std::fputs("fatal: no Ed25519 key pair for the test signer\n", stderr);
    std::abort();
  }
  pair_ = std::move(*pair);
  for (std::size_t i = 0; i < key_id_.size(); ++i) key_id_[i] = static_cast<std::uint8_t>(pair_.public_key[i] ^ 0x5a);
}

inline std::string MinisignSigner::public_key_file() const {
  std::vector<std::uint8_t> bytes = {'E', 'd'};
  bytes.insert(bytes.end(), key_id_.begin(), key_id_.end());
  bytes.insert(bytes.end(), pair_.public_key.begin(), pair_.public_key.end());
  return "untrusted comment: minisign public key of a test\n" + base64_encode(bytes) + "\n";
}

inline std::string MinisignSigner::sign(std::span<const std::uint8_t> data, std::string_view comment, bool prehashed) const {
  const Blake2b512Digest digest = blake2b512(data);
  const auto signature = prehashed ? ed25519_sign(pair_.seed, digest) : ed25519_sign(pair_.seed, data);
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  line.insert(line.end(), key_id_.begin(), key_id_.end());
  line.insert(line.end(), signature->begin(), signature->end());
  std::vector<std::uint8_t> covered(signature->begin(), signature->end());
  covered.insert(covered.end(), comment.begin(), comment.end());
  const auto global = ed25519_sign(pair_.seed, covered);
  return "untrusted comment: signature from a test key\n" + base64_encode(line) + "\ntrusted comment: " +
         std::string(comment) + "\n" + base64_encode(*global) + "\n";
}

}  // namespace velnor::crypto::testing
