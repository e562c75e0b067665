/*
 * Binds the generic codec to client frames, turning a frame into bytes and back, with a failed
 * decode returned as an error value.
 */
#include "proto/client_frame.h"

#include "proto/codec.h"

namespace velnor::proto {

Request::Request() = default;
Request::Request(const Request& other) = default;
Request::Request(Request&& other) noexcept = default;
Request& Request::operator=(const Request& other) = default;
Request& Request::operator=(Request&& other) noexcept = default;
Request::~Request() = default;

std::vector<std::uint8_t> encode_client_frame(const ClientFrame& frame) { return codec::encode(frame); }

Result<ClientFrame, ProtoDecodeError> decode_client_frame(std::span<const std::uint8_t> bytes) {
  ClientFrame frame;
  ProtoDecodeError err;
  // The partly filled frame is dropped here; only the error leaves.
  if (!codec::decode(bytes, frame, err)) return unexpected(std::move(err));
  return frame;
}

}  // namespace velnor::proto
