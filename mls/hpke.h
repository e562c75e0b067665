#pragma once
// HPKE base mode (RFC 9180) for DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and AES-128-GCM: single-shot seal
// and open, and DeriveKeyPair. OpenSSL 3.0 has no HPKE; this is built on the primitives of crypto.h.

#include "mls/bytes.h"
#include "mls/codec.h"
#include "mls/crypto.h"
#include "mls/error.h"

namespace mls {

// struct {
//     opaque kem_output<V>;
//     opaque ciphertext<V>;
// } HPKECiphertext;
struct HpkeCiphertext {
  Bytes kem_output;
  Bytes ciphertext;
  MLS_TLS_FIELDS(kem_output, ciphertext)
  bool operator==(const HpkeCiphertext&) const = default;
};

/// SealBase(pkR, info, aad, pt) with a fresh ephemeral key.
Result<HpkeCiphertext> hpke_seal(BytesView recipient_public, BytesView info, BytesView aad, BytesView plaintext);
/// The same with a given ephemeral private key (deterministic; for tests and derived keys).
Result<HpkeCiphertext> hpke_seal_with_ephemeral(BytesView recipient_public, BytesView info, BytesView aad,
                                                BytesView plaintext, BytesView ephemeral_private);
/// OpenBase(enc, skR, info, aad, ct).
Result<SecretBytes> hpke_open(BytesView recipient_private, BytesView info, BytesView aad,
                              const HpkeCiphertext& ct);
/// The same with the recipient's public key at hand (skR, pkR), which spares deriving it; a public key that
/// is not skR's fails the open.
Result<SecretBytes> hpke_open(const KemKeyPair& recipient, BytesView info, BytesView aad, const HpkeCiphertext& ct);
/// DeriveKeyPair(ikm) of DHKEM(X25519, HKDF-SHA256).
Result<KemKeyPair> hpke_derive_key_pair(BytesView ikm);

}  // namespace mls
