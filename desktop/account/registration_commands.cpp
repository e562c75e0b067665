#include <optional>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/text.h"
#include "crypto/secret.h"
#include "desktop/account/account_commands.h"
#include "desktop/session/session_commands.h"
#include "desktop/state/app_state.h"
#include "desktop/wire/profile_snapshot.h"
#include "native/actor/actor_text.h"
#include "native/commands/core_commands.h"
#include "native/commands/request_helpers.h"

namespace velnor::desktop {

struct RegisterArgs {
  std::string auth;
  std::string name;
};

namespace {

namespace c = commands;
using shell::CommandContext;
using Snapshot = Result<std::optional<ProfileSnapshot>, std::string>;

/// The start of the line written when the first device's identity backup fails; the line ends with the
/// core's error text, never with the recovery code.
constexpr std::string_view kIdentityBackupFailedLine = "register: identity backup failed: ";

constexpr json::Field<RegisterArgs> kRegisterArgs[] = {
    json::required<&RegisterArgs::auth>("auth"),
    json::required<&RegisterArgs::name>("name"),
};

// A copy of the recovery code left in its slot; the slot keeps it for take_recovery_code.
std::optional<crypto::SecretString> copy_recovery_code(AppState& state) {
  return state.recovery.with([](const std::optional<crypto::SecretString>& code) { return code; });
}

// On the account's first device the identity backup is sealed under the profile's recovery code; its
// outcome is not the command's. Any other device (or no answer to the question) empties the slot: the
// code belongs to the first device's account identity.
boost::asio::awaitable<Result<void, std::string>> back_up_identity_if_first(AppState& state) {
  auto tx = state.core_sender();
  if (!tx) co_return unexpected(std::move(tx).error());
  auto first = co_await request_is_first_device(*tx);
  if (!first || !*first) {
    state.recovery.set(std::nullopt);
    co_return Result<void, std::string>{};
  }
  std::optional<crypto::SecretString> code = copy_recovery_code(state);
  if (!code) co_return Result<void, std::string>{};
  tx = state.core_sender();
  if (!tx) {
    crypto::wipe_string(*code);
    co_return unexpected(std::move(tx).error());
  }
  auto backed = co_await request_command<c::Register>(*tx, std::string(code->data(), code->size()));
  crypto::wipe_string(*code);
  if (!backed) actor::write_stderr_line(std::string(kIdentityBackupFailedLine) + escape_control_chars(backed.error()));
  co_return Result<void, std::string>{};
}

// The shared state first, then the arguments (auth, name): the order of every command's checks. The
// credential goes to the core and nowhere else.
boost::asio::awaitable<Result<std::string, std::string>> register_device(AppState& state, RegisterArgs args) {
  auto tx = state.core_sender();
  if (!tx) co_return unexpected(std::move(tx).error());
  auto id = co_await request_command<c::SubmitRegistration>(*tx, std::move(args.auth), std::move(args.name));
  if (!id) co_return unexpected(std::move(id).error());
  if (auto marked = put_profile_meta(state, kSignedOutKey, ""); !marked) co_return unexpected(std::move(marked).error());
  if (auto backed = co_await back_up_identity_if_first(state); !backed) co_return unexpected(std::move(backed).error());
  co_return std::move(*id);
}

boost::asio::awaitable<void> register_task(shell::PendingCall call) {
  Result<std::string, std::string> result = unexpected(std::string());
  if (auto state = call.ctx.state<AppState>("state"); !state) {
    result = unexpected(std::move(state).error());
  } else if (auto args = shell::read_args_with<RegisterArgs>(call.ctx.command, call.invoke.payload, kRegisterArgs);
             !args) {
    result = unexpected(std::move(args).error());
  } else {
    call.invoke.payload = {};
    result = co_await register_device(**state, std::move(*args));
  }
  call.invoke.payload = {};
  if (result) {
    call.invoke.reply.resolve(json::to_text(*result));
  } else {
    call.invoke.reply.reject(std::move(result).error());
  }
}

// The snapshot of the device id the core answered (none without one): kept in the cache when `cached`
// (wire_command_body), else only answered (wire_core_request).
boost::asio::awaitable<Snapshot> snapshot_of(Result<std::optional<std::string>, std::string> device, AppState& state,
                                             bool cached) {
  if (!device) co_return unexpected(std::move(device).error());
  if (!*device) co_return std::optional<ProfileSnapshot>{};
  Result<ProfileSnapshot, std::string> snap = unexpected(std::string());
  if (cached) {
    snap = co_await wire_command_body(std::move(**device), state);
  } else {
    snap = co_await wire_core_request(std::move(**device), state);
  }
  if (!snap) co_return unexpected(std::move(snap).error());
  co_return std::move(*snap);
}

// The resume once the marker has been dealt with: the core's stored registration, then the snapshot.
boost::asio::awaitable<Snapshot> resume_registration(AppState& state) {
  auto tx = state.core_sender();
  if (!tx) co_return unexpected(std::move(tx).error());
  auto device = co_await request_resume(*tx);
  co_return co_await snapshot_of(std::move(device), state, true);
}

boost::asio::awaitable<Snapshot> resume(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  co_return co_await resume_profile(**state);
}

// Signing in again ends a sign-out: the marker is cleared before the resume, whatever it held.
boost::asio::awaitable<Snapshot> resume_after_auth(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  if (auto marked = put_profile_meta(**state, kSignedOutKey, ""); !marked) co_return unexpected(std::move(marked).error());
  co_return co_await resume_registration(**state);
}

// The cached snapshot as it stands, without asking the core whether it is still current.
boost::asio::awaitable<Snapshot> resumed_device(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  auto out = profile_signed_out(**state);
  if (!out) co_return unexpected(std::move(out).error());
  if (*out) co_return std::optional<ProfileSnapshot>{};
  if (auto cached = (*state)->cached_snapshot()) co_return std::move(cached);
  auto tx = (*state)->core_sender();
  if (!tx) co_return unexpected(std::move(tx).error());
  auto device = co_await request_command<c::ResumedDevice>(*tx);
  co_return co_await snapshot_of(std::move(device), **state, true);
}

// The profile as stored, without a server request; the snapshot cache is left as it was.
boost::asio::awaitable<Snapshot> cached_profile(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  auto out = profile_signed_out(**state);
  if (!out) co_return unexpected(std::move(out).error());
  if (*out) co_return std::optional<ProfileSnapshot>{};
  auto tx = (*state)->core_sender();
  if (!tx) co_return unexpected(std::move(tx).error());
  auto device = co_await request_command<c::CachedProfile>(*tx);
  co_return co_await snapshot_of(std::move(device), **state, false);
}

constexpr shell::CommandRow kRegistrationRows[] = {
    shell::CommandRow{"register", shell::Runs::Task, nullptr, &register_task},
    shell::task_command<&resume>("resume"),
    shell::task_command<&resume_after_auth>("resume_after_auth"),
    shell::task_command<&resumed_device>("resumed_device"),
    shell::task_command<&cached_profile>("cached_profile"),
};

}  // namespace

boost::asio::awaitable<Snapshot> resume_profile(AppState& state) {
  auto out = profile_signed_out(state);
  if (!out) co_return unexpected(std::move(out).error());
  if (*out) co_return std::optional<ProfileSnapshot>{};
  co_return co_await resume_registration(state);
}

std::span<const shell::CommandRow> registration_command_rows() { return kRegistrationRows; }

}  // namespace velnor::desktop
