/*
 * Checks the key derivation, signature verification and random bytes of mls/crypto.h. HKDF and
 * Ed25519 are held to published vectors, written as hex and turned into bytes by one helper, and
 * then to inputs they must refuse. The signature test also shares one key object between threads,
 * and the random test compares draws made on both sides of a fork. The tests share no state, so
 * they can run in any order.
 */
#include "mls/crypto.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace mls {
namespace {

Bytes from_hex(std::string_view hex) {
  Bytes out;
  // Stops before a lone last digit, so "abc" gives the single byte 0xab; std::stoi throws on a
  // pair that doesn't start with a hex digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// RFC 5869, A.1 and A.2: outputs of two and three blocks, the last one cut short.
TEST(Hkdf, ExpandsOverSeveralBlocks) {
  struct Case {
    std::string_view ikm, salt, info;
    std::size_t length;
    std::string_view okm;
  };
  const Case cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9", 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435"
       "363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
       "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495"
       "969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
       "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5"
       "e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f09b8"
       "367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
  };
  for (const auto& c : cases) {
    const SecretBytes prk = hkdf_extract(from_hex(c.salt), from_hex(c.ikm));
    // With 32-byte blocks, 42 bytes take one whole block and 10 bytes of a second; 82 take two and
    // 18 bytes of a third.
    const auto okm = hkdf_expand(prk, from_hex(c.info), c.length);
    ASSERT_TRUE(okm);
    EXPECT_EQ(Bytes(okm->begin(), okm->end()), from_hex(c.okm)) << c.length;
  }
  // HKDF numbers its blocks with one byte, so 255 blocks are the limit: 8160 bytes at a 32-byte
  // hash, and 8161 must fail.
  EXPECT_FALSE(hkdf_expand(Bytes(32, 1), {}, 255 * kHashLength + 1));
}

// RFC 8032 §7.1, test 1 (the empty message), checked with one key made ready: again and again, from several
// threads at once, and never for a changed signature, another message or a malformed key.
TEST(VerifyingKey, OneKeyMadeReadyChecksEverySignatureAlike) {
  const Bytes pub = from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const Bytes sig = from_hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
      "e24655141438e7a100b");
  const VerifyingKey key(pub);
  EXPECT_EQ(key.public_key(), pub);
  EXPECT_TRUE(key.verify({}, sig));
  EXPECT_TRUE(key.verify({}, sig)) << "a check leaves the key ready for the next";
  Bytes flipped = sig;
  flipped[10] ^= 0x01;
  EXPECT_FALSE(key.verify({}, flipped));
  EXPECT_FALSE(key.verify(Bytes{'x'}, sig));
  EXPECT_FALSE(key.verify({}, BytesView(sig).first(63)));
  // A key one byte short can still be constructed; the refusal shows only in verify, as it does
  // for a default-constructed key.
  EXPECT_FALSE(VerifyingKey(BytesView(pub).first(31)).verify({}, sig));
  EXPECT_FALSE(VerifyingKey().verify({}, sig));
  EXPECT_EQ(ed25519_verify(pub, {}, sig), true);

  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // A round counts only if the good signature passes and the flipped one fails, so 4 threads
      // of 20 rounds must reach exactly 80.
      for (int i = 0; i < 20; ++i) good += key.verify({}, sig) && !key.verify({}, flipped) ? 1 : 0;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

// A forked child draws its own bytes, not what its parent's buffer still held.
TEST(RandomSmall, AForkedChildDoesNotRepeatItsParentsDraws) {
  std::array<std::uint8_t, 16> warm{};
  random_small(warm);  // the parent's buffer now holds bytes not yet handed out
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::array<std::uint8_t, 16> drawn{};
    random_small(drawn);
    // _exit skips the exit handlers and stdio buffers copied from the parent; the status tells the
    // parent whether all 16 bytes were written.
    _exit(write(pipe_fds[1], drawn.data(), drawn.size()) == static_cast<ssize_t>(drawn.size()) ? 0 : 1);
  }
  // Without this the parent's own write end would keep the pipe open, and the read below would
  // hang if the child died before writing.
  close(pipe_fds[1]);
  std::array<std::uint8_t, 16> parent{}, from_child{};
  // Drawn after the fork, from the same buffer position the child inherited, so a child reusing
  // its copy would produce these very bytes.
  random_small(parent);
  ASSERT_EQ(read(pipe_fds[0], from_child.data(), from_child.size()), static_cast<ssize_t>(from_child.size()));
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(parent, from_child);
}

}  // namespace
}  // namespace mls
