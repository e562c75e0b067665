#pragma once
// This device's account: its registration and resume, the profile snapshot drawn at start, the account's
// devices and their approval, the account's and the connection's state, history moved between the own
// devices, and the recovery phrase that seals the identity backup and the profile's recovery sidecar.
//
// Most commands are one core command on the road of desktop/road/core_road.h. register, resume,
// resume_after_auth, resumed_device and cached_profile also read or write the profile's signed-out marker
// and gather the snapshot (registration_commands.cpp); rotate_recovery_key reseals the sidecar before it
// asks the core (recovery_commands.cpp). No argument, phrase, credential or reply is written to a
// diagnostic line.

#include <optional>
#include <span>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "desktop/wire/profile_snapshot.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

class AppState;

/// What the `resume` command does, which a window's page asks for first: nothing (none) when the profile
/// is signed out; otherwise the core resumes the stored registration (none when the device never
/// registered) and the profile snapshot is drawn and cached. A program without a window runs it itself
/// once its profile has opened.
boost::asio::awaitable<Result<std::optional<ProfileSnapshot>, std::string>> resume_profile(AppState& state);

std::span<const shell::CommandRow> account_command_rows();
std::span<const shell::CommandRow> registration_command_rows();
std::span<const shell::CommandRow> recovery_command_rows();

}  // namespace velnor::desktop
