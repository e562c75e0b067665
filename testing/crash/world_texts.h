#pragma once
// Texts of the answers that the crash harness takes as the ordinary life of a group.

#include <string_view>

#include "core/api/offboard.h"

namespace velnor::crash {

/// The engine's refusal to send while a proposal waits for its commit: a member that lost the race to
/// commit another's leaving sends again once the winner's commit, already on its way, is applied.
inline constexpr std::string_view kProposalsWaiting = "proposals waiting to be committed";
/// A commit the server refused because another member's came first.
using api::conversations::kConcurrentCommit;
/// The display text's start of every failure of the server link.
inline constexpr std::string_view kTransportError = "transport error";
/// The victim's own answer to an edit or deletion of a message its history does not hold (the send it
/// would change was refused, or taken back).
inline constexpr std::string_view kNoSuchMessage = "no message of that body";

}  // namespace velnor::crash
