/*
 * Drives encrypt_blob and decrypt_blob through a test shell, by command name and JSON text, and
 * compares the flag and body of the reply. The fixture encodes the input, splices it into the
 * argument record and parses a successful seal back into its three texts, which the tests then
 * feed to decrypt, intact or altered. Error cases give several bad inputs at once, so the text
 * that comes back pins the order of the checks: arguments present, ciphertext decoded, key and
 * nonce decoded, lengths, then the decryption itself.
 */
#include "desktop/files/blob_commands.h"

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "desktop/views/shell_views.h"
#include "json/writer.h"
#include "platform/ipc/invoke.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;

class BlobCommands : public ::testing::Test {
 protected:
  // Quotes and escapes the text, so an input such as "aGk=\n" stays valid JSON in the argument
  // record and its newline reaches the base64 decoder.
  static std::string jstr(std::string_view text) { return json::to_text(std::string(text)); }
  static std::string b64(std::string_view bytes) { return crypto::base64_encode(bytes); }
  static std::string b64_of_size(std::size_t n) { return b64(std::string(n, '\x5a')); }

  ReplyOutcome encrypt(std::string_view plaintext_b64) {
    return shell_.invoke("encrypt_blob", R"({"plaintextB64":)" + jstr(plaintext_b64) + "}");
  }
  ReplyOutcome decrypt(std::string_view key, std::string_view nonce, std::string_view ciphertext_b64) {
    return shell_.invoke("decrypt_blob", R"({"key":)" + jstr(key) + R"(,"nonce":)" + jstr(nonce) +
                                             R"(,"ciphertextB64":)" + jstr(ciphertext_b64) + "}");
  }
  // The three texts of a successful encrypt_blob; the answer must be exactly their record, compact, keys in
  // the record's order.
  SealedBlob sealed(std::string_view plaintext) {
    const auto r = encrypt(b64(plaintext));
    EXPECT_TRUE(r.ok) << r.body;
    auto blob = json::from_text<SealedBlob>(r.body);
    // EXPECT does not end the test, so a body that does not parse gives the caller an empty record
    // and its own checks still run.
    if (!blob) return {};
    EXPECT_EQ(json::to_text(*blob), r.body);
    return std::move(*blob);
  }

  shell::testing::TestShell shell_{{blob_command_rows()}};
};

TEST_F(BlobCommands, SealAndOpenRoundTrip) {
  ::testing::internal::CaptureStderr();
  // The explicit length keeps the zero byte, which would otherwise end the string: 17 characters
  // and two raw bytes make 19.
  const std::string plain("attachment bytes \x00\xff", 19);
  const SealedBlob s = sealed(plain);
  // 32 key bytes encode to 44 characters and 12 nonce bytes to 16. The ciphertext is 16 bytes
  // longer than its plaintext, here 35.
  EXPECT_EQ(s.key.size(), 44u);
  EXPECT_EQ(s.nonce.size(), 16u);
  EXPECT_EQ(crypto::base64_decode(s.ciphertext_b64)->size(), plain.size() + 16);
  EXPECT_EQ(decrypt(s.key, s.nonce, s.ciphertext_b64), (ReplyOutcome{true, jstr(b64(plain))}));

  const SealedBlob empty = sealed("");
  // Sealing nothing still yields the 16 extra bytes, which encode to 24 characters.
  EXPECT_EQ(empty.ciphertext_b64.size(), 24u);
  EXPECT_EQ(empty.key.size(), 44u);
  EXPECT_EQ(empty.nonce.size(), 16u);
  EXPECT_EQ(decrypt(empty.key, empty.nonce, empty.ciphertext_b64), (ReplyOutcome{true, jstr("")}));

  const SealedBlob again = sealed(plain);
  EXPECT_NE(again.key, s.key);
  EXPECT_NE(again.nonce, s.nonce);
  EXPECT_NE(again.ciphertext_b64, s.ciphertext_b64);
  EXPECT_EQ(decrypt(s.key, again.nonce, s.ciphertext_b64).ok, false);

  const std::string lines = ::testing::internal::GetCapturedStderr();
  for (const std::string& secret : {s.key, s.nonce, again.key, b64(plain), std::string("attachment bytes")})
    EXPECT_EQ(lines.find(secret), std::string::npos) << "no key, nonce or plaintext on a diagnostic line";
}

TEST_F(BlobCommands, ArgumentsAreReadInOrder) {
  // The key and ciphertext given here are not valid base64 either, yet the missing nonce is what
  // gets reported: arguments are read before anything is decoded.
  EXPECT_EQ(shell_.invoke("decrypt_blob", R"({"key":"k","ciphertextB64":"a"})"),
            (ReplyOutcome{false, "command decrypt_blob missing required key nonce"}));
  const auto null = shell_.invoke("encrypt_blob", R"({"plaintextB64":null})");
  EXPECT_FALSE(null.ok);
  EXPECT_TRUE(null.body.starts_with("invalid args `plaintextB64` for command `encrypt_blob`: ")) << null.body;
}

TEST_F(BlobCommands, BadBase64IsTheDecodersMessage) {
  EXPECT_EQ(encrypt("aGk"), (ReplyOutcome{false, "Invalid padding"}));
  EXPECT_EQ(encrypt("aGk=\n"), (ReplyOutcome{false, "Invalid symbol 10, offset 4."}));
  // The dash belongs to the URL-safe alphabet, which this decoder refuses. In the next case the l
  // stands for 37, binary 100101; two decoded bytes leave its low two bits over, and those must be
  // zero.
  EXPECT_EQ(encrypt("a-k="), (ReplyOutcome{false, "Invalid symbol 45, offset 1."}));
  // The ciphertext is decoded before the key is looked at.
  EXPECT_EQ(decrypt("not a key", "", "aGl="), (ReplyOutcome{false, "Invalid last symbol 108, offset 2."}));
  EXPECT_EQ(decrypt("not a key", "", "a"), (ReplyOutcome{false, "Invalid input length: 1"}));
}

TEST_F(BlobCommands, OpenFailuresComeInTheirOrder) {
  const SealedBlob s = sealed("secret text");
  const std::string failed = "crypto error: blob decryption failed (wrong key or tampered ciphertext)";
  auto bytes = *crypto::base64_decode(s.ciphertext_b64);
  // One bit is flipped in the decoded bytes, which are then encoded again, so the text stays valid
  // base64 and the failure comes from decryption. With 11 bytes of text there are 27 in all, so
  // index 3 exists.
  bytes[3] ^= 1;
  const std::string tampered = crypto::base64_encode(bytes);
  struct Case {
    std::string key, nonce, ciphertext_b64, error;
  };
  const std::string bad_b64 = "QQ";
  // The first three rows carry two faults each and show which is reported: key decoding before
  // nonce length, nonce decoding before key length, key length before nonce length. From the fifth
  // row on the lengths of key and nonce are right, and a wrong key, a wrong nonce, altered bytes
  // and a ciphertext under 16 bytes share one text. The list type is spelled out because nested
  // braces cannot be deduced.
  for (const auto& c : std::initializer_list<Case>{
           {bad_b64, b64_of_size(5), s.ciphertext_b64, "crypto error: bad blob key"},
           {b64_of_size(16), bad_b64, s.ciphertext_b64, "crypto error: bad blob nonce"},
           {b64_of_size(16), b64_of_size(5), s.ciphertext_b64, "crypto error: blob key must be 32 bytes"},
           {s.key, b64_of_size(16), s.ciphertext_b64, "crypto error: blob nonce must be 12 bytes"},
           {b64_of_size(32), s.nonce, s.ciphertext_b64, failed},
           {s.key, b64_of_size(12), s.ciphertext_b64, failed},
           {s.key, s.nonce, tampered, failed},
           {s.key, s.nonce, "", failed},
           {s.key, s.nonce, b64_of_size(15), failed},
       }) {
    EXPECT_EQ(decrypt(c.key, c.nonce, c.ciphertext_b64), (ReplyOutcome{false, c.error}))
        << c.key << " " << c.nonce;
  }
}

}  // namespace
}  // namespace velnor::desktop
