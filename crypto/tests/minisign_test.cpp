/*
 * Checks minisign verification from both sides: fixed files made by the real tool show that the
 * format is read correctly, and a signer with fresh keys supplies valid files to alter. Each
 * altered file must fail with the error text of the check it breaks. BLAKE2b-512 has vectors of
 * its own, so a wrong digest shows up apart from a wrong signature.
 */
#include <gtest/gtest.h>

#include "crypto/blake2b.h"
#include "crypto/minisign.h"
#include "test_hex.h"
#include "minisign_signer.h"

namespace velnor::crypto {
namespace {

using testing::bytes_of;
using testing::hex;

// Made for these tests with Debian's minisign 0.11 ("minisign -G -W", then "minisign -S -t version:1.4.0"
// over the file "velnor test package\n", and once more with -l for the legacy form).
constexpr std::string_view kPublicKey =
    "untrusted comment: minisign public key 3828FC0269207D83\n"
    "RWSDfSBpAvwoOB7o48jqGmPGCOfMB4D1v5VvxUJIWFnWtEl/04ssTf9x\n";
// The final line feed is part of the signed data.
constexpr std::string_view kPackage = "velnor test package\n";
constexpr std::string_view kHashedSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUSDfSBpAvwoOPMNViIY6KjwcLQeGZ2QuVbWkNtdhVsqHo5sfzWFUwZBh6Qg2Jxfbwhld6P1jgIHnYyIrVdH1UrZhWdn0vmLMAk=\n"
    "trusted comment: version:1.4.0\n"
    "krvpxuQ22+WwijfMSLKYfOVF28NZWGrZ5zuDZG5PCcCVIRHnu06EIA+2QEbYUlV9YmwvYwlGEHGRjzMxLwTgDg==\n";
constexpr std::string_view kLegacySignature =
    "untrusted comment: signature from minisign secret key\n"
    "RWSDfSBpAvwoOIRdXczXtQdJ4jjzkCqYEQsFe4WmbmInA6Mohjp3pIKN1TGFmFho+J1yVr4+LkZ7MoW2CQGLFSaiL3wq0BdBIQ4=\n"
    "trusted comment: version:1.4.0\n"
    "KanwOlS8c0Grk+5jRD1upcz34gjzBuEPEBYo8PyvUbt9b9vJkR3Z1JWCn/dW2wTGVKw0EP8G+wpab4LxUuOUCA==\n";

TEST(Blake2b512, Rfc7693Vectors) {
  EXPECT_EQ(hex(blake2b512({})),
            "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce");
  EXPECT_EQ(hex(blake2b512(bytes_of("abc"))),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(Minisign, VerifiesTheToolsOwnSignaturesInBothForms) {
  const auto key = read_minisign_public_key(kPublicKey);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(hex(key->key_id), "837d206902fc2838") << "stored little-endian, shown reversed by the tool";
  // Both forms go through the same call, which must tell them apart from the file alone.
  for (std::string_view signature : {kHashedSignature, kLegacySignature}) {
    const auto comment = minisign_verify(*key, bytes_of(kPackage), signature);
    ASSERT_TRUE(comment.has_value()) << comment.error();
    EXPECT_EQ(*comment, "version:1.4.0");
    // One added character in the data must break either form.
    EXPECT_FALSE(minisign_verify(*key, bytes_of("velnor test package!\n"), signature).has_value());
  }
}

TEST(Minisign, RefusesWhatWasNotSignedByTheKey) {
  const testing::MinisignSigner signer;
  const auto key = read_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.has_value());
  const std::string good = signer.sign("package", "version:2.0.0");
  // Both forms from the test signer must verify first; otherwise the refusals below could have
  // another cause.
  ASSERT_EQ(minisign_verify(*key, bytes_of("package"), good).value(), "version:2.0.0");
  ASSERT_EQ(minisign_verify(*key, bytes_of("package"), signer.sign("package", "v", false)).value(), "v");

  std::string forged_comment = good;
  // Only the comment text changes, and it keeps its length of 13. The file signature still matches
  // the data, so the failure must come from the global signature.
  forged_comment.replace(forged_comment.find("version:2.0.0"), 13, "version:9.0.0");
  // The signer takes its key id from its random public key, so a second signer has another id as
  // well as another key.
  const testing::MinisignSigner other;
  struct Case {
    std::string name, signature, data, error;
  };
  // The search for the trusted comment starts at offset 5 because "untrusted comment: " itself
  // contains the searched text at offset 2; the cut then leaves just the first two lines. The
  // tool's signature is a valid file, but its key is not the signer's.
  for (const Case& c : std::vector<Case>{
           {"another package", good, "packagf", "the signature does not match the data"},
           {"a changed trusted comment", forged_comment, "package", "the trusted comment's signature does not match"},
           {"another key", other.sign("package", "version:2.0.0"), "package", "the signature was made with another key"},
           {"the tool's signature", std::string(kHashedSignature), "package", "the signature was made with another key"},
           {"no trusted comment", good.substr(0, good.find("trusted comment: ", 5)), "package",
            "the signature is not in the minisign format"},
           {"not base64", "untrusted comment: x\n!!!\ntrusted comment: y\nAAAA\n", "package",
            "the signature is not in the minisign format"},
           {"empty", "", "package", "the signature is not in the minisign format"},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = minisign_verify(*key, bytes_of(c.data), c.signature);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }

  // Refused as key files: empty text, a key without its comment line, a signature file, and base64
  // of only 3 bytes where 2 + 8 + 32 = 42 are needed.
  for (std::string_view bad : {std::string_view(""), std::string_view("RWSDfSBpAvwoOB7o48jqGmPGCOfMB4D1v5VvxUJIWFnWtEl/04ssTf9x\n"),
                               kHashedSignature, std::string_view("untrusted comment: x\nRWSD\n")})
    EXPECT_FALSE(read_minisign_public_key(bad).has_value()) << bad;
  // CR LF after the comment and no line end after the key are both accepted.
  EXPECT_TRUE(read_minisign_public_key(
                  "untrusted comment: k\r\nRWSDfSBpAvwoOB7o48jqGmPGCOfMB4D1v5VvxUJIWFnWtEl/04ssTf9x")
                  .has_value());
}

}  // namespace
}  // namespace velnor::crypto
