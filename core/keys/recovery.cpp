/*
 * Makes recovery phrases, derives a key from a phrase with Argon2id and seals a secret under it
 * into a JSON sidecar that the same phrase opens again. Sealing draws a salt, derives the key,
 * wraps the secret and writes the JSON; opening reads the salt back, derives the same key and
 * unwraps through the blob routines. Identity backup records take a separate path through the key
 * pair reader.
 */
#include "core/keys/recovery.h"

#include <array>

#include "base/text.h"
#include "core/keys/blob_sealing.h"
#include "core/keys/random_source.h"
#include "crypto/base64.h"
#include "crypto/bip39.h"
#include "json/value.h"
#include "json/writer.h"

namespace velnor {
namespace {

// The key text handed to the blob routines, wiped when it goes.
struct KeyText {
  std::string text;
  explicit KeyText(std::span<const std::uint8_t> key) : text(crypto::base64_encode(key)) {}
  ~KeyText() { crypto::wipe_string(text); }
  // Deleting the copies also leaves the type without a move, so the key text stays in the one
  // object whose destructor wipes it.
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;
};

// Gives null both for an absent member and for one that is not a string, so callers report either
// as missing. The pointer refers into `obj` and must not outlive it.
const std::string* string_member(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

CoreResult<crypto::SecretString> generate_recovery_phrase() {
  crypto::SecretBytes entropy(kRecoveryEntropyBytes);
  if (auto r = draw_secure_random(entropy); !r) return unexpected(std::move(r).error());
  auto words = crypto::bip39_encode(entropy);
  if (!words) return unexpected(CoreError::crypto("phrase generation failed: " + words.error()));
  // Room for the longest words (8 letters) up front, so that no partial copy is left behind by a reallocation.
  crypto::SecretString phrase;
  // Eight letters and a space per word: 12 words would reserve 108 characters and use at most 107.
  phrase.reserve(words->size() * 9);
  for (std::string_view w : *words) {
    if (!phrase.empty()) phrase += ' ';
    phrase += w;
  }
  return phrase;
}

CoreResult<crypto::SecretBytes> derive_recovery_key(std::string_view phrase, std::span<const std::uint8_t> salt) {
  // Only the ends of the phrase are trimmed. Letter case and the spacing between words go into the
  // key as typed, so a difference there derives another key.
  auto key = crypto::argon2id_derive(crypto::as_bytes(trim(phrase)), salt, crypto::kRecoveryArgon2id,
                                     kRecoveryKeyBytes);
  if (!key) return unexpected(CoreError::crypto("argon2 derive: " + key.error()));
  return std::move(*key);
}

CoreResult<std::string> seal_recovery_sidecar(std::string_view phrase, std::span<const std::uint8_t> secret) {
  std::array<std::uint8_t, kRecoverySaltBytes> salt{};
  if (auto r = draw_secure_random(salt); !r) return unexpected(std::move(r).error());
  auto key = derive_recovery_key(phrase, salt);
  if (!key) return unexpected(std::move(key).error());
  const KeyText key_text(*key);
  auto wrapped = wrap_secret(key_text.text, secret);
  if (!wrapped) return unexpected(std::move(wrapped).error());

  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("ct").string(crypto::base64_encode(wrapped->sealed));
  w.key("kdf").string("argon2id");
  // Opening derives with the kRecoveryArgon2id constants and does not read the recorded costs, so
  // changing those constants would keep sidecars already written from opening.
  w.key("m").u64(crypto::kRecoveryArgon2id.memory_kib);
  w.key("nonce").string(wrapped->nonce);
  w.key("p").u64(crypto::kRecoveryArgon2id.parallelism);
  w.key("salt").string(crypto::base64_encode(salt));
  w.key("t").u64(crypto::kRecoveryArgon2id.time_cost);
  w.key("v").u64(kRecoverySidecarVersion);
  w.end_object();
  return out;
}

CoreResult<RecoverySidecarParts> read_recovery_sidecar(std::string_view sidecar) {
  // Sorted objects keep the last of repeated keys.
  auto doc = json::parse(sidecar, {json::kValueMaxDepth, json::ObjectMode::Sorted});
  if (!doc) return unexpected(CoreError::crypto("malformed recovery sidecar: " + doc.error().text()));
  // For a document that is not an object `v` stays null and the version check fails, so the
  // lookups further down run on an object.
  const json::Value* v = doc->is_object() ? doc->find("v") : nullptr;
  if (v == nullptr || !v->is_number() || v->as_number().to_u64() != std::optional<std::uint64_t>(kRecoverySidecarVersion))
    return unexpected(CoreError::crypto("unsupported recovery sidecar version"));

  const std::string* salt_text = string_member(*doc, "salt");
  if (salt_text == nullptr) return unexpected(CoreError::crypto("recovery sidecar missing `salt`"));
  auto salt = crypto::base64_decode(*salt_text);
  if (!salt) return unexpected(CoreError::crypto("bad recovery salt"));
  const std::string* nonce_text = string_member(*doc, "nonce");
  if (nonce_text == nullptr) return unexpected(CoreError::crypto("recovery sidecar missing `nonce`"));
  const std::string* ct_text = string_member(*doc, "ct");
  if (ct_text == nullptr) return unexpected(CoreError::crypto("recovery sidecar missing `ct`"));
  auto ct = crypto::base64_decode(*ct_text);
  if (!ct) return unexpected(CoreError::crypto("bad recovery ciphertext"));
  // The nonce is passed on as Base64 text because open_blob_secret decodes and measures it; a
  // malformed nonce is therefore reported on opening, not here.
  return RecoverySidecarParts{std::move(*salt), *nonce_text, std::move(*ct)};
}

CoreResult<crypto::SecretBytes> open_recovery_sidecar(std::string_view phrase, std::string_view sidecar) {
  // The sidecar is read first, so a malformed one is rejected before the costly key derivation.
  auto parts = read_recovery_sidecar(sidecar);
  if (!parts) return unexpected(std::move(parts).error());
  auto key = derive_recovery_key(phrase, parts->salt);
  if (!key) return unexpected(std::move(key).error());
  const KeyText key_text(*key);
  // A mistyped phrase still derives a key; it is the tag check in this call that rejects it, with
  // the same error as for altered ciphertext.
  return open_blob_secret(key_text.text, parts->nonce, parts->ct);
}

CoreResult<SignatureKeyPair> parse_identity_backup(std::string_view record) {
  auto kp = read_signature_key_pair(record);
  // The reader's own error text is kept behind a prefix that tells which record failed.
  if (!kp) return unexpected(CoreError::crypto("identity backup: " + kp.error().text()));
  return std::move(*kp);
}

}  // namespace velnor
