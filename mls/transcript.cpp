/*
 * Links each commit to the group's history by hashing it onto the previous interim hash, then
 * adding its confirmation tag for the next round.
 */
#include "mls/transcript.h"

#include "mls/codec.h"
#include "mls/crypto.h"

namespace mls {

Bytes confirmed_transcript_hash(BytesView interim_transcript_hash, const AuthenticatedContent& commit) {
  Writer w;
  // The previous hash goes in without a length prefix, unlike the signature below.
  w.raw(interim_transcript_hash);
  tls_write(w, commit.wire_format);
  tls_write(w, commit.content);
  w.opaque(commit.auth.signature);
  return sha256(w.bytes());
}

Bytes interim_transcript_hash(BytesView confirmed_transcript_hash, BytesView confirmation_tag) {
  Writer w;
  w.raw(confirmed_transcript_hash);
  w.opaque(confirmation_tag);
  return sha256(w.bytes());
}

Bytes confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash) {
  return hmac_sha256(confirmation_key, confirmed_transcript_hash);
}

}  // namespace mls
