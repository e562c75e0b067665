#pragma once
// The texts a caller of the core gets when its command never reaches the core or never comes back. They
// are shown to the user as they are; keep them exact.

#include <string_view>

namespace velnor::actor {

/// No actor has been started (no server configured): no command is built.
inline constexpr std::string_view kNoServerConfiguredText = "no server configured — set your server URL first";
/// The actor's receiving end is gone: the command is discarded at once.
inline constexpr std::string_view kActorStoppedText = "core actor stopped";
/// The reply slot was dropped unanswered: the command hit its time limit or the actor ended first.
inline constexpr std::string_view kReplyDroppedText = "core command timed out or the core actor stopped";

}  // namespace velnor::actor
