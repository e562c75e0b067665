/*
 * Looks up the application data directory afresh on each call and hands the file work to the
 * settings file helpers.
 */
#include "desktop/notifications/notification_files.h"

#include "base/text.h"
#include "desktop/settings/settings_file.h"
#include "platform/folders/known_folders.h"

namespace velnor::desktop {

Result<void, std::string> write_notif_policy_cache(platform::App& app, std::string_view text) {
  auto dir = app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  return write_settings_file(*dir, kNotifPolicyFile, text);
}

std::optional<std::string> take_pending_notify_open_body(platform::App& app) {
  auto dir = app.folders.app_data();
  if (!dir) return std::nullopt;
  auto text = read_settings_file(*dir, kPendingNotifyOpenFile);
  if (!text) return std::nullopt;
  (void)remove_settings_file(*dir, kPendingNotifyOpenFile);
  // Judged only after the delete, so a file of white space alone goes too; id is a view into text,
  // hence the copy below.
  const std::string_view id = trim(*text);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

}  // namespace velnor::desktop
