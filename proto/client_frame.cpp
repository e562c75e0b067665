#include "proto/client_frame.h"

#include "proto/codec.h"

namespace velnor::proto {

std::vector<std::uint8_t> encode_client_frame(const ClientFrame& frame) { return codec::encode(frame); }

}  // namespace velnor::proto
