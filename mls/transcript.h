#pragma once
// Transcript hashes and the confirmation tag (RFC 9420 §8.2, §6.1).

#include "mls/bytes.h"
#include "mls/messages.h"

namespace mls {

/// Hash(interim_transcript_hash || ConfirmedTranscriptHashInput), where the input is the wire format, the
/// FramedContent and the signature of the commit.
Bytes confirmed_transcript_hash(BytesView interim_transcript_hash, const AuthenticatedContent& commit);
/// Hash(confirmed_transcript_hash || InterimTranscriptHashInput), the input being the confirmation tag.
Bytes interim_transcript_hash(BytesView confirmed_transcript_hash, BytesView confirmation_tag);
/// MAC(confirmation_key, confirmed_transcript_hash)
Bytes confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash);

}  // namespace mls
