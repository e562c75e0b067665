#pragma once
// The account identity kept on the server under the recovery phrase, and the way back with it: a new
// device with no other device to approve it fetches the sealed identity, opens it with the phrase, takes
// it over, proves it to the server by signing its own device id with it, and brings itself up (key
// packages, the self group, the message backup).
//
// Threading: core actor thread, one operation at a time; the engine lock is held for the engine calls
// alone, never across a wait.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::device {

inline constexpr std::string_view kIdentityBackupLabel = "identity backup";
inline constexpr std::string_view kSelfApproveRequestLabel = "self-approve";
inline constexpr std::string_view kNoRecoveryBackup = "no recovery backup on the server for this account";

/// Seals the engine's identity secret under `phrase` and uploads it; the server keeps one per account.
/// The outcome of the send; no reply is awaited.
boost::asio::awaitable<CoreResult<void>> backup_identity(CoreState& state, std::string phrase);

/// Finishes a registration: on the account's first device, backs up the identity under `phrase`;
/// on any other device, nothing.
boost::asio::awaitable<CoreResult<void>> finish_registration(CoreState& state, std::string phrase);

/// Approves this device with the recovery phrase. The account identity is stored before the device
/// counts as approved, so no failure can leave an approved device without it. The follow-ups (a self
/// group when there is none, the restore of the message backup) are best effort.
boost::asio::awaitable<CoreResult<void>> recover_approve(CoreState& state, std::string phrase);

}  // namespace velnor::api::device
