// Server-side schedules: posts held until the router's clock reaches their time, then published to their
// conversation.

#include <algorithm>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

// An unknown conversation counts as one without members, so a true result also proves that
// `conv_id` exists; `fire_due_schedules` relies on this for its `at()` lookup.
bool is_member(const Router::State& state, const std::string& conv_id, const std::string& user_id) {
  auto conv = state.conversations.find(conv_id);
  if (conv == state.conversations.end()) return false;
  const auto& users = conv->second.meta.member_users;
  return std::find(users.begin(), users.end(), user_id) != users.end();
}

}  // namespace

// Membership is checked here and again when the post fires. A send time already past is accepted
// and falls due at the next `fire_due_schedules`.
void handle(Exchange& ex, const proto::SchedulePostRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (!r.post || !is_member(ex.state, r.post->conv, device->user_id)) {
    ex.reply(proto::ScheduleResult{.error = "not_a_member"});
    return;
  }
  // The post's own id names the schedule; a post without one gets an id of the router's.
  const std::string id = r.post->id.empty() ? ex.new_id("sched-") : r.post->id;
  // Schedules of all users share one key space, so an id held by another user is refused too. It
  // becomes free once its schedule fires or is cancelled.
  if (ex.state.schedules.contains(id)) {
    ex.reply(proto::ScheduleResult{.id = id, .error = "duplicate_id"});
    return;
  }
  ScheduleRecord s;
  s.id = id;
  s.user_id = device->user_id;
  s.device_id = device->id;
  s.post.post = *r.post;
  s.post.post->id = id;
  s.post.send_at_ms = r.send_at_ms;
  s.post.created_at_ms = ex.clock.now_ms();
  // A rising number that breaks ties between equal send times, here and in the listing.
  s.order = ++ex.state.last_id;
  ex.state.schedules.emplace(id, std::move(s));
  ex.reply(proto::ScheduleResult{.id = id});
  ex.push_to_user(device->user_id, proto::ScheduledChanged{}, device->id);
}

void handle(Exchange& ex, const proto::ListScheduledRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // These pointers into the map stay valid because nothing is added or erased before the posts are
  // copied out.
  std::vector<const ScheduleRecord*> mine;
  for (const auto& [id, s] : ex.state.schedules) {
    if (s.user_id == device->user_id) mine.push_back(&s);
  }
  std::sort(mine.begin(), mine.end(), [](const ScheduleRecord* a, const ScheduleRecord* b) {
    return std::pair(a->post.send_at_ms, a->order) < std::pair(b->post.send_at_ms, b->order);
  });
  proto::ScheduledPostList list;
  for (const ScheduleRecord* s : mine) list.scheduled.push_back(s->post);
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::CancelScheduledRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  auto it = ex.state.schedules.find(r.id);
  // Another user's schedule gets the same answer as an unknown id.
  if (it == ex.state.schedules.end() || it->second.user_id != device->user_id) {
    ex.reply(proto::ScheduleResult{.id = r.id, .error = "not_found"});
    return;
  }
  ex.state.schedules.erase(it);
  ex.reply(proto::ScheduleResult{.id = r.id});
  ex.push_to_user(device->user_id, proto::ScheduledChanged{}, device->id);
}

// Due records leave the map before any is published, then go out by send time and order: with now
// at 1000, (1000, order 4), (900, order 7) and (900, order 5) fire as 5, 7, 4.
void fire_due_schedules(Router::State& state, std::int64_t now_ms) {
  std::vector<ScheduleRecord> due;
  for (auto it = state.schedules.begin(); it != state.schedules.end();) {
    if (it->second.post.send_at_ms <= now_ms) {
      due.push_back(std::move(it->second));
      it = state.schedules.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const ScheduleRecord& a, const ScheduleRecord& b) {
    return std::pair(a.post.send_at_ms, a.order) < std::pair(b.post.send_at_ms, b.order);
  });
  for (ScheduleRecord& s : due) {
    // The conversation id is copied before the post is moved from below.
    proto::ScheduledFired fired{.id = s.id, .conv = s.post.post->conv};
    // The user may have left since scheduling; the post is then dropped and their devices get the
    // error.
    if (is_member(state, fired.conv, s.user_id)) {
      proto::OpenPost post = std::move(*s.post.post);
      // The sender comes from the record, replacing whatever the request's post carried.
      post.sender_user = s.user_id;
      post.sender_device = s.device_id;
      publish_post(state, state.conversations.at(fired.conv), std::move(post), now_ms, {});
    } else {
      fired.error = "not_a_member";
    }
    auto user = state.users.find(s.user_id);
    if (user == state.users.end()) continue;
    for (const std::string& d : user->second.devices) push_frame(state, d, fired);
  }
}

}  // namespace velnor::test_server
