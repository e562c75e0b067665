// The codec of the two frames and of the map entries.
#include "proto/codec_impl.h"

namespace velnor::proto::codec {
VELNOR_PROTO_CODEC_DEF(StreamFrame)
VELNOR_PROTO_CODEC_DEF(ClientFrame)
VELNOR_PROTO_DECODE_DEF(schema::MapEntry<std::string>)
VELNOR_PROTO_DECODE_DEF(schema::MapEntry<UserProfile>)
}  // namespace velnor::proto::codec
