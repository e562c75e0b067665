#include "desktop/profile/backup_commands.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "base/ascii_digits.h"
#include "base/text.h"
#include "core/core_error.h"
#include "desktop/files/new_files.h"
#include "desktop/profile/profile_files.h"
#include "desktop/state/app_state.h"
#include "desktop/state/profile_services.h"
#include "desktop/views/shell_views.h"
#include "native/sqlcipher/backup.h"
#include "native/sqlcipher/whole_file.h"
#include "platform/dialogs/dialogs.h"
#include "platform/folders/known_folders.h"
#include "platform/lifecycle/lifecycle.h"

namespace velnor::desktop {

struct RestoreBackupArgs {
  std::string path;
  std::string code;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::RestoreBackupArgs> {
  using T = velnor::desktop::RestoreBackupArgs;
  static constexpr std::string_view expecting = "restore_from_backup arguments";
  static constexpr Field<T> fields[] = {required<&T::path>("path"), required<&T::code>("code")};
};

namespace velnor::desktop {

namespace fs = std::filesystem;
using shell::CommandContext;

std::string backup_file_name(WallTime now) {
  return fmt::format("velnor-backup-{}.velnorbackup", ms_since_epoch(now) / 1000);
}

namespace {

constexpr std::string_view kBackupNameStart = "velnor-backup-";
constexpr std::string_view kBackupNameEnd = ".velnorbackup";

}  // namespace

bool is_backup_file_name(std::string_view name) {
  if (!name.starts_with(kBackupNameStart) || !name.ends_with(kBackupNameEnd)) return false;
  std::string_view middle = name.substr(kBackupNameStart.size());
  if (middle.size() < kBackupNameEnd.size()) return false;
  middle.remove_suffix(kBackupNameEnd.size());
  // "<seconds>" or "<seconds> (<n>)".
  if (const auto space = middle.find(' '); space != std::string_view::npos) {
    std::string_view taken = middle.substr(space + 1);
    middle = middle.substr(0, space);
    if (taken.size() < 3 || taken.front() != '(' || taken.back() != ')') return false;
    if (!is_ascii_digits(taken.substr(1, taken.size() - 2))) return false;
  }
  return is_ascii_digits(middle);
}

platform::PlatformResult<fs::path> backup_folder(platform::KnownFolders& folders) {
  if (auto downloads = folders.downloads()) return downloads;
  return folders.home();
}

namespace {

fs::path export_claim_path(const fs::path& db_path) { return db_path.parent_path() / kExportClaimFileName; }

// The claimed backup file when it is an empty regular file (never through a link), as an export that
// never wrote it leaves it.
void remove_if_empty_claim(const fs::path& claimed) {
  std::error_code ec;
  const auto status = fs::symlink_status(claimed, ec);
  if (ec || !fs::is_regular_file(status) || fs::file_size(claimed, ec) != 0 || ec) return;
  fs::remove(claimed, ec);
}

// Exports of this program run one at a time: each one's clean-up of an unfinished export must never take
// the file another has just claimed.
std::mutex& export_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void remove_unfinished_export(const fs::path& db_path, platform::KnownFolders& folders) {
  native::remove_export_snapshot(db_path);
  const fs::path claim = export_claim_path(db_path);
  if (auto recorded = native::read_whole_file(claim); recorded) {
    const std::string text(recorded->begin(), recorded->end());
    const auto folder = backup_folder(folders);
    if (folder && is_valid_utf8(text) && text.find('\0') == std::string::npos) {
      // Only a file an export could have claimed: one of its names, directly in the backup folder.
      const fs::path claimed(text);
      std::error_code unknown;
      // (Its name's parent, so that a folder given with a final separator compares the same.)
      const fs::path expected_folder = (fs::absolute(*folder, unknown) / "x").lexically_normal().parent_path();
      if (!unknown && claimed.is_absolute() && claimed.lexically_normal() == claimed &&
          claimed.parent_path() == expected_folder && is_backup_file_name(claimed.filename().string()))
        remove_if_empty_claim(claimed);
    }
  }
  std::error_code ignored;
  fs::remove(claim, ignored);
}

namespace {

Result<BackupExport, std::string> export_backup(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto folder = backup_folder(ctx.app.folders);
  if (!folder) return unexpected(std::move(folder).error());
  auto db = (*state)->core_handle();
  if (!db) return unexpected(std::move(db).error());
  auto data_dir = ctx.app.folders.app_data();
  if (!data_dir) return unexpected(std::move(data_dir).error());
  const fs::path db_path = profile_paths(*data_dir, (*state)->active_profile_id()).db;
  std::lock_guard one_at_a_time(export_mutex());
  remove_unfinished_export(db_path, ctx.app.folders);
  // The name is claimed first, so that another export in the same second takes the next one rather than
  // replacing this file, whose code the user is about to be shown; the claim is recorded until the file
  // is written or removed.
  auto claimed = create_new_file(*folder, backup_file_name(std::chrono::system_clock::now()), 0600);
  if (!claimed) return unexpected(std::move(claimed).error());
  claimed->fd.reset();
  const fs::path destination = std::move(claimed->path);
  std::error_code unknown;
  const std::string recorded = fs::absolute(destination, unknown).string();
  if (!unknown) {
    (void)native::write_private_file(export_claim_path(db_path),
                                     std::span(reinterpret_cast<const std::uint8_t*>(recorded.data()), recorded.size()));
  }
  const crypto::SecretString key = (*state)->db_key_text();
  auto code = native::export_backup_file(**db, key, destination);
  std::error_code ignored;
  if (!code) fs::remove(destination, ignored);
  fs::remove(export_claim_path(db_path), ignored);
  if (!code) return unexpected(core_error_text(std::move(code).error()));
  return BackupExport{destination.string(), std::string(code->data(), code->size())};
}

Result<std::optional<std::string>, std::string> pick_backup_file(CommandContext& ctx) {
  platform::OpenFileDialog dialog;
  dialog.filters.push_back(platform::FileFilter{std::string(kBackupFilterName), {std::string(kBackupExtension)}});
  const auto chosen = ctx.app.dialogs.pick_file(dialog);
  if (!chosen) return std::optional<std::string>();
  return std::optional(chosen->string());
}

// Checks the file against the code and stages it; the staged profile's id.
Result<std::string, std::string> stage_restore(native::KeySources& keys, const fs::path& backup,
                                               std::string_view code, const fs::path& profiles_dir,
                                               std::string_view active_id) {
  // Only whether the file opens with the code matters here; why it does not is not shown.
  if (auto contents = native::read_backup_header(backup, code); !contents) return unexpected(std::string(kBackupUnreadableError));
  auto staged = native::stage_backup_restore(keys, backup, code, profiles_dir, active_id);
  if (!staged) return unexpected(std::string(kBackupStageErrorPrefix) + core_error_text(std::move(staged).error()));
  return std::move(staged->profile_id);
}

/// Ends the process and starts the program again. The product's restart does not return; the test fake
/// records it and returns, and the command then answers null, which no page of the real program sees.
Result<void, std::string> restore_from_backup(CommandContext& ctx, RestoreBackupArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  auto data_dir = ctx.app.folders.app_data();
  if (!data_dir) return unexpected(std::move(data_dir).error());
  const std::string active_id = (*state)->active_profile_id();
  const crypto::SecretString code(trim(args.code));
  crypto::wipe_string(args.code);

  auto target = stage_restore((*services)->keys, args.path, code, *data_dir / "profiles", active_id);
  if (!target) return unexpected(std::move(target).error());
  (*state)->clear_snapshot();
  if (auto written = write_active_profile(*data_dir, *target); !written) return written;
  ctx.app.lifecycle.restart();
  return {};
}

constexpr shell::CommandRow kBackupRows[] = {
    shell::blocking_command<&export_backup>("export_backup"),
    shell::blocking_command<&pick_backup_file>("pick_backup_file"),
    shell::blocking_command<&restore_from_backup>("restore_from_backup"),
};

}  // namespace

std::span<const shell::CommandRow> backup_command_rows() { return kBackupRows; }

}  // namespace velnor::desktop
