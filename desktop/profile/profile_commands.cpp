/*
 * Answers the interface's commands on local profiles: choosing, listing, deleting, reopening and
 * recovering them, and handing out the recovery phrase. A handler fetches the shared AppState,
 * plus ProfileServices where it needs keys or a core, and gives an early failure back as error
 * text. The active profile then changes in one of two ways. Either the profile is opened here, a
 * core is started on it and both are put into AppState, or what the next start needs is stored and
 * the program restarts. The table at the end ties the handlers to their command names and threads.
 */
#include "desktop/profile/profile_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/profile/profile_files.h"
#include "desktop/profile/profile_id.h"
#include "desktop/profile/profile_list.h"
#include "desktop/settings/settings_file.h"
#include "desktop/setup/setup_hooks.h"
#include "desktop/state/app_state.h"
#include "desktop/state/profile_services.h"
#include "platform/folders/known_folders.h"
#include "platform/lifecycle/lifecycle.h"

namespace velnor::desktop {

struct SelectProfileArgs {
  std::string email;
};
// The ids come as the interface sent them: they may be malformed, repeated or name the active
// profile, and delete_local_profiles deals with each case.
struct DeleteProfilesArgs {
  std::vector<std::string> ids;
};
// The phrase is a secret in a plain string, so recover_profile overwrites it as soon as it has
// been used.
struct RecoverProfileArgs {
  std::string phrase;
};
/// What profile_state answers. `recoverable`: the recovery phrase opens the profile (recover_profile):
/// it is locked, or it did not open for a key missing from the store or one that does not open its
/// database, while its sidecar is there.
struct ProfileStateRecord {
  std::string state;
  std::string profile_id;
  std::optional<std::string> error;
  bool recoverable = false;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::SelectProfileArgs> {
  using T = velnor::desktop::SelectProfileArgs;
  static constexpr std::string_view expecting = "select_profile arguments";
  static constexpr Field<T> fields[] = {required<&T::email>("email")};
};
template <>
struct velnor::json::Record<velnor::desktop::DeleteProfilesArgs> {
  using T = velnor::desktop::DeleteProfilesArgs;
  static constexpr std::string_view expecting = "delete_local_profiles arguments";
  static constexpr Field<T> fields[] = {required<&T::ids>("ids")};
};
template <>
struct velnor::json::Record<velnor::desktop::RecoverProfileArgs> {
  using T = velnor::desktop::RecoverProfileArgs;
  static constexpr std::string_view expecting = "recover_profile arguments";
  static constexpr Field<T> fields[] = {required<&T::phrase>("phrase")};
};

// The JSON name of profile_id is profileId; renaming the member is harmless, renaming the text
// changes what the interface receives.
template <>
struct velnor::json::Record<velnor::desktop::ProfileStateRecord> {
  using T = velnor::desktop::ProfileStateRecord;
  static constexpr std::string_view expecting = "struct ProfileState";
  static constexpr Field<T> fields[] = {
      required<&T::state>("state"),
      required<&T::profile_id>("profileId"),
      required<&T::error>("error"),
      required<&T::recoverable>("recoverable"),
  };
};

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;
using shell::CommandContext;

/// Ends the process and starts the program again. The product's restart does not return; the test fake
/// records it and returns, and the command then answers null, which no page of the real program sees.
Result<void, std::string> restart(CommandContext& ctx) {
  ctx.app.lifecycle.restart();
  return {};
}

/// The profile a command opened, put in place of the active one: the old handle and key leave the lock
/// with `previous` and are let go after it.
void install_profile(AppState& state, std::optional<std::string> id, std::optional<fs::path> sidecar,
                     native::ProfileDbHandle db, crypto::SecretString key) {
  // The swap, the cleared lock flag and the cleared error happen in one call under the lock, so a
  // reader of the state can't see the new database beside the old profile's error.
  ProfilePart previous = state.profile.with([&](ProfilePart& p) {
    ProfilePart old;
    old.profile_db = std::exchange(p.profile_db, std::move(db));
    old.db_key = std::exchange(p.db_key, std::move(key));
    // No id or sidecar means that the profile stays the same and only its database was opened, as
    // in retry_profile_open.
    if (id) p.current_profile_id = std::move(*id);
    if (sidecar) p.sidecar_path = std::move(*sidecar);
    p.locked = false;
    p.open_error.reset();
    return old;
  });
  crypto::wipe_string(previous.db_key);
}

// An open that made no new phrase leaves the slot alone, so a phrase still waiting to be taken is
// not lost.
void offer_recovery_phrase(AppState& state, std::optional<crypto::SecretString> phrase) {
  if (phrase) state.recovery.set(std::move(phrase));
}

// Has three good outcomes: the profile is already active and nothing happens; it is locked and the
// program restarts into it; or it is opened, gets a core and replaces the active one without a
// restart.
Result<void, std::string> select_profile(CommandContext& ctx, SelectProfileArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  // Taken before the active id is read, so a call that had to wait compares against the profile
  // the earlier call installed. It is held until the function returns, the start of the core
  // included.
  const std::lock_guard switching(*(*services)->switching);
  AppState& st = **state;
  if (st.profile_opening()) return unexpected(std::string(kProfileOpeningError));

  std::string id = profile_id_from_email(args.email);
  // Kept for the case that the core does not start, when active_profile has to name this profile
  // again.
  const std::string previous_id = st.active_profile_id();
  if (id == previous_id) return {};
  st.clear_snapshot();
  stop_assistant_for_account_change(ctx.app);
  // The core needs the server's address, so its absence ends the command before a folder is made
  // or a file written.
  const std::optional<ServerConfig> server = st.server_config();
  if (!server) return unexpected(std::string(kNoServerError));
  // An address long enough to give a name the file system refuses is no profile.
  if (!native::is_valid_profile_id(id)) return unexpected(fmt::format("invalid profile id '{}'", id));

  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  // Comes before any opening because it also refuses a linked folder; the calls below use the
  // paths without checking that again.
  if (auto made = create_profile_dir(*dir, id); !made) return made;
  ProfilePaths paths = profile_paths(*dir, id);
  native::KeySources& keys = (*services)->keys;
  // True stands for a locked profile, which this process does not open. Its id has to be in
  // active_profile before the restart, since the next start reads it from there.
  if (native::probe_db_key(keys, id, paths.sidecar)) {
    if (auto written = write_active_profile(*dir, id); !written) return written;
    return restart(ctx);
  }

  // The active id on disk is still the old one here, so a failed open leaves the next start
  // unchanged.
  auto opened = open_profile(keys, id, paths, ctx.app.folders);
  if (!opened) return unexpected(std::move(opened).error());
  (void)native::store_profile_id(*opened->db, id);
  if (auto written = write_active_profile(*dir, id); !written) return written;

  const InboundNotify signal;
  // The database handle is passed on without a move, because install_profile below still needs it.
  // The same signal goes to the core and later to replace_core; they must not get two different
  // ones.
  auto tx = (*services)->start_core(CoreThreadInput{server->ws_url, (*services)->version, signal, opened->db});
  if (!tx) {
    // Nothing switched: the next start opens the profile that is still active.
    (void)write_active_profile(*dir, previous_id);
    return unexpected(std::move(tx).error());
  }
  // Moves id, the sidecar path, the handle and the key away, so none of them may be used further
  // down. The recovery phrase is a separate member and is still whole for offer_recovery_phrase.
  install_profile(st, std::move(id), std::move(paths.sidecar), std::move(opened->db), std::move(opened->key.key));
  st.replace_core(std::move(*tx), signal);
  offer_recovery_phrase(st, std::move(opened->key.recovery_phrase));
  return {};
}

// The active mark follows the id held in AppState, not the active_profile file, which may already
// name another profile while a switch is under way.
Result<std::vector<LocalProfile>, std::string> list_profiles(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  return list_local_profiles(*dir, (*state)->active_profile_id());
}

// Deletes inactive profiles at once and leaves the active one to the next start. With "a" and "b"
// listed and "b" active, "a" is removed here, then "b" is written to the pending marker and the
// program restarts.
Result<std::vector<std::string>, std::string> delete_local_profiles(CommandContext& ctx, DeleteProfilesArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  const std::lock_guard switching(*(*services)->switching);
  // Every id is checked before anything is deleted.
  for (const std::string& id : args.ids) {
    if (!native::is_valid_profile_id(id)) return unexpected(fmt::format("invalid profile id '{}'", id));
  }
  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());

  std::vector<std::string> warnings;
  std::optional<std::string> active_listed;
  for (const std::string& id : args.ids) {
    // The active profile's database may be in use by this process, so it is only remembered here.
    // Listing it twice changes nothing.
    if (id == (*state)->active_profile_id()) {
      active_listed = id;
      continue;
    }
    auto deleted = delete_profile_data((*services)->keys, *dir, id);
    // A failure stops the loop: the ids before it are already deleted, the ones after it are
    // untouched. A key left in the credential store is only a warning, and the loop goes on.
    if (!deleted) return unexpected(std::move(deleted).error());
    if (*deleted) warnings.push_back(std::move(**deleted));
  }
  if (!active_listed) return warnings;
  // The active profile goes at the next start, before any profile is opened.
  if (auto marked = write_pending_profile_delete(*dir, *active_listed); !marked) return unexpected(marked.error());
  (void)remove_settings_file(*dir, kActiveProfileFile);
  // Comes last because the real restart does not return. With active_profile gone, the next start
  // falls back to the default profile.
  if (auto restarted = restart(ctx); !restarted) return unexpected(restarted.error());
  return std::vector<std::string>{};
}

// Deletes nothing itself: it marks the active profile and restarts, and
// run_deferred_profile_delete does the work. If the marker can't be written, active_profile stays
// and there is no restart.
Result<void, std::string> reset_recovery_profile(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  if (auto marked = write_pending_profile_delete(*dir, (*state)->active_profile_id()); !marked) return marked;
  (void)remove_settings_file(*dir, kActiveProfileFile);
  return restart(ctx);
}

Result<void, std::string> recover_profile(CommandContext& ctx, RecoverProfileArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  const std::lock_guard switching(*(*services)->switching);
  // Both values are copied in one call, so they belong to the same profile, and the state's lock
  // is free again during the key work.
  const auto [id, sidecar] =
      (*state)->profile.with([](const ProfilePart& p) { return std::pair(p.current_profile_id, p.sidecar_path); });
  // The key replaces the stored one (missing, or one that does not open the database) only once it opens
  // the database itself.
  const fs::path db_path = sidecar.parent_path() / kProfileDbFile;
  // opens_database accepts any key while there is no database file, so in that case the phrase
  // only has to fit the sidecar.
  auto recovered = native::recover_db_key_with_phrase((*services)->keys, id, sidecar, args.phrase, opens_database(db_path));
  // Stands before the result is looked at, so the phrase is overwritten on failure as well.
  crypto::wipe_string(args.phrase);
  if (!recovered) return unexpected(core_error_text(std::move(recovered).error()));
  // The profile is not opened here; the next start does that with the key just stored.
  return restart(ctx);
}

// Answers true when no open error is left and false when the new attempt failed too, with the
// fresh text kept in AppState for profile_state to show. An error result means that the attempt
// could not be made.
Result<bool, std::string> retry_profile_open(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  const std::lock_guard switching(*(*services)->switching);
  AppState& st = **state;
  if (st.profile_opening()) return unexpected(std::string(kProfileOpeningError));
  const std::optional<std::string> copy = st.profile.with([](const ProfilePart& p) -> std::optional<std::string> {
    if (!p.open_error) return std::nullopt;
    return p.current_profile_id;
  });
  if (!copy) return true;
  const std::string& id = *copy;
  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());

  // Returns a plain false, which becomes a successful answer and not an error of the command.
  auto store_error = [&](std::string error) {
    st.profile.with([&](ProfilePart& p) { p.open_error = std::move(error); });
    return false;
  };
  auto opened = open_profile((*services)->keys, id, profile_paths(*dir, id), ctx.app.folders);
  if (!opened) return store_error(std::move(opened).error());
  (void)native::store_profile_id(*opened->db, id);

  const InboundNotify signal;
  // Stays empty when no server is set: the profile is then opened without a new core, whereas
  // select_profile refuses in that case.
  std::optional<CoreCommandSender> tx;
  if (const auto server = st.server_config()) {
    auto started = (*services)->start_core(CoreThreadInput{server->ws_url, (*services)->version, signal, opened->db});
    // The state has not been touched yet, so the profile stays degraded, now with the core's error
    // as its reason.
    if (!started) return store_error(std::move(started).error());
    tx = std::move(*started);
  }
  // Another retry may have opened the profile meanwhile: then what was made here is let go.
  const bool still_degraded = st.profile.with([](const ProfilePart& p) { return p.open_error.has_value(); });
  if (!still_degraded) return true;
  // The two empty values keep the current id and sidecar path, since the same profile is being
  // reopened.
  install_profile(st, std::nullopt, std::nullopt, std::move(opened->db), std::move(opened->key.key));
  if (tx) st.replace_core(std::move(*tx), signal);
  offer_recovery_phrase(st, std::move(opened->key.recovery_phrase));
  return true;
}

Result<std::optional<std::string>, std::string> profile_degraded(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->profile_degraded();
}

Result<ProfileStateRecord, std::string> profile_state(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  ProfileStateView view = (*state)->profile_state();
  using State = ProfileStateView::State;
  // Passed so that a failing file check does not throw; the code itself is not read.
  std::error_code ec;
  // A locked profile counts without a look at the disk. A degraded one needs both a key error and
  // the sidecar, so a damaged database with a sidecar beside it gives false. Must be worked out
  // before view.error is moved below.
  const bool recoverable =
      view.state == State::Locked ||
      (view.state == State::Degraded && view.error &&
       (native::names_wrong_key(*view.error) || native::names_missing_key(*view.error)) &&
       fs::exists(fs::symlink_status((*state)->recovery_key_path(), ec)));
  return ProfileStateRecord{std::string(profile_state_name(view.state)), std::move(view.profile_id),
                            std::move(view.error), recoverable};
}

Result<bool, std::string> recovery_state(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->recovery_state();
}

// The phrase is handed out once: the slot is left empty.
Result<shell::JsonText, std::string> take_recovery_code(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  std::optional<crypto::SecretString> code = (*state)->take_recovery_code();
  if (!code) return shell::JsonText{"null"};
  // A plain copy is needed for the JSON conversion. It and the secret are both overwritten once
  // used, which leaves the JSON text that goes out as the answer.
  std::string plain(code->data(), code->size());
  crypto::wipe_string(*code);
  shell::JsonText out{json::to_text(plain)};
  crypto::wipe_string(plain);
  return out;
}

Result<void, std::string> revoke_recovery_key(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto revoked = native::revoke_recovery_sidecar((*state)->recovery_key_path());
  if (!revoked) return unexpected(core_error_text(std::move(revoked).error()));
  return {};
}

// The commands that reach the credential store run on the blocking pool: the store may take its time (a
// keyring's prompt) and the window's loop must go on meanwhile. Those that change the active profile take
// ProfileServices::switching, so they still run one at a time.
constexpr shell::CommandRow kProfileRows[] = {
    shell::blocking_command<&select_profile>("select_profile"),
    shell::main_command<&list_profiles>("list_local_profiles"),
    shell::blocking_command<&delete_local_profiles>("delete_local_profiles"),
    shell::main_command<&recovery_state>("recovery_state"),
    shell::main_command<&profile_degraded>("profile_degraded"),
    shell::main_command<&profile_state>("profile_state"),
    shell::blocking_command<&retry_profile_open>("retry_profile_open"),
    shell::blocking_command<&recover_profile>("recover_profile"),
    shell::main_command<&reset_recovery_profile>("reset_recovery_profile"),
    shell::main_command<&take_recovery_code>("take_recovery_code"),
    shell::main_command<&revoke_recovery_key>("revoke_recovery_key"),
};

}  // namespace

// The table is a constant with static storage, so the span stays valid for the whole run.
std::span<const shell::CommandRow> profile_command_rows() { return kProfileRows; }

}  // namespace velnor::desktop
