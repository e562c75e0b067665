#pragma once
// The client-to-server frame: one request per binary WebSocket message.

#include <cstdint>
#include <optional>
#include <vector>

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

}  // namespace velnor::proto
