#include "desktop/setup/profile_start.h"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "desktop/profile/profile_files.h"
#include "desktop/profile/profile_open.h"
#include "native/sqlcipher/backup.h"
#include "platform/lifecycle/lifecycle.h"
#include "platform/secret_store/secret_store.h"
#include "shell/run/run.h"

namespace velnor::desktop {
namespace {

/// The database opened with its key, or the text that degrades the profile.
Result<OpenedProfile, std::string> open_active_profile(native::KeySources& keys, platform::KnownFolders& folders,
                                                       std::string_view id, const ProfilePaths& paths,
                                                       const std::optional<std::string>& dir_error,
                                                       const std::optional<std::string>& store_unavailable) {
  if (dir_error) return unexpected(*dir_error);
  // The probe found the store unreachable: loading the key would fail the same way after as long a wait.
  if (store_unavailable) {
    return unexpected(
        core_error_text(CoreError::storage(std::string(native::kKeychainUnavailable) + *store_unavailable)));
  }
  return open_profile(keys, id, paths, folders);
}

}  // namespace

std::shared_ptr<ProfileStart> ProfileStart::begin(platform::App& app, std::shared_ptr<AppState> state,
                                                  std::shared_ptr<ProfileServices> services,
                                                  ProfileStartInput input) {
  std::shared_ptr<ProfileStart> start(new ProfileStart());
  start->store_ = &services->keys.store;
  ProfileStart* self = start.get();
  auto body = [self, &app, state, services, input = std::move(input)]() mutable {
    self->run(app, state, *services, std::move(input));
  };
  try {
    start->thread_ = std::thread(std::move(body));
  } catch (const std::system_error&) {
    // Without a thread of its own the start runs here; the window waits, as it did before threads.
    body();
  }
  return start;
}

ProfileStart::~ProfileStart() { join(); }

void ProfileStart::stop() {
  stopping_.store(true);
  if (store_ != nullptr) store_->cancel_all();
  join();
}

void ProfileStart::join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::optional<std::string> ProfileStart::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void ProfileStart::run(platform::App& app, const std::shared_ptr<AppState>& state, ProfileServices& services,
                       ProfileStartInput input) {
  const auto& say = input.say;
  native::KeySources& keys = services.keys;
  const std::string& id = input.profile_id;
  // Ends the program as a failed setup step, from the event loop's thread.
  const auto fail = [this, &app](std::string error) {
    {
      std::lock_guard lock(mutex_);
      failure_ = error;
    }
    app.lifecycle.post([&app, error = std::move(error)] { shell::fail_setup(app, error); });
  };

  // A profile marked for deletion goes before the active one is opened.
  run_deferred_profile_delete(keys, input.data_dir, say);
  const ProfilePaths paths = profile_paths(input.data_dir, id);
  std::optional<std::string> dir_error;
  if (auto made = create_profile_dir(input.data_dir, id); !made) dir_error = profile_dir_error(made.error());
  // A restore asked for through the environment.
  const RestoreEnvironment& restore = input.restore;
  if (restore.backup_path && restore.code && !restore.backup_path->empty()) {
    auto restored = native::restore_backup_into_profile(keys, *restore.backup_path, *restore.code, paths.db, id);
    if (!restored) {
      std::string error = core_error_text(std::move(restored).error());
      state->settle_degraded(error);
      return fail(std::move(error));
    }
  }
  // A restore staged by the running program before its restart.
  if (auto staged = native::finish_staged_restore(keys, paths.dir, id); !staged) {
    say(fmt::format("in-app backup restore failed (keeping the profile as it was): {}",
                    core_error_text(std::move(staged).error())));
  } else if (*staged) {
    say(fmt::format("restored profile '{}' from a backup", id));
  }

  // Locked.
  const native::KeyProbe probe = native::probe_db_key_state(keys, id, paths.sidecar);
  if (probe.locked) return state->settle_locked();
  // Degraded.
  auto opened = open_active_profile(keys, app.folders, id, paths, dir_error, probe.store_unavailable);
  if (!opened) {
    // A program that is ending cancelled the store's calls itself: nothing to tell the user.
    if (!stopping_.load()) {
      say(fmt::format("profile '{}' didn't open — starting degraded, will retry once the webview is foregrounded: {}",
                      id, opened.error()));
      if (opened.error().find(native::kKeychainUnavailable) != std::string::npos) say(kKeychainAdviceLine);
    }
    return state->settle_degraded(std::move(opened).error());
  }
  // Open.
  if (auto stamped = native::store_profile_id(*opened->db, id); !stamped)
    say(fmt::format("couldn't record the profile id in '{}': {}", id, core_error_text(std::move(stamped).error())));
  if (stopping_.load()) return;  // the program is ending: the database closes with `opened`
  const InboundNotify signal;
  std::optional<CoreCommandSender> core_tx;
  if (input.ws_url) {
    auto started = services.start_core(CoreThreadInput{*input.ws_url, services.version, signal, opened->db});
    if (!started) {
      state->settle_degraded(started.error());
      return fail(std::move(started).error());
    }
    core_tx = std::move(*started);
  }
  const bool core_started = core_tx.has_value();
  state->settle_open(std::move(opened->key.key), opened->db, std::move(opened->key.recovery_phrase),
                     std::move(core_tx), signal);
  if (core_started && input.core_started) input.core_started();
}

}  // namespace velnor::desktop
