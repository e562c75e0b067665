/*
 * Converts between wire bytes and StreamFrame by delegating to codec, and gives Payload's special
 * members their one out-of-line definition.
 */
#include "proto/stream_frame.h"

#include "proto/codec.h"

namespace velnor::proto {

Payload::Payload() = default;
Payload::Payload(const Payload& other) = default;
Payload::Payload(Payload&& other) noexcept = default;
Payload& Payload::operator=(const Payload& other) = default;
Payload& Payload::operator=(Payload&& other) noexcept = default;
Payload::~Payload() = default;

Result<StreamFrame, ProtoDecodeError> decode_stream_frame(std::span<const std::uint8_t> bytes) {
  StreamFrame frame;
  ProtoDecodeError err;
  // Here err is a function argument, not the returned name, so it needs the explicit std::move;
  // anything already decoded into frame is discarded.
  if (!codec::decode(bytes, frame, err)) return unexpected(std::move(err));
  return frame;
}

std::vector<std::uint8_t> encode_stream_frame(const StreamFrame& frame) { return codec::encode(frame); }

}  // namespace velnor::proto
