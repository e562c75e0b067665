/*
 * Administers an organisation through coroutines that each build one request frame, await the
 * typed reply and convert it into a view, a list, a count or plain success. A failed request
 * returns its error at once, so a view is only built from a reply that arrived. Settings pass
 * through two converters, one for each direction, and both operations that change settings share
 * one helper that returns what the server answered. Nothing is written to the core state here.
 */
#include "core/api/org_admin.h"

#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::workspace {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

// Taken by value so that the read-only reason can be moved out; the remaining fields are copied
// one by one. A setting added to the view has to be added here and in org_settings_view, or it is
// lost in one direction.
proto::OrgSettings org_settings_message(OrgSettingsView v) {
  proto::OrgSettings s;
  s.giphy_enabled = v.giphy_enabled;
  s.reporting_enabled = v.reporting_enabled;
  // Whatever the caller's view holds in this flag is dropped, so settings read earlier can be
  // passed back unchanged.
  s.giphy_keyed = false;  // the server's to set
  s.blob_retention_days = v.blob_retention_days;
  s.link_previews_enabled = v.link_previews_enabled;
  s.private_presence_enabled = v.private_presence_enabled;
  s.read_receipts_enabled = v.read_receipts_enabled;
  s.typing_indicators_enabled = v.typing_indicators_enabled;
  // The view calls this flag is_read_only while the message calls it read_only_enabled;
  // org_settings_view maps it back.
  s.read_only_enabled = v.is_read_only;
  s.read_only_reason = std::move(v.read_only_reason);
  s.message_backup_enabled = v.message_backup_enabled;
  return s;
}

/// The settings of an answer to a settings change: its error fails the change.
Op<OrgSettingsView> settings_of_change(CoreState& state, proto::ClientFrame request, std::string_view label) {
  // `label` names the operation to the request helper, which keeps the two callers
  // distinguishable.
  auto reply = co_await request_checked<proto::OrgSettingsResult>(state, std::move(request), label);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The view comes from the reply, not from the values sent, so a caller sees what the server
  // reports after the change.
  co_return org_settings_view(reply->settings);
}

}  // namespace

OrgSettingsView org_settings_view(const std::optional<proto::OrgSettings>& settings) {
  if (!settings) return {};
  const proto::OrgSettings& s = *settings;
  // Filled by position, in the order of the view's fields, which differs from the order in
  // org_settings_message: link previews and the keyed flag come before the retention days. Two
  // swapped flags would still compile, so check the order against the struct when adding a field.
  return OrgSettingsView{s.giphy_enabled,
                         s.reporting_enabled,
                         s.link_previews_enabled,
                         s.giphy_keyed,
                         s.blob_retention_days,
                         s.private_presence_enabled,
                         s.read_receipts_enabled,
                         s.typing_indicators_enabled,
                         s.read_only_enabled,
                         s.read_only_reason,
                         s.message_backup_enabled};
}

Op<OrgSettingsView> get_org_settings(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::GetOrgSettingsRequest{});
  // Matches on the reply's kind alone, unlike the changes, which go through request_checked.
  auto reply = co_await request_reply(state, std::move(request), "get org settings",
                                      match_kind<proto::OrgSettingsResult>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return org_settings_view(reply->settings);
}

Op<OrgSettingsView> set_org_settings(CoreState& state, OrgSettingsView settings) {
  // The argument is converted and moved into the frame before the first suspension, so nothing of
  // it is needed afterwards.
  proto::ClientFrame request = client_frame(proto::SetOrgSettingsRequest{org_settings_message(std::move(settings))});
  auto result = co_await settings_of_change(state, std::move(request), "set org settings");
  co_return result;
}

Op<OrgSettingsView> set_giphy_key(CoreState& state, std::string api_key) {
  proto::ClientFrame request = client_frame(proto::SetGiphyKeyRequest{std::move(api_key)});
  auto result = co_await settings_of_change(state, std::move(request), "set giphy key");
  co_return result;
}

Op<OrgAdminsView> list_org_admins(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListOrgAdminsRequest{});
  auto reply = co_await request_checked<proto::OrgAdminList>(state, std::move(request), "list org admins");
  if (!reply) co_return unexpected(std::move(reply).error());
  // Both lists are moved out of the reply, which is a local of this coroutine and not used again.
  co_return OrgAdminsView{std::move(reply->user_ids), std::move(reply->env_seeded_user_ids)};
}

Op<void> set_org_admin(CoreState& state, std::string user_id, bool grant) {
  proto::ClientFrame request = client_frame(proto::SetOrgAdminRequest{std::move(user_id), grant});
  // The acknowledgement carries nothing the caller needs, so its outcome is returned as it is.
  auto done = co_await request_acknowledged<proto::OrgAdminSet>(state, std::move(request), "set org admin");
  co_return done;
}

Op<OrgUserDetailView> get_org_user(CoreState& state, std::string user_id) {
  // A view into the `user_id` parameter, which lives in the coroutine frame until the operation
  // ends. The request below therefore copies `user_id`; moving it would leave the matcher
  // comparing against a moved-from string.
  const std::string_view asked = user_id;
  auto of_user =
      match_kind_if<proto::OrgUserDetail>([asked](const proto::OrgUserDetail& d) { return !names_another(d.user_id, asked); });
  proto::ClientFrame request = client_frame(proto::GetOrgUserRequest{user_id});
  auto reply = co_await request_checked<proto::OrgUserDetail>(state, std::move(request), "get org user", of_user);
  if (!reply) co_return unexpected(std::move(reply).error());
  // A reply without statistics gives default ones instead of an error, so a caller cannot tell the
  // two cases apart.
  co_return OrgUserDetailView{std::move(reply->user_id), std::move(reply->display_name),
                              reply->stats.value_or(proto::OrgUserStats{}), std::move(reply->devices),
                              std::move(reply->workspaces)};
}

Op<std::vector<proto::OrgUser>> list_org_devices(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListOrgDevicesRequest{});
  auto reply = co_await request_checked<proto::OrgDeviceList>(state, std::move(request), "list org devices");
  if (!reply) co_return unexpected(std::move(reply).error());
  // The explicit move matters: a member reached through `reply` is not moved implicitly on return,
  // and the whole list would be copied.
  co_return std::move(reply->users);
}

Op<void> org_device_action(CoreState& state, std::string device_id, std::string action) {
  proto::ClientFrame request = client_frame(proto::OrgDeviceActionRequest{std::move(device_id), std::move(action)});
  auto reply = co_await request_checked<proto::OrgDeviceActionDone>(state, std::move(request), "org device action");
  if (!reply) co_return unexpected(std::move(reply).error());
  // Only the arrival of a reply without an error counts; its content is not passed on.
  co_return CoreResult<void>{};
}

Op<std::uint32_t> purge_revoked_devices(CoreState& state, std::string user_id) {
  proto::ClientFrame request = client_frame(proto::PurgeRevokedDevicesRequest{std::move(user_id)});
  auto reply =
      co_await request_checked<proto::RevokedDevicesPurged>(state, std::move(request), "purge revoked devices");
  if (!reply) co_return unexpected(std::move(reply).error());
  // The server's own count, passed through as received.
  co_return reply->purged_count;
}

}  // namespace velnor::api::workspace
