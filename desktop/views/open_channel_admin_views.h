#pragma once
// The named encoders of the open-channel administration commands (desktop/road/core_road.h).

#include <string>

#include "native/commands/reply_records.h"

namespace velnor::desktop {

/// `transfer_open_channel`: the compact two-element array [dropped, invited], each a list of the user ids
/// in the server's order ([[],[]] when the transfer moved nobody).
std::string transfer_result_json(commands::TransferResult&& result);

}  // namespace velnor::desktop
