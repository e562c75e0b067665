// The codec of one quarter of the server messages.
#include "proto/codec_impl.h"

namespace velnor::proto::codec {
VELNOR_PROTO_SERVER_MESSAGES_3(VELNOR_PROTO_CODEC_DEF)
}  // namespace velnor::proto::codec
