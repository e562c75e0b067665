#pragma once
// The transport's use of the wire protocol: one server frame from one binary message, one client frame to
// the bytes of one binary message.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/transport.h"

namespace velnor::transport {

/// The decoded frame, or none when the bytes are not a valid frame (the caller drops them silently).
std::optional<InboundFrame> decode_inbound_frame(std::span<const std::uint8_t> bytes);

/// The encoding of `frame`.
std::vector<std::uint8_t> encode_outbound_frame(const proto::ClientFrame& frame);

}  // namespace velnor::transport
