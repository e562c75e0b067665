#pragma once
// The client-to-server frame: one request per binary WebSocket message.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "proto/decode_error.h"
#include "proto/requests.h"

namespace velnor::proto {

/// A frame holding one request, or none (which encodes to zero bytes).
struct ClientFrame {
  std::optional<Request> request;
  bool operator==(const ClientFrame&) const = default;
};

/// The wire bytes of `frame`: the request's key (tag × 8 + 2), its body length and the body's fields in
/// ascending number, defaults left out. The vector is sized exactly once. Cannot fail.
std::vector<std::uint8_t> encode_client_frame(const ClientFrame& frame);

/// The server's side: decodes one binary WebSocket message from a client by the same rules as
/// decode_stream_frame (a failing request names ("ClientFrame", "request") last in its error path; tag 43
/// and numbers above 136 are skipped; the later of two different requests wins). Zero bytes decode to a
/// frame without a request. Pure and thread-safe.
Result<ClientFrame, ProtoDecodeError> decode_client_frame(std::span<const std::uint8_t> bytes);

}  // namespace velnor::proto
