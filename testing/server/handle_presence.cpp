// Presence: each device's self-presence report, each user's presence settings, who of a conversation is
// online, the presence states of users, and typing notices routed to the other members.
//
// The server's rules, which are its own: a user is online while one of their devices is connected. Their
// state is "offline" when none is (or their mode is "invisible"), "away" or "dnd" when that is their mode,
// else "active" while a connected device reports focus and "away" otherwise; they are snoozed while a
// connected device reports so.

#include <algorithm>
#include <array>
#include <string_view>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

constexpr std::string_view kDefaultMode = "auto";
constexpr std::uint32_t kDefaultAwayMinutes = 10;
constexpr std::array<std::string_view, 4> kModes = {"auto", "away", "dnd", "invisible"};

proto::PresenceSettings settings_of(const UserRecord& user) {
  return user.presence.value_or(proto::PresenceSettings{std::string(kDefaultMode), kDefaultAwayMinutes});
}

// The user's connected devices.
std::vector<const DeviceRecord*> connected_devices(const Router::State& state, const UserRecord& user) {
  std::vector<const DeviceRecord*> out;
  for (const std::string& id : user.devices) {
    auto d = state.devices.find(id);
    if (d != state.devices.end() && d->second.connection) out.push_back(&d->second);
  }
  return out;
}

proto::UserPresence presence_of(const Router::State& state, const std::string& user_id, const UserRecord& user) {
  const auto devices = connected_devices(state, user);
  const std::string mode = settings_of(user).mode;
  proto::UserPresence p{user_id, "offline", false};
  if (devices.empty() || mode == "invisible") return p;
  p.snoozed = std::any_of(devices.begin(), devices.end(), [](const DeviceRecord* d) { return d->snoozed; });
  if (mode == "away" || mode == "dnd") {
    p.state = mode;
  } else {
    const bool focused = std::any_of(devices.begin(), devices.end(), [](const DeviceRecord* d) { return d->focused; });
    p.state = focused ? "active" : "away";
  }
  return p;
}

UserRecord* user_of(Exchange& ex, const DeviceRecord& device) {
  auto user = ex.state.users.find(device.user_id);
  return user == ex.state.users.end() ? nullptr : &user->second;
}

}  // namespace

void handle(Exchange& ex, const proto::SelfPresenceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  device->focused = r.focused;
  device->snoozed = r.snoozed;
  // Whether another device of the user is in use now.
  bool other_active = false;
  if (const UserRecord* user = user_of(ex, *device)) {
    for (const DeviceRecord* d : connected_devices(ex.state, *user)) {
      if (d->id != device->id && d->focused) other_active = true;
    }
  }
  ex.reply(proto::SelfPresenceResult{other_active});
}

void handle(Exchange& ex, const proto::GetPresenceSettingsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  UserRecord* user = user_of(ex, *device);
  ex.reply(user != nullptr ? settings_of(*user) : proto::PresenceSettings{});
}

void handle(Exchange& ex, const proto::SetPresenceModeRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  UserRecord* user = user_of(ex, *device);
  if (user == nullptr) return ex.reject("not registered");
  if (std::find(kModes.begin(), kModes.end(), r.mode) == kModes.end()) return ex.reject("unknown presence mode");
  proto::PresenceSettings s = settings_of(*user);
  s.mode = r.mode;
  user->presence = s;
  ex.reply(std::move(s));
}

void handle(Exchange& ex, const proto::SetAwayTimeoutRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  UserRecord* user = user_of(ex, *device);
  if (user == nullptr) return ex.reject("not registered");
  proto::PresenceSettings s = settings_of(*user);
  s.away_after_minutes = r.minutes;
  user->presence = s;
  ex.reply(std::move(s));
}

void handle(Exchange& ex, const proto::ListPresenceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  auto conv = ex.state.conversations.find(r.conversation);
  if (conv == ex.state.conversations.end() || !has_member(conv->second.meta, device->user_id))
    return ex.reject("not a member");
  // The members online, in the conversation's order of members.
  proto::PresenceList list;
  for (const std::string& member : conv->second.meta.member_users) {
    auto user = ex.state.users.find(member);
    if (user != ex.state.users.end() && presence_of(ex.state, member, user->second).state != "offline")
      list.online_users.push_back(member);
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::ListUserPresenceRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // One entry per asked user the server knows, in the order asked, repeats included.
  proto::UserPresenceList list;
  for (const std::string& id : r.user_ids) {
    auto user = ex.state.users.find(id);
    if (user != ex.state.users.end()) list.entries.push_back(presence_of(ex.state, id, user->second));
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SendTypingRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Its sender awaits no answer: a notice for a conversation the sender is no member of is dropped.
  auto conv = ex.state.conversations.find(r.conv);
  if (conv == ex.state.conversations.end() || !has_member(conv->second.meta, device->user_id)) return;
  const proto::TypingNotice notice{r.conv, device->user_id, ex.clock.now_ms()};
  for (const std::string& member : conv->second.meta.member_users) {
    if (member != device->user_id) ex.push_to_user(member, notice);
  }
}

}  // namespace velnor::test_server
