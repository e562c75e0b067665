#pragma once
// The stored message record of an open-channel post. Posts arrive as server pushes and inside open-channel
// listings; every path turns them into a WireMessage here.

#include "core/wire_message.h"
#include "proto/messages.h"

namespace velnor {

/// The post as a WireMessage: the four leading texts as they are (also when empty), every other text
/// absent when empty and kept byte for byte otherwise (nothing is parsed or trimmed), both expiry fields
/// absent. The post's `conv` and `seq` are not carried.
WireMessage open_post_to_wire_message(proto::OpenPost post);

}  // namespace velnor
