#include "core/events/event_poll.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/api/backlog.h"
#include "core/api/local_state.h"
#include "core/events/core_services.h"
#include "core/events/server_push.h"

namespace velnor {

namespace {

/// Takes the oldest entry of `queue` as the answer, and says how many of its entries went unpolled.
template <class T, class Entry, std::size_t Capacity, class Keep>
bool take_into(const CoreState& state, EventQueue<Entry, Capacity, Keep>& queue, std::optional<CoreEvent>& out) {
  auto entry = queue.pop();
  if (!entry) return false;
  if constexpr (std::is_same_v<T, Entry>) {
    out = CoreEvent{std::move(*entry)};
  } else {
    out = CoreEvent{T{std::move(*entry)}};
  }
  if (const std::uint64_t dropped = queue.take_dropped()) {
    core_diagnostic(state, std::to_string(dropped) + " " + std::string(core_event_kind_text(out->kind())) +
                               " events were dropped unpolled; each event queue keeps its newest " +
                               std::to_string(Capacity));
  }
  return true;
}

template <class T>
bool take_flag_into(std::atomic<bool>& flag, std::optional<CoreEvent>& out) {
  if (!take_flag(flag)) return false;
  out = CoreEvent{T{}};
  return true;
}

boost::asio::awaitable<void> answer_history_requests(CoreState& state, CoreServices& services) {
  bool answered = false;
  while (auto request = pop_front_locked(state.history_requests)) {
    answered = true;
    (void)co_await services.send_history_bundles(state, std::move(request->request.conv),
                                                 std::move(request->from_device), 0, 0);
  }
  if (answered) {
    (void)co_await services.sync_settings(state);
    (void)co_await services.sync_trust(state);
  }
}

bool id_less(const std::string& a, const std::string& b) { return a < b; }

boost::asio::awaitable<void> reconcile_self_group(CoreState& state, CoreServices& services) {
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return;
  MyDevices listed;
  if (auto devices = co_await services.list_my_devices(state)) listed = std::move(*devices);

  // The members of the own-devices group, which is named by `self_group_id`.
  std::vector<std::string> members;
  if (const std::optional<std::string> group = state.self_group_id.get()) {
    const MlsBytes group_id(group->begin(), group->end());
    auto identities = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<std::vector<std::string>> {
      if (!engine) return unexpected(CoreError::other("no engine"));
      return engine->member_identities(group_id);
    });
    if (identities) members = std::move(*identities);
  }

  // One online approved member runs the reconcile: the one with the smallest id.
  std::optional<std::string> leader;
  if (members.size() > 1 && !listed.devices.empty()) {
    for (const auto& d : listed.devices) {
      if (!d.approved || !d.online) continue;
      if (std::find(members.begin(), members.end(), d.device_id) == members.end()) continue;
      if (!leader || id_less(d.device_id, *leader)) leader = d.device_id;
    }
  }
  if (leader && *leader != *own_id) co_return;
  (void)co_await services.reconcile_self_group(state, std::move(listed.devices), listed.self_groups_known);
}

boost::asio::awaitable<void> housekeeping(CoreState& state) {
  CoreServices& services = core_services(state);
  co_await answer_history_requests(state, services);
  co_await run_message_backup(state, static_cast<std::int64_t>(core_now_ms(state)));
  if (take_flag(state.backup_restore_pending)) (void)co_await services.restore_message_backup(state);
  if (take_flag(state.own_sync_pending)) {
    (void)co_await services.sync_settings(state);
    (void)co_await services.sync_trust(state);
  }
  if (take_flag(state.self_group_check_pending)) co_await reconcile_self_group(state, services);
}

}  // namespace

boost::asio::awaitable<void> run_message_backup(CoreState& state, std::int64_t now) {
  if (!core_is_message_backup_enabled(state) || !core_is_approved(state)) co_return;
  std::vector<std::string> batch = state.backup_state.with([&](const BackupState& b) {
    std::vector<std::string> ids;
    const bool quiet = now - static_cast<std::int64_t>(b.last_change_ms) >= kBackupQuietMs;
    const bool overdue = now - static_cast<std::int64_t>(b.last_run_ms) >= kBackupMaxIntervalMs;
    if (b.pending_backup.empty() || !(quiet || overdue)) return ids;
    // The set is ordered by bytes already.
    for (const auto& id : b.pending_backup) {
      if (ids.size() == kBackupBatch) break;
      ids.push_back(id);
    }
    return ids;
  });
  if (batch.empty()) co_return;

  CoreServices& services = core_services(state);
  auto key = co_await services.message_backup_key(state);
  if (!key) {
    // The conversations stay pending, so a later run backs them up.
    state.backup_state.with([&](BackupState& b) { b.last_error = core_error_text(std::move(key.error())); });
    co_return;
  }
  for (auto& id : batch) {
    state.backup_state.with([&](BackupState& b) { b.pending_backup.erase(id); });
    auto put = co_await services.message_backup_put(state, *key, id);
    if (put) {
      state.backup_state.with([&](BackupState& b) { b.last_error.clear(); });
      continue;
    }
    state.backup_state.with([&](BackupState& b) {
      b.pending_backup.insert(id);
      b.last_error = core_error_text(std::move(put.error()));
      b.last_change_ms = static_cast<std::uint64_t>(now);
    });
    break;
  }
  state.backup_state.with([&](BackupState& b) { b.last_run_ms = static_cast<std::uint64_t>(now); });
  std::fill(key->begin(), key->end(), std::uint8_t{0});
}

std::optional<CoreEvent> take_next_event(CoreState& state) {
  std::optional<CoreEvent> out;
  take_flag_into<CoreEvent::Approved>(state.approved_event_pending, out) ||
      take_into<CoreEvent::ApprovalResolved>(state, state.approval_resolved_queue, out) ||
      take_into<CoreEvent::Membership>(state, state.membership_queue, out) ||
      take_into<CoreEvent::Decorations>(state, state.decorations_queue, out) ||
      take_into<CoreEvent::Typing>(state, state.typing_queue, out) ||
      take_into<CoreEvent::PluginSignal>(state, state.plugin_signal_queue, out) ||
      take_into<CoreEvent::ReadCursor>(state, state.read_cursor_queue, out) ||
      take_into<CoreEvent::ConversationArchived>(state, state.archived_queue, out) ||
      take_into<CoreEvent::OrgSettings>(state, state.org_settings_queue, out) ||
      take_into<CoreEvent::WorkspaceMembership>(state, state.workspace_membership_queue, out) ||
      take_into<CoreEvent::ReadReceipt>(state, state.read_receipt_queue, out) ||
      take_into<CoreEvent::Delivered>(state, state.delivered_queue, out) ||
      take_into<CoreEvent::Sent>(state, state.sent_queue, out) ||
      take_into<CoreEvent::Deleted>(state, state.deleted_queue, out) ||
      take_into<CoreEvent::Trust>(state, state.trust_change_queue, out) ||
      take_into<CoreEvent::NotDelivered>(state, state.not_delivered_queue, out) ||
      take_flag_into<CoreEvent::TrustDoc>(state.trustdoc_event_pending, out) ||
      take_flag_into<CoreEvent::Settings>(state.settings_event_pending, out) ||
      take_flag_into<CoreEvent::History>(state.history_event_pending, out) ||
      take_flag_into<CoreEvent::Scheduled>(state.scheduled_event_pending, out);
  return out;
}

namespace api {

boost::asio::awaitable<CoreResult<std::optional<CoreEvent>>> poll_events(CoreState& state) {
  CoreServices& services = core_services(state);
  auto before = co_await services.pending_approvals(state);
  if (!before) co_return unexpected(std::move(before.error()));

  // A message of a batch applied earlier is answered before any further frame is applied, so that what
  // waits never grows past one batch.
  std::optional<CoreEvent::Message> message = pop_front_locked(state.held_messages);
  if (!message) {
    std::optional<InboundFrame> frame = pop_front_locked(state.inbound_stash);
    if (!frame) frame = co_await state.transport->try_recv();
    if (frame) {
      auto applied = co_await apply_server_events(state, std::move(*frame));
      if (!applied) co_return unexpected(std::move(applied.error()));
      message = std::move(*applied);
    } else {
      // The stream is read to its end: what the server had for this device has come.
      co_await decide_after_backlog(state);
    }
  }

  co_await housekeeping(state);

  if (message) co_return std::optional<CoreEvent>(CoreEvent{std::move(*message)});
  // A new request is told in the call that applied it, ahead of the queued events: it is kept nowhere
  // else, and the queued events stay for the next calls. It is the newest pending one, of an id not
  // pending before (the list may not have grown: at its bound the oldest gave way).
  auto after = co_await services.pending_approvals(state);
  if (!after) co_return unexpected(std::move(after.error()));
  if (!after->empty() && std::none_of(before->begin(), before->end(), [&](const ApprovalRequestRecord& r) {
        return r.request_id == after->back().request_id;
      })) {
    ApprovalRequestRecord& last = after->back();
    co_return std::optional<CoreEvent>(CoreEvent{CoreEvent::Approval{std::move(last.request_id), std::move(last.device_id),
                                                                     std::move(last.device_name), std::move(last.near),
                                                                     std::move(last.fingerprint)}});
  }
  std::optional<CoreEvent> next = take_next_event(state);
  // A "notDelivered" event has now been told: the profile no longer keeps it for the next start.
  if (const auto* told = next ? next->get_if<CoreEvent::NotDelivered>() : nullptr) {
    auto forgot = co_await state.store->delete_not_delivered(told->conversation, told->message_id);
    if (!forgot)
      core_diagnostic(state, "a message told as not delivered stays in the profile (" + core_error_text(forgot.error()) +
                                 "): the next start tells it again");
  }
  co_return next;
}

boost::asio::awaitable<CoreResult<std::vector<CoreEvent>>> poll_event_batch(CoreState& state) {
  auto first = co_await poll_events(state);
  if (!first) co_return unexpected(std::move(first.error()));
  std::vector<CoreEvent> events;
  if (!*first) co_return events;
  events.push_back(std::move(**first));
  // A poll answers a held message before anything else, so the held ones are what the next polls answer.
  state.held_messages.with([&](std::deque<CoreEvent::Message>& held) {
    events.reserve(1 + held.size());
    for (CoreEvent::Message& m : held) events.push_back(CoreEvent{std::move(m)});
    held.clear();
  });
  co_return events;
}

}  // namespace api

}  // namespace velnor
