// The codec of one half of the request bodies.
#include "proto/codec_impl.h"

namespace velnor::proto::codec {
VELNOR_PROTO_REQUEST_BODIES_1(VELNOR_PROTO_CODEC_DEF)
}  // namespace velnor::proto::codec
