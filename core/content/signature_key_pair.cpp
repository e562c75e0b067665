/*
 * Converts a signing key pair to and from JSON and maps signature schemes to their names. One
 * table of names serves the JSON form and both lookup functions, so they cannot disagree. The
 * secret writer emits the same record as the plain one but wipes its working buffer.
 */
#include "core/content/signature_key_pair.h"

#include "core/content/content_json.h"
#include "json/record.h"

namespace velnor::json {

template <>
struct Enum<SignatureScheme> {
  static constexpr Variant<SignatureScheme> variants[] = {
      {"ECDSA_SECP256R1_SHA256", SignatureScheme::EcdsaSecp256r1Sha256},
      {"ECDSA_SECP384R1_SHA384", SignatureScheme::EcdsaSecp384r1Sha384},
      {"ECDSA_SECP521R1_SHA512", SignatureScheme::EcdsaSecp521r1Sha512},
      {"ED25519", SignatureScheme::Ed25519},
      {"ED448", SignatureScheme::Ed448},
  };
};

template <>
struct Record<SignatureKeyPair> {
  static constexpr std::string_view expecting = "struct SignatureKeyPair";
  static constexpr Field<SignatureKeyPair> fields[] = {
      required<&SignatureKeyPair::private_key>("private"),
      required<&SignatureKeyPair::public_key>("public"),
      required<&SignatureKeyPair::signature_scheme>("signature_scheme"),
  };
};

}  // namespace velnor::json

namespace velnor {

std::string_view signature_scheme_name(SignatureScheme s) noexcept {
  for (const auto& v : json::Enum<SignatureScheme>::variants)
    if (v.value == s) return v.name;
  // Reached for a value missing from the table, which yields an empty name.
  return {};
}

std::optional<SignatureScheme> signature_scheme_from_name(std::string_view name) noexcept {
  for (const auto& v : json::Enum<SignatureScheme>::variants)
    if (v.name == name) return v.value;
  return std::nullopt;
}

std::string write_signature_key_pair(const SignatureKeyPair& kp) { return json::to_text(kp); }

crypto::SecretBytes write_signature_key_pair_secret(const SignatureKeyPair& kp) {
  // A byte takes at most four characters ("255,"); the member names, brackets and the longest scheme
  // name take 69.
  constexpr std::size_t kFixedChars = 96;
  std::string text;
  // Growing the string later would free the old buffer with key bytes still in it. Two 32-byte
  // keys reserve 4 * 64 + 96 = 352 characters, so the write below fits without a move.
  text.reserve(4 * (kp.private_key.size() + kp.public_key.size()) + kFixedChars);
  json::write(text, kp);
  crypto::SecretBytes out(text.begin(), text.end());
  // Must follow the copy into `out`, since this clears its source.
  crypto::wipe_string(text);
  return out;
}

Result<SignatureKeyPair, json::Error> read_signature_key_pair(std::string_view text) {
  auto kp = json::from_text<SignatureKeyPair>(text);
  if (!kp) return unexpected(content_json::redact(std::move(kp).error()));
  return kp;
}

}  // namespace velnor
