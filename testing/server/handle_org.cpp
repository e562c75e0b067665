// The organisation as its admins see it: who administers it, every user's devices and the actions on them,
// one user in detail, the settings with the GIF service key, and the custom emoji of each workspace.
//
// The organisation's admins are RouterOptions::org_admins (seeded, never revoked) and those granted since;
// only they list or change any of it, others are answered "not_org_admin" (with nothing else). Anyone
// registered reads the settings, which a change pushes to every other device. A workspace's emoji are
// listed by its members (others are refused, the list having no error field) and changed by its managers.

#include <algorithm>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// A string_view does not convert to std::string implicitly, so replies that set the error in a
// braced initializer wrap this in std::string, while a plain assignment to an existing error field
// takes it as it is.
constexpr std::string_view kNotOrgAdmin = "not_org_admin";
constexpr std::string_view kUnknownUser = "unknown_user";
// The device actions an admin may take: approve a pending device, revoke one (its user's purge then
// takes it out), restore a revoked one.
constexpr std::string_view kApproveAction = "approve";
constexpr std::string_view kRevokeAction = "revoke";
constexpr std::string_view kRestoreAction = "restore";

// Reads the router's options, not its state, so no grant or withdrawal handled below alters the
// answer. Withdrawal depends on telling these admins apart from granted ones.
bool seeded_admin(const Exchange& ex, const std::string& user_id) {
  const auto& seeded = ex.options.org_admins;
  return std::find(seeded.begin(), seeded.end(), user_id) != seeded.end();
}

// The protocol version is the one set in the router's options, the same for each device listed,
// and a device counts as online while its record holds a connection.
proto::OrgDevice org_device_of(const Exchange& ex, const DeviceRecord& d) {
  return proto::OrgDevice{.device_id = d.id,
                          .name = d.name,
                          .platform = d.platform,
                          .protocol_version = ex.options.protocol_version,
                          .last_seen_ms = d.last_seen_ms,
                          .online = d.connection.has_value(),
                          .registered_ms = d.registered_ms,
                          .approved = d.approved,
                          .revoked = d.revoked};
}

// The lookup with at() throws when a listed id has no record, so a user's device list must name
// only ids still present in state.devices. stats_of and the purge rely on the same rule.
std::vector<proto::OrgDevice> org_devices_of(const Exchange& ex, const UserRecord& user) {
  std::vector<proto::OrgDevice> out;
  for (const std::string& id : user.devices) out.push_back(org_device_of(ex, ex.state.devices.at(id)));
  return out;
}

// Decides by exclusion: a conversation of any kind other than these two counts as secure, so a
// newly added unsecured kind has to be named here too.
bool secure_kind(const std::string& kind) { return kind != "open" && kind != "unsecured_dm"; }

/// The statistics of one user, from what the router keeps (it keeps no API credentials).
proto::OrgUserStats stats_of(const Exchange& ex, const std::string& user_id, const UserRecord& user) {
  proto::OrgUserStats s;
  for (const std::string& id : user.devices) {
    const DeviceRecord& d = ex.state.devices.at(id);
    // The post-increment makes the first device set the minimum whatever the field held before.
    // With devices registered at 500 and then 300, the first stores 500 because the count was 0,
    // and the second replaces it because 300 < 500.
    if (s.devices_total++ == 0 || d.registered_ms < s.first_registered_ms) s.first_registered_ms = d.registered_ms;
    s.last_seen_ms = std::max(s.last_seen_ms, d.last_seen_ms);
    s.online = s.online || d.connection.has_value();
    // Revoked is tested before approved, so a device that is both counts as revoked alone and the
    // three counters add up to devices_total.
    if (d.revoked) {
      ++s.devices_revoked;
    } else if (d.approved) {
      ++s.devices_active;
    } else {
      // The same first-one-sets-it minimum as above, but keyed on the pending count: earlier
      // active or revoked devices must not stop the first pending one from setting the time.
      if (s.devices_pending++ == 0 || d.registered_ms < s.oldest_pending_ms) s.oldest_pending_ms = d.registered_ms;
    }
  }
  for (const auto& [id, ws] : ex.state.workspaces) {
    auto role = ws.roles.find(user_id);
    if (role == ws.roles.end()) continue;
    ++s.workspaces;
    if (can_manage(ws, user_id)) ++s.workspaces_admin_of;
  }
  for (const auto& [id, invitation] : ex.state.invites.invitations) {
    if (invitation.invitee == user_id && invitation.status == "pending") ++s.pending_invitations;
  }
  for (const auto& [id, conv] : ex.state.conversations) {
    // Ownership is counted apart from membership and for conversations of every kind, whereas the
    // two counters below need membership. An "unsecured_dm" adds to neither of those two.
    if (conv.meta.owner_user_id == user_id) ++s.channels_owned;
    if (has_member(conv.meta, user_id)) {
      if (conv.meta.kind == "open") ++s.open_channels;
      if (secure_kind(conv.meta.kind)) ++s.secure_conversations;
    }
    // Posts are matched by sender alone, so those in a conversation the user no longer belongs to
    // still count. This walks all the posts kept, once for each user asked about.
    for (const proto::OpenPost& post : conv.posts) {
      if (post.sender_user != user_id) continue;
      ++s.open_posts;
      s.last_post_ms = std::max(s.last_post_ms, post.sent_at);
    }
  }
  s.is_env_admin = seeded_admin(ex, user_id);
  s.is_org_admin = org_admin(ex, user_id);
  return s;
}

// Gives one entry for each workspace in which the user holds a role, archived ones included and
// flagged as such.
std::vector<proto::OrgUserWorkspace> workspaces_of(const Exchange& ex, const std::string& user_id) {
  std::vector<proto::OrgUserWorkspace> out;
  for (const auto& [id, ws] : ex.state.workspaces) {
    auto role = ws.roles.find(user_id);
    if (role == ws.roles.end()) continue;
    proto::OrgUserWorkspace entry{.workspace_id = id,
                                  .slug = ws.info.slug,
                                  .name = ws.info.name,
                                  .icon = ws.info.icon,
                                  .role = role->second,
                                  .archived = ws.archived};
    for (const auto& [conv_id, conv] : ex.state.conversations) {
      // Here ownership counts only together with membership and within this workspace, so the
      // owned_count values need not add up to channels_owned in stats_of. A member of one open and
      // one secure conversation, owning the first, gets channel_count 2, secure_count 1 and
      // owned_count 1.
      if (conv.meta.workspace_id != id || !has_member(conv.meta, user_id)) continue;
      ++entry.channel_count;
      if (secure_kind(conv.meta.kind)) ++entry.secure_count;
      if (conv.meta.owner_user_id == user_id) ++entry.owned_count;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Works on a copy and derives giphy_keyed from the key held, which overrides whatever value an
// admin sent in the stored settings. Clients learn from this flag that a key is set; the key
// itself is not copied in.
proto::OrgSettings current_settings(const Exchange& ex) {
  proto::OrgSettings s = ex.state.org.settings;
  s.giphy_keyed = !ex.state.org.giphy_key.empty();
  return s;
}

/// Answers the asker with the settings now in force and pushes them to every other device.
void announce_settings(Exchange& ex, const DeviceRecord& asker) {
  // Callers must store their change first, since the settings are read here. They are read once,
  // so the pushes and the reply carry the same values.
  const proto::OrgSettings settings = current_settings(ex);
  for (const auto& [id, d] : ex.state.devices) {
    // Removed devices keep their record in state.devices, so they have to be skipped explicitly.
    // The asker is left out because the reply below already brings it the settings.
    if (id != asker.id && !d.removed) ex.push(id, proto::OrgSettingsUpdate{settings});
  }
  ex.reply(proto::OrgSettingsResult{.settings = settings});
}

/// The workspace whose emoji `device`'s user may change, or null with the error of the reply in `error`.
WorkspaceRecord* emoji_workspace(Exchange& ex, const DeviceRecord& device, const std::string& workspace_id,
                                 std::string& error) {
  // On success `error` is left untouched, so a caller can pass its reply's own error field and
  // still set a later error of its own in it.
  auto ws = ex.state.workspaces.find(workspace_id);
  if (ws == ex.state.workspaces.end()) {
    error = "unknown_workspace";
    return nullptr;
  }
  if (!can_manage(ws->second, device.user_id)) {
    error = "not_authorized";
    return nullptr;
  }
  return &ws->second;
}

}  // namespace

// Worked out afresh on each call, so a grant or a withdrawal counts from the next check on.
bool org_admin(const Exchange& ex, const std::string& user_id) {
  const auto& granted = ex.state.org.granted_admins;
  return seeded_admin(ex, user_id) || std::find(granted.begin(), granted.end(), user_id) != granted.end();
}

void handle(Exchange& ex, const proto::ListOrgAdminsRequest&) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  if (!org_admin(ex, asker->user_id)) {
    ex.reply(proto::OrgAdminList{.error = std::string(kNotOrgAdmin)});
    return;
  }
  proto::OrgAdminList list;
  list.user_ids = ex.options.org_admins;
  // A grant is stored only for someone who is not yet an admin, so appending the granted ones does
  // not repeat a seeded one.
  list.user_ids.insert(list.user_ids.end(), ex.state.org.granted_admins.begin(), ex.state.org.granted_admins.end());
  list.env_seeded_user_ids = ex.options.org_admins;
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SetOrgAdminRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::OrgAdminSet out;
  auto& granted = ex.state.org.granted_admins;
  // The asker's right is checked before the user is looked up, so someone who is no admin gets the
  // same error whether or not the user exists.
  if (!org_admin(ex, asker->user_id)) {
    out.error = kNotOrgAdmin;
  } else if (!ex.state.users.contains(r.user_id)) {
    out.error = kUnknownUser;
  } else if (r.grant) {
    // Granting to someone who is already an admin changes nothing and is answered without an
    // error. This keeps `granted` free of duplicates.
    if (!org_admin(ex, r.user_id)) granted.push_back(r.user_id);
  } else if (seeded_admin(ex, r.user_id)) {
    out.error = "seeded_admin";  // the server's configuration names them; it would seed them again
  } else {
    // Also succeeds when the user held no grant, as there is then nothing to erase.
    std::erase(granted, r.user_id);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::ListOrgDevicesRequest&) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::OrgDeviceList list;
  if (!org_admin(ex, asker->user_id)) {
    list.error = kNotOrgAdmin;
  } else {
    for (const auto& [id, user] : ex.state.users) {
      // A user without devices is still listed, with an empty device list.
      list.users.push_back(proto::OrgUser{.user_id = id, .devices = org_devices_of(ex, user)});
    }
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::OrgDeviceActionRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::OrgDeviceActionDone out{.device_id = r.device_id, .action = r.action};
  auto it = ex.state.devices.find(r.device_id);
  if (!org_admin(ex, asker->user_id)) {
    out.error = kNotOrgAdmin;
  } else if (it == ex.state.devices.end() || it->second.removed) {
    out.error = "unknown_device";
  } else if (r.action == kApproveAction) {
    // Touches only the approval: a revoked device stays revoked until it is restored. Likewise,
    // restoring leaves the approval as it was, so an unapproved device returns to pending.
    it->second.approved = true;
  } else if (r.action == kRevokeAction || r.action == kRestoreAction) {
    const bool revoked = r.action == kRevokeAction;
    // The device's conversations hear of the change through their attestations.
    if (it->second.revoked != revoked) {
      // The flag is set before the telling, so the record handed on already holds the new state.
      // Repeating a revoke or a restore skips both steps and is answered without an error.
      it->second.revoked = revoked;
      tell_attestations_of(ex, it->second);
    }
  } else {
    out.error = "unknown_action";
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::PurgeRevokedDevicesRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::RevokedDevicesPurged out;
  auto user = ex.state.users.find(r.user_id);
  if (!org_admin(ex, asker->user_id)) {
    out.error = kNotOrgAdmin;
  } else if (user == ex.state.users.end()) {
    out.error = kUnknownUser;
  } else {
    // Iterates over a copy, so the loop stays valid even if taking a device out of the account
    // shortens the user's own list.
    const std::vector<std::string> devices = user->second.devices;
    for (const std::string& id : devices) {
      DeviceRecord& d = ex.state.devices.at(id);
      if (!d.revoked) continue;
      take_out_of_account(ex.state, d);
      // Counts only the devices taken out: of three devices with two revoked it gives 2, and with
      // none revoked 0 and no error.
      ++out.purged_count;
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::GetOrgUserRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  proto::OrgUserDetail out{.user_id = r.user_id};
  auto user = ex.state.users.find(r.user_id);
  if (!org_admin(ex, asker->user_id)) {
    out.error = kNotOrgAdmin;
  } else if (user == ex.state.users.end()) {
    out.error = kUnknownUser;
  } else {
    out.display_name = user->second.display_name;
    out.stats = stats_of(ex, r.user_id, user->second);
    out.devices = org_devices_of(ex, user->second);
    out.workspaces = workspaces_of(ex, r.user_id);
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::GetOrgSettingsRequest&) {
  if (ex.require_device() == nullptr) return;
  ex.reply(proto::OrgSettingsResult{.settings = current_settings(ex)});
}

void handle(Exchange& ex, const proto::SetOrgSettingsRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  if (!org_admin(ex, asker->user_id)) {
    ex.reply(proto::OrgSettingsResult{.error = std::string(kNotOrgAdmin)});
    return;
  }
  // Replaces the settings as a whole instead of merging them, and a request without settings
  // restores the defaults. The GIF key is held beside them and survives either way.
  ex.state.org.settings = r.settings.value_or(proto::OrgSettings{});
  announce_settings(ex, *asker);
}

void handle(Exchange& ex, const proto::SetGiphyKeyRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  if (!org_admin(ex, asker->user_id)) {
    ex.reply(proto::OrgSettingsResult{.error = std::string(kNotOrgAdmin)});
    return;
  }
  ex.state.org.giphy_key = r.api_key;  // an empty key takes the one held away
  announce_settings(ex, *asker);
}

void handle(Exchange& ex, const proto::ListCustomEmojisRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The refusals of the workspace listings (handle_workspaces.cpp).
  auto ws = ex.state.workspaces.find(r.workspace_id);
  if (ws == ex.state.workspaces.end()) {
    ex.reject("unknown workspace");
    return;
  }
  // Any role in the workspace is enough to list, whereas the two handlers below require can_manage
  // through emoji_workspace.
  if (!ws->second.roles.contains(device->user_id)) {
    ex.reject("not a workspace member");
    return;
  }
  proto::CustomEmojiList list;
  for (const auto& [name, emoji] : ws->second.emojis) list.emojis.push_back(emoji);
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SetCustomEmojiRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::CustomEmojiSet out{.name = r.name, .workspace_id = r.workspace_id};
  if (WorkspaceRecord* ws = emoji_workspace(ex, *device, r.workspace_id, out.error)) {
    if (r.name.empty()) {
      out.error = "name_required";
    } else {
      // An existing emoji of the same name is overwritten, its creator and creation time included.
      ws->emojis[r.name] = proto::CustomEmoji{.name = r.name,
                                              .image = r.image,
                                              .created_by = device->user_id,
                                              .created_at = ex.clock.now_ms(),
                                              .workspace_id = r.workspace_id};
    }
  }
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::DeleteCustomEmojiRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::CustomEmojiSet out{.name = r.name, .workspace_id = r.workspace_id};
  if (WorkspaceRecord* ws = emoji_workspace(ex, *device, r.workspace_id, out.error)) {
    // Erasing by key returns how many entries went, so 0 means the workspace had no emoji of that
    // name.
    if (ws->emojis.erase(r.name) == 0) out.error = "unknown_emoji";
  }
  ex.reply(std::move(out));
}

}  // namespace velnor::test_server
