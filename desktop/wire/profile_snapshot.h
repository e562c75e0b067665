#pragma once
// The snapshot of the open profile that the interface draws at resume: gathered from the core in three
// requests through its command queue (the stored conversation order, the metadata with the signed-in user
// and the display names, the workspace list), each awaited before the next and each on the sender that
// is current at that moment. Nothing is sent to the server.
//
// Runs inside the calling command's task; no lock is held across a wait. The first failing step ends the
// gathering with its text: "no server configured — set your server URL first", "core actor stopped",
// "core command timed out or the core actor stopped", or the core's own text.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "desktop/state/app_state.h"

namespace velnor::desktop {

/// The snapshot for `device_id` (passed through unchanged); the cache is not touched.
boost::asio::awaitable<Result<ProfileSnapshot, std::string>> wire_core_request(std::string device_id, AppState& state);

/// wire_core_request, and on success a copy of the snapshot replaces the cached one.
boost::asio::awaitable<Result<ProfileSnapshot, std::string>> wire_command_body(std::string device_id, AppState& state);

}  // namespace velnor::desktop
