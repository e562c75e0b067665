#include "desktop/workspaces/org_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/org_views.h"
#include "desktop/views/view_records.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Admins and devices.
constexpr json::Field<c::SetOrgAdmin> kSetOrgAdminArgs[] = {
    arg<&c::SetOrgAdmin::user_id>("userId"),
    arg<&c::SetOrgAdmin::grant>("grant"),
};
constexpr json::Field<c::OrgDeviceAction> kOrgDeviceActionArgs[] = {
    arg<&c::OrgDeviceAction::device_id>("deviceId"),
    arg<&c::OrgDeviceAction::action>("action"),
};
constexpr json::Field<c::PurgeRevokedDevices> kPurgeRevokedDevicesArgs[] = {
    arg<&c::PurgeRevokedDevices::user_id>("userId"),
};
constexpr json::Field<c::GetOrgUser> kGetOrgUserArgs[] = {
    arg<&c::GetOrgUser::user_id>("userId"),
};

// Settings: ten values and no GIF key flag, which is the server's (the core sends it false).
constexpr json::Field<c::SetOrgSettings> kSetOrgSettingsArgs[] = {
    arg<&c::SetOrgSettings::giphy_enabled>("giphyEnabled"),
    arg<&c::SetOrgSettings::reporting_enabled>("reportingEnabled"),
    arg<&c::SetOrgSettings::blob_retention_days>("blobRetentionDays"),
    arg<&c::SetOrgSettings::link_previews_enabled>("linkPreviewsEnabled"),
    arg<&c::SetOrgSettings::private_presence_enabled>("privatePresenceEnabled"),
    arg<&c::SetOrgSettings::read_receipts_enabled>("readReceiptsEnabled"),
    arg<&c::SetOrgSettings::typing_indicators_enabled>("typingIndicatorsEnabled"),
    arg<&c::SetOrgSettings::is_read_only>("isReadOnly"),
    arg<&c::SetOrgSettings::read_only_reason>("readOnlyReason"),
    arg<&c::SetOrgSettings::message_backup_enabled>("messageBackupEnabled"),
};
// The GIF service key is a credential: it goes to the core as received and nowhere else (the road writes
// no argument to a diagnostic line and keeps nothing), and the answer is the settings, whose giphyKeyed
// alone tells that a key is held.
constexpr json::Field<c::SetGiphyKey> kSetGiphyKeyArgs[] = {
    arg<&c::SetGiphyKey::api_key>("apiKey"),
};

constexpr shell::CommandRow kOrgRows[] = {
    core_command<c::ListOrgAdmins>("list_org_admins"),
    core_command<kSetOrgAdminArgs>("set_org_admin"),
    core_command<c::ListOrgDevices>("list_org_devices"),
    core_command<kOrgDeviceActionArgs>("org_device_action"),
    core_command<kPurgeRevokedDevicesArgs>("purge_revoked_devices"),
    core_command<kGetOrgUserArgs>("get_org_user"),
    core_command<c::GetOrgSettings>("get_org_settings"),
    core_command<kSetOrgSettingsArgs>("set_org_settings"),
    core_command<kSetGiphyKeyArgs>("set_giphy_key"),
};

}  // namespace

std::span<const shell::CommandRow> org_command_rows() { return kOrgRows; }

}  // namespace velnor::desktop
