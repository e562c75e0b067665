#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "crypto/secret.h"
#include "desktop/account/account_commands.h"
#include "desktop/road/core_road.h"
#include "desktop/state/app_state.h"
#include "desktop/state/profile_services.h"
#include "native/actor/actor_text.h"
#include "native/commands/core_commands.h"
#include "native/commands/request_helpers.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

/// The start of the line written when the identity backup could not be resealed under a new phrase; the
/// line ends with the core's error text, never with the phrase.
constexpr std::string_view kResealFailedLine = "rotate_recovery_key: identity backup not resealed: ";

// The phrase goes to the core exactly as received, and nowhere else.
constexpr json::Field<c::BackupIdentity> kBackupIdentityArgs[] = {
    arg<&c::BackupIdentity::phrase>("phrase"),
};
constexpr json::Field<c::RecoverApprove> kRecoverApproveArgs[] = {
    arg<&c::RecoverApprove::phrase>("phrase"),
};

// A new phrase for the sidecar, then the same phrase for the identity backup when a core runs; only the
// sidecar's failure is the command's. Runs on the blocking pool: the credential store and the phrase's
// key derivation take their time, and the upload is awaited under ProfileServices::rotating.
Result<shell::JsonText, std::string> rotate_recovery_key(shell::CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  std::lock_guard turn(*(*services)->rotating);
  // The id and the path of one profile, read together.
  auto [profile_id, sidecar] = (*state)->profile.with(
      [](const ProfilePart& p) { return std::pair(p.current_profile_id, p.sidecar_path); });
  auto phrase = native::rotate_recovery_sidecar((*services)->keys, profile_id, sidecar);
  if (!phrase) return unexpected(core_error_text(std::move(phrase).error()));
  if (auto tx = (*state)->core_sender()) {
    auto resealed = request_command_blocking<c::BackupIdentity>(*tx, std::string(phrase->data(), phrase->size()));
    if (!resealed) actor::write_stderr_line(std::string(kResealFailedLine) + escape_control_chars(resealed.error()));
  }
  std::string plain(phrase->data(), phrase->size());
  crypto::wipe_string(*phrase);
  shell::JsonText out{json::to_text(plain)};
  crypto::wipe_string(plain);
  return out;
}

constexpr shell::CommandRow kRecoveryRows[] = {
    core_command<kBackupIdentityArgs>("backup_identity"),
    core_command<kRecoverApproveArgs>("recover_approve"),
    shell::blocking_command<&rotate_recovery_key>("rotate_recovery_key"),
};

}  // namespace

std::span<const shell::CommandRow> recovery_command_rows() { return kRecoveryRows; }

}  // namespace velnor::desktop
