/*
 * Thin adapters between the transport and the protocol codec: received bytes become a frame or
 * nothing, and an outgoing frame becomes bytes.
 */
#include "native/transport/frame_codec.h"

#include "proto/client_frame.h"
#include "proto/stream_frame.h"

namespace velnor::transport {

std::optional<InboundFrame> decode_inbound_frame(std::span<const std::uint8_t> bytes) {
  auto decoded = proto::decode_stream_frame(bytes);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::vector<std::uint8_t> encode_outbound_frame(const proto::ClientFrame& frame) {
  return proto::encode_client_frame(frame);
}

}  // namespace velnor::transport
