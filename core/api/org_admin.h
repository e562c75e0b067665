#pragma once
// Organisation administration: the organisation's settings and the GIF search key, its administrators,
// one user seen in detail, and the registered devices of every user. No request names the organisation;
// the server holds and enforces all of it and the core keeps nothing. Each operation is one request and
// one reply (checked_reply.h).
//
// The GIF search key is a secret of the organisation: it is sent unchanged and never written to a
// diagnostic line.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "core/api/workspace.h"
#include "core/records/workspace_admin_records.h"

namespace velnor::api::workspace {

/// The settings of a reply's settings message, or the default settings when it carries none.
OrgSettingsView org_settings_view(const std::optional<proto::OrgSettings>& settings);

/// The organisation's settings. The reply's `error` is not consulted: whatever it holds, the settings are
/// read from the reply.
Op<OrgSettingsView> get_org_settings(CoreState& state);
/// Sends the whole settings (the settings message even when every value is default; `giphy_keyed` never,
/// it being the server's) and gives the settings the server answers with.
Op<OrgSettingsView> set_org_settings(CoreState& state, OrgSettingsView settings);
/// Sends the key unchanged (an empty key as an empty body) and gives the settings the server answers with.
Op<OrgSettingsView> set_giphy_key(CoreState& state, std::string api_key);
Op<OrgAdminsView> list_org_admins(CoreState& state);
/// Grants (true) or revokes (false) organisation administrator rights.
Op<void> set_org_admin(CoreState& state, std::string user_id, bool grant);
/// The organisation's view of one user. A reply about another user is not the answer.
Op<OrgUserDetailView> get_org_user(CoreState& state, std::string user_id);

/// Every user of the organisation with their devices, as the server lists them.
Op<std::vector<proto::OrgUser>> list_org_devices(CoreState& state);
/// Applies `action` (a text of the server's) to one device.
Op<void> org_device_action(CoreState& state, std::string device_id, std::string action);
/// Purges a user's revoked devices; the number purged.
Op<std::uint32_t> purge_revoked_devices(CoreState& state, std::string user_id);

}  // namespace velnor::api::workspace
