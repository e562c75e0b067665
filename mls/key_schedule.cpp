/*
 * Derives the secrets of an MLS epoch as a chain of HKDF extract and labelled expand steps. The
 * previous init secret and the commit secret give the joiner secret; the PSK secret is mixed in
 * next, and the result branches into the welcome secret and the epoch secret, from which the
 * remaining secrets come. The init secret made at the end is the input for the next epoch's chain.
 * Functions hold no state, and the first failing step ends the derivation with its error.
 */
#include "mls/key_schedule.h"

#include "mls/codec.h"
#include "mls/hpke.h"
#include "mls/labeled.h"

namespace mls {

Result<SecretBytes> derive_joiner_secret(BytesView previous_init_secret, BytesView commit_secret,
                                         const GroupContext& context) {
  // The two inputs are not interchangeable: extracting with them swapped gives another joiner
  // secret, and members would no longer agree.
  auto prk = hkdf_extract(previous_init_secret, commit_secret);
  return expand_with_label(prk, "joiner", encode(context), kHashLength);
}

Result<SecretBytes> derive_welcome_secret(BytesView joiner_secret, BytesView psk_secret) {
  // No GroupContext goes in here, so a joiner can compute this first. The steps must stay the same
  // as in derive_epoch_secrets_from_joiner, or the two welcome secrets would differ.
  auto member_secret = hkdf_extract(joiner_secret, psk_secret);
  return derive_secret(member_secret, "welcome");
}

Result<EpochSecrets> derive_epoch_secrets_from_joiner(BytesView joiner_secret, BytesView psk_secret,
                                                     const GroupContext& context) {
  EpochSecrets s;
  s.joiner_secret = to_secret(joiner_secret);
  auto member_secret = hkdf_extract(joiner_secret, psk_secret);
  auto welcome = derive_secret(member_secret, "welcome");
  if (!welcome) return unexpected(welcome.error());
  s.welcome_secret = std::move(*welcome);
  // From here on the secrets are bound to the GroupContext, so members whose contexts differ in
  // any byte get different epoch secrets.
  auto epoch = expand_with_label(member_secret, "epoch", encode(context), kHashLength);
  if (!epoch) return unexpected(epoch.error());
  s.epoch_secret = std::move(*epoch);

  // Each entry pairs an output field with its label. The labels are part of the protocol, so
  // changing one breaks agreement with other members. The pointers refer to the local s, which
  // must stay in place until the loop ends.
  const std::pair<SecretBytes*, std::string_view> derived[] = {
      {&s.sender_data_secret, "sender data"}, {&s.encryption_secret, "encryption"},
      {&s.exporter_secret, "exporter"},       {&s.external_secret, "external"},
      {&s.confirmation_key, "confirm"},       {&s.membership_key, "membership"},
      {&s.resumption_psk, "resumption"},      {&s.epoch_authenticator, "authentication"},
      {&s.init_secret, "init"},
  };
  for (const auto& [out, label] : derived) {
    auto v = derive_secret(s.epoch_secret, label);
    if (!v) return unexpected(v.error());
    *out = std::move(*v);
  }
  return s;
}

Result<EpochSecrets> derive_epoch_secrets(BytesView previous_init_secret, BytesView commit_secret,
                                          BytesView psk_secret, const GroupContext& context) {
  auto joiner = derive_joiner_secret(previous_init_secret, commit_secret, context);
  if (!joiner) return unexpected(joiner.error());
  return derive_epoch_secrets_from_joiner(*joiner, psk_secret, context);
}

Result<SecretBytes> mls_export(BytesView exporter_secret, BytesView label, BytesView context, std::size_t length) {
  // This views the label bytes as text without copying them, so zero bytes inside the label are
  // kept.
  std::string_view label_text(reinterpret_cast<const char*>(label.data()), label.size());
  auto derived = derive_secret(exporter_secret, label_text);
  if (!derived) return unexpected(derived.error());
  // The context is hashed first, so its size does not affect the expansion input. A length above
  // 65535 comes back as kOutputTooLong from expand_with_label.
  return expand_with_label(*derived, "exported", sha256(context), length);
}

Result<Bytes> external_public_key(BytesView external_secret) {
  // The private half is dropped with kp; deriving again from the same secret yields the same pair.
  auto kp = hpke_derive_key_pair(external_secret);
  if (!kp) return unexpected(kp.error());
  return std::move(kp->public_key);
}

Result<WelcomeKey> derive_welcome_key(BytesView welcome_secret) {
  auto key = expand_with_label(welcome_secret, "key", {}, kAeadKeyLength);
  if (!key) return unexpected(key.error());
  auto nonce = expand_with_label(welcome_secret, "nonce", {}, kAeadNonceLength);
  if (!nonce) return unexpected(nonce.error());
  return WelcomeKey{std::move(*key), std::move(*nonce)};
}

Result<SecretBytes> derive_psk_secret(std::span<const PskWithSecret> psks) {
  // The index and count are written as 16-bit numbers, so a longer list could not be encoded.
  if (psks.size() > 0xffff) return unexpected(Error::kInvalidPsk);
  const Bytes zero(kHashLength, 0);
  // This is the starting value of the chain, and also the result for an empty list.
  SecretBytes psk_secret(zero.begin(), zero.end());
  const auto count = static_cast<std::uint16_t>(psks.size());
  for (std::uint16_t i = 0; i < count; ++i) {
    // struct { PreSharedKeyID id; uint16 index; uint16 count; } PSKLabel;
    Writer label;
    tls_write(label, psks[i].id);
    label.u16(i);
    label.u16(count);
    auto extracted = hkdf_extract(zero, psks[i].secret);
    auto input = expand_with_label(extracted, "derived psk", label.bytes(), kHashLength);
    if (!input) return unexpected(input.error());
    // The previous result feeds the next extraction, so list order matters. With two PSKs the
    // labels carry (0, 2) and (1, 2), and the result is Extract(input1, Extract(input0, zeros)).
    psk_secret = hkdf_extract(*input, psk_secret);
  }
  return psk_secret;
}

Result<SecretBytes> resolve_psk_secret(std::span<const PreSharedKeyId> ids, const PskStore& store,
                                       const ResumptionPskLookup& resumption) {
  std::vector<PskWithSecret> psks;
  psks.reserve(ids.size());
  for (const auto& id : ids) {
    if (id.psk_nonce.size() != kHashLength) return unexpected(Error::kInvalidPsk);
    // This stays empty when the store has no such PSK, when the callback finds none, or when a
    // resumption PSK is asked for without a callback; all three end in kInvalidPsk below.
    std::optional<SecretBytes> secret;
    if (id.psktype == PskType::kExternal) {
      secret = store.external_psk(id.psk_id);
    } else if (resumption) {
      secret = resumption(id);
    }
    if (!secret) return unexpected(Error::kInvalidPsk);
    psks.push_back({id, std::move(*secret)});
  }
  return derive_psk_secret(psks);
}

}  // namespace mls
