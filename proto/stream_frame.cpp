#include "proto/stream_frame.h"

#include "proto/codec.h"

namespace velnor::proto {

Result<StreamFrame, ProtoDecodeError> decode_stream_frame(std::span<const std::uint8_t> bytes) {
  StreamFrame frame;
  ProtoDecodeError err;
  if (!codec::decode(bytes, frame, err)) return unexpected(std::move(err));
  return frame;
}

std::vector<std::uint8_t> encode_stream_frame(const StreamFrame& frame) { return codec::encode(frame); }

}  // namespace velnor::proto
