#include "core/events/server_push.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/crash_point.h"
#include "core/api/commit_exchange.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/forget_conversation.h"
#include "core/api/group_changes.h"
#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "core/api/open_fold_reads.h"
#include "core/api/open_posts.h"
#include "core/api/request.h"
#include "core/conv_meta.h"
#include "core/events/core_services.h"
#include "core/events/device_pushes.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"
#include "core/open_post_message.h"
#include "core/plugin_scope.h"
#include "core/trust_change.h"
#include "proto/client_frame.h"

namespace velnor {

namespace {

using Outcome = std::optional<CoreEvent::Message>;

/// What one payload row did.
struct Applied {
  bool record_position = true;  // false: the row asks that the frame's position stay unrecorded
  Outcome event;
};

std::string_view bool_text(bool b) { return b ? "true" : "false"; }

// Moderation and conversation pushes reach the interface as membership entries with a system text.
void membership(CoreState& state, std::string conv, std::string user, std::string actor, std::string action) {
  state.membership_queue.push(
      MembershipEntry{std::move(conv), std::move(user), std::move(actor), std::move(action), 0});
}

template <class F>
void with_cached_meta(CoreState& state, const std::string& conv, F&& f) {
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) {
    auto it = cache.find(conv);
    if (it != cache.end()) f(it->second);
  });
}

std::optional<AwaitedDelivery> awaited(CoreState& state, const std::string& client_tag) {
  return state.awaiting_delivery.with([&](const TextMap<AwaitedDelivery>& map) -> std::optional<AwaitedDelivery> {
    auto it = map.find(client_tag);
    if (it == map.end()) return std::nullopt;
    return it->second;
  });
}

boost::asio::awaitable<CoreResult<Outcome>> apply_open_post(CoreState& state, proto::OpenPost post) {
  // A post naming an end-to-end encrypted conversation is the server's own text: dropped.
  if (!api::open_channel::takes_open_post(state, post.conv)) co_return Outcome{};
  std::string conv = post.conv;
  WireMessage record = open_post_to_wire_message(std::move(post));
  if (auto added = co_await state.store->add_conversation(conv); !added) co_return unexpected(std::move(added.error()));
  if (auto stored = co_await state.store->insert_message(conv, record); !stored) {
    co_return unexpected(std::move(stored.error()));
  }
  state.message_counters.messages_processed.fetch_add(1);
  if (!is_listed_message(record)) {
    state.message_counters.unsupported.fetch_add(1);
    co_return Outcome{};
  }
  // Kept as it came, but someone else's edit of a post changes nothing: no event tells of it.
  auto applies = co_await api::messaging::changes_its_target(state, conv, record);
  if (!applies) co_return unexpected(std::move(applies).error());
  if (!*applies) co_return Outcome{};
  const bool mentions_self = notify_decision(state, conv, record.body);
  record.decorations = apply_message_decorations(state, conv, record);
  co_return Outcome{CoreEvent::Message{std::move(conv), std::move(record), false, mentions_self}};
}

boost::asio::awaitable<void> apply_conversation_deleted(CoreState& state, proto::ConversationDeleted push) {
  // A delete the server refused must not wipe the local history.
  if (!push.error.empty()) co_return;
  auto forgotten = co_await state.store->forget_conversation(push.conversation_id);
  (void)forgotten;  // the rest is forgotten even when the store fails
  co_await api::conversations::drop_local_conversation_state(state, push.conversation_id);
  state.deleted_queue.push(std::move(push.conversation_id));
}

OrgSettingsEntry org_settings_entry(std::optional<proto::OrgSettings> pushed) {
  if (!pushed) return {};
  proto::OrgSettings& s = *pushed;
  return OrgSettingsEntry{std::move(s.read_only_reason),
                          s.blob_retention_days,
                          s.giphy_enabled,
                          s.reporting_enabled,
                          s.giphy_keyed,
                          s.link_previews_enabled,
                          s.private_presence_enabled,
                          s.read_receipts_enabled,
                          s.typing_indicators_enabled,
                          s.read_only_enabled,
                          s.message_backup_enabled};
}

// The effect of one payload kind; none for the kinds that are only replies to requests.
boost::asio::awaitable<std::optional<CoreResult<Applied>>> apply_payload(CoreState& state, proto::Payload& p) {
  using R = std::optional<CoreResult<Applied>>;
  const auto done = [] { return R(Applied{}); };

  if (auto* m = p.get_if<proto::ApprovalRequest>()) {
    apply_approval_request(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::MlsMessage>()) {
    auto processed = co_await core_services(state).process_inbound_message(state, *m);
    if (!processed) co_return R(unexpected(std::move(processed.error())));
    co_return R(Applied{true, std::move(*processed)});
  }
  if (auto* m = p.get_if<proto::RekeyProgress>()) {
    apply_rekey_progress(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::OpenPost>()) {
    auto outcome = co_await apply_open_post(state, std::move(*m));
    if (!outcome) co_return R(unexpected(std::move(outcome.error())));
    co_return R(Applied{true, std::move(*outcome)});
  }
  if (p.get_if<proto::OpenMembershipChange>()) co_return done();
  if (p.get_if<proto::CommitAccepted>() || p.get_if<proto::CommitRejected>()) {
    // A verdict whose wait had ended: the commit it answers is settled now.
    co_await api::device::apply_late_verdict(state, p);
    co_return done();
  }
  if (auto* m = p.get_if<proto::DeviceApproved>()) {
    co_await apply_device_approved(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::TypingNotice>()) {
    state.typing_queue.push(TypingEntry{std::move(m->conv), std::move(m->user), m->at_ms});
    co_return done();
  }
  // A change the server applied to a channel's record (no error) is applied to the cached one too; the entry
  // goes whatever the error says.
  if (auto* m = p.get_if<proto::ChannelRoleSet>()) {
    if (m->error.empty())
      with_cached_meta(state, m->conv, [&](ConvMeta& meta) { assign_channel_role(meta, m->user_id, m->role); });
    membership(state, std::move(m->conv), std::move(m->user_id), {}, "role_set:" + m->role);
    co_return done();
  }
  if (auto* m = p.get_if<proto::OpenPostRejected>()) {
    membership(state, std::move(m->conv), {}, {}, "post_rejected:" + m->reason);
    co_return done();
  }
  if (auto* m = p.get_if<proto::MemberMuted>()) {
    std::string text = m->until_ms != 0 ? "muted:" + std::to_string(m->until_ms) : std::string("muted:removed");
    membership(state, std::move(m->conv), std::move(m->user_id), {}, std::move(text));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ChannelModeSet>()) {
    if (m->error.empty()) {
      with_cached_meta(state, m->conv, [&](ConvMeta& meta) {
        meta.mods_only = m->mods_only;
        meta.thread_only = m->thread_only;
        meta.meeting_gated = m->meeting_gated;
      });
    }
    std::string text = "mode_set:mods_only=";
    text.append(bool_text(m->mods_only)).append(",thread_only=").append(bool_text(m->thread_only));
    text.append(",meeting_gated=").append(bool_text(m->meeting_gated));
    membership(state, std::move(m->conv), {}, {}, std::move(text));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ChannelSlowModeSet>()) {
    if (m->error.empty())
      with_cached_meta(state, m->conv, [&](ConvMeta& meta) { meta.slow_mode_secs = m->slow_mode_secs; });
    membership(state, std::move(m->conv), {}, {}, "slow_mode:" + std::to_string(m->slow_mode_secs));
    co_return done();
  }
  if (auto* m = p.get_if<proto::MessagePinned>()) {
    membership(state, std::move(m->conv), std::move(m->message_id), {}, m->pinned ? "pinned" : "unpinned");
    co_return done();
  }
  if (auto* m = p.get_if<proto::ConversationDeleted>()) {
    co_await apply_conversation_deleted(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ConversationAttestations>()) {
    proto::ConversationAttestations push = *m;
    co_await apply_conversation_attestations(state, std::move(*m));
    // A "self:" group waiting for its members' attestations is adopted, or listed, now.
    auto adopted = co_await api::messaging::adopt_self_group_on_attestations(state, push);
    if (!adopted) co_return R(unexpected(std::move(adopted.error())));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ApprovalResolved>()) {
    apply_approval_resolved(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ReadCursor>()) {
    state.read_cursor_queue.push(ReadCursorEntry{std::move(m->conversation), m->last_read_ms});
    co_return done();
  }
  if (auto* m = p.get_if<proto::MessageSent>()) {
    // The waiting record goes in the frame's batch, with its stream position.
    auto confirmed = co_await api::messaging::confirm_sent(state, m->client_tag);
    if (!confirmed) co_return R(unexpected(std::move(confirmed.error())));
    if (auto sent = awaited(state, m->client_tag)) {
      state.sent_queue.push(SentEntry{std::move(sent->conversation), std::move(sent->message_id), m->at_ms});
    }
    co_await api::device::confirm_welcome(state, m->client_tag);
    co_return done();
  }
  if (auto* m = p.get_if<proto::DeliveryReceipt>()) {
    if (auto sent = awaited(state, m->client_tag)) {
      state.delivered_queue.push(DeliveredEntry{std::move(sent->conversation), std::move(sent->message_id),
                                                std::move(m->user), m->at_ms});
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::ReadReceipt>()) {
    state.read_receipt_queue.push(
        ReadReceiptEntry{std::move(m->conversation), std::move(m->user), m->last_read_ms});
    co_return done();
  }
  if (auto* m = p.get_if<proto::ScheduledFired>()) {
    state.scheduled_event_pending.store(true);
    if (!m->error.empty()) membership(state, std::move(m->conv), std::move(m->id), {}, "scheduled_dropped:" + m->error);
    co_return done();
  }
  if (p.get_if<proto::ScheduledChanged>()) {
    state.scheduled_event_pending.store(true);
    co_return done();
  }
  if (auto* m = p.get_if<proto::MessageDecorationsSet>()) {
    if (m->error.empty()) co_await apply_message_decorations_set(state, std::move(*m));
    co_return done();
  }
  if (auto* m = p.get_if<proto::PluginSignalNotice>()) {
    state.plugin_signal_queue.push(PluginSignalEntry{std::move(m->conv), std::move(m->plugin_id),
                                                     std::move(m->from_user), std::move(m->payload),
                                                     m->at_ms});
    co_return done();
  }
  // Another member set a channel's policy of one plugin: the cached record follows, and the interface is
  // told, so that it offers what the channel now allows.
  if (auto* m = p.get_if<proto::ChannelPluginPolicySet>()) {
    if (m->error.empty() && m->policy) {
      std::string action = "plugin_policy:" + m->policy->plugin_id;
      set_plugin_policy_cached(state, m->conv, plugin_policy_of(std::move(*m->policy)));
      membership(state, std::move(m->conv), {}, {}, std::move(action));
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::ArchivedConversation>()) {
    state.archived_queue.push(ArchivedEntry{std::move(m->conversation), m->archived});
    co_return done();
  }
  // The server moved a channel's posts: what the core's fold of it knew no longer stands, and the interface
  // is told to read the channel again.
  if (auto* m = p.get_if<proto::MessagesRerouted>()) {
    if (m->error.empty()) {
      api::open_channel::forget_fold(state, m->conv);
      api::open_channel::forget_fold(state, m->to_conv);
      membership(state, std::move(m->conv), {}, {}, "messages_rerouted");
      membership(state, std::move(m->to_conv), {}, {}, "messages_rerouted");
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::ChannelsMerged>()) {
    if (m->error.empty()) {
      api::open_channel::forget_fold(state, m->conv);
      api::open_channel::forget_fold(state, m->to_conv);
      membership(state, std::move(m->conv), {}, {}, "channels_merged");
      membership(state, std::move(m->to_conv), {}, {}, "channels_merged");
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::ThreadConsolidated>()) {
    if (m->error.empty()) {
      api::open_channel::forget_fold(state, m->conv);
      membership(state, std::move(m->conv), std::move(m->root_id), {}, "thread_consolidated");
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::FocusThreadReleased>()) {
    if (m->error.empty()) {
      api::open_channel::forget_fold(state, m->conv);
      membership(state, std::move(m->conv), std::move(m->root_id), {}, "thread_released");
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::FocusModeChanged>()) {
    with_cached_meta(state, m->conv, [&](ConvMeta& meta) { meta.focus_mode = m->focus_mode; });
    membership(state, std::move(m->conv), {}, std::move(m->actor),
               "focus_mode:" + std::string(bool_text(m->focus_mode)));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ChannelOwnershipTransferred>()) {
    if (m->error.empty()) {
      with_cached_meta(state, m->conv, [&](ConvMeta& meta) {
        transfer_channel_owner(meta, m->user_id, m->previous_owner, m->retained_role);
      });
    }
    membership(state, std::move(m->conv), std::move(m->user_id), std::move(m->previous_owner), "owner_transferred");
    co_return done();
  }
  if (auto* m = p.get_if<proto::OrgSettingsUpdate>()) {
    state.org_settings_queue.push(org_settings_entry(std::move(m->settings)));
    co_return done();
  }
  if (auto* m = p.get_if<proto::ChannelRenamed>()) {
    if (m->error.empty()) {
      with_cached_meta(state, m->conv, [&](ConvMeta& meta) { meta.name = m->name; });
      membership(state, std::move(m->conv), {}, {}, "renamed");
    }
    co_return done();
  }
  if (auto* m = p.get_if<proto::UnsecuredDmConsent>()) {
    // Without an error this is the reply to the consent request, which that request consumes.
    if (m->error.empty()) co_return R(Applied{false, {}});
    membership(state, std::move(m->conversation_id), std::move(m->invitee), {}, "unsecured_refused:" + m->error);
    co_return done();
  }
  if (auto* m = p.get_if<proto::UnsecuredDmConsentChanged>()) {
    update_conv_cache_entry(state, m->conversation_id, m->consent, m->invitee);
    membership(state, std::move(m->conversation_id), std::move(m->invitee), {}, "unsecured_consent:" + m->consent);
    co_return done();
  }
  if (auto* m = p.get_if<proto::WorkspaceMembershipChanged>()) {
    state.workspace_membership_queue.push(
        WorkspaceMembershipEntry{std::move(m->workspace_id), std::move(m->role), m->is_member});
    co_return done();
  }
  if (auto* m = p.get_if<proto::HuddleInviteNotice>()) {
    state.plugin_signal_queue.push(PluginSignalEntry{std::move(m->conv), std::string(kHuddlePluginId),
                                                     std::move(m->from_user), std::string(kHuddleRingPayload),
                                                     m->at_ms});
    co_return done();
  }
  co_return R{};
}

bool is_acknowledged(const std::string& stream) { return !stream.empty() && stream != kControlStream; }

/// Frames whose work is the store's and the engine's alone (no wait on the link in the common case): an
/// encrypted message of the application's, a post of an open channel, the server's confirmation of a sent
/// message (its waiting record goes). Their changes and their stream
/// position are written in one batch.
bool applies_locally(const proto::Payload& p) {
  if (p.get_if<proto::OpenPost>() || p.get_if<proto::MessageSent>()) return true;
  const auto* m = p.get_if<proto::MlsMessage>();
  return m && m->content_type == static_cast<std::int32_t>(api::device::kContentApplication);
}

/// What applying one frame left to do once its changes are durable: its message event, and the position
/// to acknowledge.
struct FrameApplied {
  Outcome event;
  std::optional<proto::StreamCursor> ack;
};

/// The positions a write batch has read or written so far, by stream: only its own frames write them, so
/// a frame after the first of its stream needs no read of the store.
class BatchPositions {
 public:
  std::optional<std::int64_t> find(const std::string& stream) const {
    for (const auto& [s, seq] : known_)
      if (s == stream) return seq;
    return std::nullopt;
  }
  void record(const std::string& stream, std::int64_t seq) {
    for (auto& [s, known] : known_)
      if (s == stream) {
        known = seq;
        return;
      }
    known_.emplace_back(stream, seq);
  }

 private:
  std::vector<std::pair<std::string, std::int64_t>> known_;  // a batch holds a stream or two
};

/// The work of `frame` and the write of its position, neither committed nor acknowledged. A frame the
/// position applied already shows, or of a kind that is only a reply, gives nothing to do. `positions`,
/// when given, holds what the write batch knows of the stored positions, and learns the frame's.
boost::asio::awaitable<CoreResult<FrameApplied>> apply_frame(CoreState& state, InboundFrame& frame,
                                                             BatchPositions* positions = nullptr) {
  if (!frame.payload) co_return FrameApplied{};
  if (is_acknowledged(frame.stream_id) && frame.seq > 0) {
    // A frame at or below the position already applied is one the server sent twice: it is applied once.
    // (A stream's positions count from 1; none stored counts as 0.)
    std::optional<std::int64_t> applied_up_to = positions ? positions->find(frame.stream_id) : std::nullopt;
    if (!applied_up_to) {
      auto stored = co_await state.store->get_stream_cursor(frame.stream_id);
      // A failed read counts as nothing applied, and is not remembered.
      if (stored) {
        applied_up_to = stored->value_or(0);
        if (positions) positions->record(frame.stream_id, *applied_up_to);
      }
    }
    if (applied_up_to && *applied_up_to > 0 && static_cast<std::uint64_t>(*applied_up_to) >= frame.seq)
      co_return FrameApplied{};
  }
  auto applied = co_await apply_payload(state, *frame.payload);
  if (!applied) co_return FrameApplied{};
  if (!*applied) co_return unexpected(std::move(applied->error()));
  Applied& row = **applied;
  crash_point(CrashPoint::kInboundApplied);
  FrameApplied out{std::move(row.event), std::nullopt};
  if (row.record_position && is_acknowledged(frame.stream_id)) {
    const auto seq = static_cast<std::int64_t>(frame.seq);
    auto stored = co_await state.store->set_stream_cursor(frame.stream_id, seq);
    if (!stored) co_return unexpected(std::move(stored.error()));
    if (positions) positions->record(frame.stream_id, seq);
    out.ack = proto::StreamCursor{frame.stream_id, frame.seq};
  }
  co_return out;
}

/// Sends the acknowledgement of each position.
boost::asio::awaitable<CoreResult<void>> acknowledge(CoreState& state, std::vector<proto::StreamCursor> acks) {
  for (proto::StreamCursor& position : acks) {
    proto::ClientFrame ack;
    ack.request.emplace(std::move(position));
    if (auto sent = co_await state.transport->send(std::move(ack)); !sent) co_return sent;
  }
  co_return CoreResult<void>{};
}

/// Whether `frame` may share a write batch with the frames around it: its work is local and its stream
/// acknowledged, so that a batch that cannot be committed can give every frame back to be applied again.
bool joins_batch(const InboundFrame& frame) {
  return frame.payload && applies_locally(*frame.payload) && is_acknowledged(frame.stream_id) && frame.seq > 0;
}

/// How many turns in a row a batch that is not full gives the link's reader before it closes without the
/// frame the reader might queue next: a frame takes the reader a turn or two.
constexpr int kReaderTurns = 4;

/// What a frame weighs against kInboundBatchBytes: the bytes it carries.
std::size_t batch_weight(const InboundFrame& frame) {
  constexpr std::size_t kFrameOverhead = 64;  // the stream id, the envelope's fields
  if (const auto* m = frame.payload->get_if<proto::MlsMessage>()) return kFrameOverhead + m->payload.size();
  if (const auto* p = frame.payload->get_if<proto::OpenPost>()) return kFrameOverhead + p->text.size();
  return kFrameOverhead;
}

/// Whether `next` joins a batch that holds `frames` frames weighing `bytes`: a batch's first frame needs
/// only to be one that batches; the frames after it keep within the batch's bounds and are none that
/// decides a commit in flight (whose commit is settled before that frame is read, so it starts a batch).
bool joins_gathered(CoreState& state, std::size_t frames, std::size_t bytes, const InboundFrame& next) {
  if (!joins_batch(next) || frames >= api::kInboundBatchFrames) return false;
  return frames == 0 || (bytes + batch_weight(next) <= api::kInboundBatchBytes &&
                         !api::device::decides_commit_in_flight(state, next));
}

/// The next frame that has already arrived, without waiting: the stash first, then the link.
boost::asio::awaitable<std::optional<InboundFrame>> next_arrived_frame(CoreState& state) {
  std::optional<InboundFrame> frame = pop_front_locked(state.inbound_stash);
  if (!frame) frame = co_await state.transport->try_recv();
  co_return frame;
}

/// `first` and the frames that arrived after it and may share its batch, within the batch's bounds; the
/// first frame that may not goes back to the stash, ahead of everything else. The link's reader runs on
/// the core's thread, between the core's own steps: a frame that has reached the link is queued only once
/// the reader gets a turn. So while the batch is not full and the queue is empty, the reader is given
/// turns, up to kReaderTurns in a row that bring no frame; a frame alone waits those turns and no more.
boost::asio::awaitable<std::vector<InboundFrame>> gather_batch(CoreState& state, InboundFrame first) {
  std::vector<InboundFrame> frames;
  std::size_t bytes = batch_weight(first);
  frames.push_back(std::move(first));
  int turns_without_frame = 0;
  while (frames.size() < api::kInboundBatchFrames) {
    std::optional<InboundFrame> next = co_await next_arrived_frame(state);
    if (!next && turns_without_frame < kReaderTurns) {
      ++turns_without_frame;
      co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
      continue;
    }
    if (!next) break;
    turns_without_frame = 0;
    if (!joins_gathered(state, frames.size(), bytes, *next)) {
      put_back_frames(state, {std::move(*next)});
      break;
    }
    bytes += batch_weight(*next);
    frames.push_back(std::move(*next));
  }
  co_return frames;
}

/// Gives `frames[from, to)` back to the stash, ahead of what it holds, in their order.
void give_back(CoreState& state, std::vector<InboundFrame>& frames, std::size_t from, std::size_t to) {
  if (from >= to) return;
  put_back_frames(state, std::vector<InboundFrame>(std::make_move_iterator(frames.begin() + from),
                                                   std::make_move_iterator(frames.begin() + to)));
}

/// The acknowledgements of `positions`: each stream's last, in the order the streams came.
std::vector<proto::StreamCursor> last_positions(std::vector<proto::StreamCursor> positions) {
  std::vector<proto::StreamCursor> out;
  for (proto::StreamCursor& p : positions) {
    auto same = std::find_if(out.begin(), out.end(), [&](const proto::StreamCursor& o) { return o.stream_id == p.stream_id; });
    if (same == out.end()) {
      out.push_back(std::move(p));
    } else {
      same->seq = std::max(same->seq, p.seq);
    }
  }
  return out;
}

/// Hands the engine the batch's application messages in their order, so that their signatures are
/// checked ahead, on the engine's own thread, while the frames before them are applied.
void check_signatures_ahead(CoreState& state, const std::vector<InboundFrame>& frames) {
  std::vector<AheadMessage> ahead;
  for (const InboundFrame& frame : frames) {
    const auto* m = frame.payload ? frame.payload->get_if<proto::MlsMessage>() : nullptr;
    if (m == nullptr || m->content_type != static_cast<std::int32_t>(api::device::kContentApplication)) continue;
    ahead.push_back(AheadMessage{std::span(reinterpret_cast<const std::uint8_t*>(m->group_id.data()), m->group_id.size()),
                                 std::span<const std::uint8_t>(m->payload)});
  }
  if (ahead.empty()) return;
  (void)api::with_engine(state, [&](MlsEngine& engine) -> CoreResult<void> {
    engine.check_ahead(ahead);
    return {};
  });
}

/// While a batch's commit runs: the frames that arrived behind the batch, taken from the link to the back
/// of the stash, where the next call gathers them in their order (the link's reader given turns as
/// gather_batch gives them, up to one batch's bounds), and the application messages of the batch they will
/// make handed to the engine, so that their signatures are checked while the commit and its syncs are
/// under way. Nothing is applied, acknowledged or told here. A command cancelled meanwhile ends it early,
/// without throwing: the commit's outcome must still be taken.
boost::asio::awaitable<void> gather_next_batch_ahead(CoreState& state) {
  namespace asio = boost::asio;
  const bool caller_throws = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  // The frames the next batch will hold: the first of the stash, then those that may join it.
  std::size_t frames = 0;
  std::size_t bytes = 0;
  bool ended = false;
  const auto joins = [&](const InboundFrame& frame) {
    if (!joins_gathered(state, frames, bytes, frame)) return false;
    ++frames;
    bytes += batch_weight(frame);
    return true;
  };
  state.inbound_stash.with([&](std::deque<InboundFrame>& stash) {
    for (const InboundFrame& frame : stash)
      if (!joins(frame)) {
        ended = true;
        break;
      }
  });
  int turns_without_frame = 0;
  while (!ended && frames < api::kInboundBatchFrames) {
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) break;
    std::optional<InboundFrame> next = co_await state.transport->try_recv();
    if (!next) {
      if (turns_without_frame++ >= kReaderTurns) break;
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
      continue;
    }
    turns_without_frame = 0;
    ended = !joins(*next);
    push_back_locked(state.inbound_stash, std::move(*next));
  }
  // Those frames leave the stash while their messages are handed over, and go back to its front as they
  // were: moved, never copied.
  std::vector<InboundFrame> ahead;
  state.inbound_stash.with([&](std::deque<InboundFrame>& stash) {
    const auto end = stash.begin() + static_cast<std::ptrdiff_t>(std::min(frames, stash.size()));
    ahead.assign(std::make_move_iterator(stash.begin()), std::make_move_iterator(end));
    stash.erase(stash.begin(), end);
  });
  check_signatures_ahead(state, ahead);
  put_back_frames(state, std::move(ahead));
  co_await asio::this_coro::throw_if_cancelled(caller_throws);
}

/// Applies the frames of one batch (at least two) in one write batch, each behind a mark: a frame that
/// fails is undone alone and goes back to the stash with the frames after it, to be applied first by the
/// next call (where its failure is that call's outcome, as for a frame alone); the frames before it are
/// committed and acknowledged. A commit that fails gives every frame back. A frame whose work ended the
/// batch early (it had to wait on the server) ends it there, and the frames after it go back.
boost::asio::awaitable<CoreResult<Outcome>> apply_batch(CoreState& state, std::vector<InboundFrame> frames) {
  check_signatures_ahead(state, frames);
  std::optional<StoreBatch> batch;
  batch.emplace(*state.store);
  std::vector<Outcome> events;
  std::vector<proto::StreamCursor> positions;
  std::optional<CoreError> failure;  // of a frame that could not be undone alone
  std::size_t applied = 0;           // frames whose work is in the batch
  BatchPositions stored_positions;   // read or written in this batch; a frame undone alone ends it
  while (applied < frames.size()) {
    (void)state.store->mark_batch();
    // The frame itself is kept as it came, to be given back: an MLS message is applied from it (its work
    // only reads it), a frame of another kind from a copy.
    std::optional<InboundFrame> copy;
    if (!frames[applied].payload->get_if<proto::MlsMessage>()) copy = frames[applied];
    auto done = co_await apply_frame(state, copy ? *copy : frames[applied], &stored_positions);
    if (!done) {
      const bool undone_alone = state.store->in_batch();
      if (applied == 0) {
        batch.reset();
        const bool again = done.error().kind == CoreError::Kind::Storage;
        give_back(state, frames, again ? 0 : 1, frames.size());
        co_return unexpected(std::move(done.error()));
      }
      if (undone_alone) {
        state.store->undo_to_mark();
        give_back(state, frames, applied, frames.size());
      } else {
        // Its work so far is committed with the frames before it: it is not applied again unless the store
        // refused it, as for a frame alone.
        const bool again = done.error().kind == CoreError::Kind::Storage;
        give_back(state, frames, again ? applied : applied + 1, frames.size());
        failure = std::move(done.error());
      }
      break;
    }
    ++applied;
    if (done->event) events.push_back(std::move(done->event));
    if (done->ack) positions.push_back(std::move(*done->ack));
    if (!state.store->in_batch()) {
      give_back(state, frames, applied, frames.size());
      break;
    }
  }
  // The commit and its syncs run on the store's own thread while the next batch is gathered and its
  // signatures go to the engine's checkers; nothing of this batch is acknowledged or told before the
  // commit is durable, and a commit that fails gives its frames back ahead of those gathered.
  batch->start_commit();
  co_await gather_next_batch_ahead(state);
  if (auto committed = batch->finish_commit(); !committed) {
    give_back(state, frames, 0, applied);
    co_return unexpected(std::move(committed.error()));
  }
  crash_point(CrashPoint::kInboundCommitted);

  // The first message is the outcome; the others wait for the next calls (held_messages).
  Outcome first;
  for (Outcome& event : events) {
    if (!first && !failure) {
      first = std::move(event);
    } else {
      state.held_messages.with([&](std::deque<CoreEvent::Message>& held) { held.push_back(std::move(*event)); });
    }
  }
  std::vector<proto::StreamCursor> acks = last_positions(std::move(positions));
  auto sent = co_await acknowledge(state, std::move(acks));
  if (!sent) {
    if (first) state.held_messages.with([&](std::deque<CoreEvent::Message>& held) { held.push_front(std::move(*first)); });
    co_return unexpected(std::move(sent.error()));
  }
  if (failure) co_return unexpected(std::move(*failure));
  co_return first;
}

}  // namespace

namespace api {

boost::asio::awaitable<CoreResult<std::optional<CoreEvent::Message>>> apply_server_event(CoreState& state,
                                                                                         InboundFrame frame) {
  if (!frame.payload) co_return Outcome{};
  // The frame's changes and its position go into the store together, and the position is acknowledged
  // only once they are durable: a crash before the commit leaves the frame unacknowledged, to be sent
  // again, and never half applied (a ratchet moved past a message that was not stored).
  std::optional<StoreBatch> batch;
  if (applies_locally(*frame.payload)) batch.emplace(*state.store);
  // A frame the store could not take (a full disk, a read-only profile) is tried again by the next call,
  // before any later one: the acknowledgement of a later frame would acknowledge it too, and the server
  // would never send it again.
  std::optional<InboundFrame> retry;
  if (is_acknowledged(frame.stream_id)) retry = frame;
  const auto failed = [&](CoreError e) -> CoreResult<Outcome> {
    if (e.kind == CoreError::Kind::Storage && retry) {
      batch.reset();  // rolled back before the frame is looked at again
      put_back_frames(state, {std::move(*retry)});
    }
    return unexpected(std::move(e));
  };
  auto done = co_await apply_frame(state, frame);
  if (!done) co_return failed(std::move(done.error()));
  if (batch) {
    if (auto committed = batch->commit(); !committed) co_return failed(std::move(committed.error()));
  }
  crash_point(CrashPoint::kInboundCommitted);
  if (done->ack) {
    std::vector<proto::StreamCursor> positions{std::move(*done->ack)};
    auto sent = co_await acknowledge(state, std::move(positions));
    if (!sent) co_return unexpected(std::move(sent.error()));
  }
  co_return std::move(done->event);
}

boost::asio::awaitable<CoreResult<std::optional<CoreEvent::Message>>> apply_server_events(CoreState& state,
                                                                                          InboundFrame first) {
  struct Applying {
    std::atomic<int>& count;
    explicit Applying(std::atomic<int>& c) : count(c) { count.fetch_add(1, std::memory_order_acq_rel); }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
    ~Applying() { count.fetch_sub(1, std::memory_order_acq_rel); }
  } applying(state.frames_being_applied);
  // A frame that tells whose commit the server applied settles ours before it is read (a merged add sends
  // its Welcome, which no write batch may wait on); gather_batch ends a batch before such a frame.
  co_await device::decide_commit_by_frame(state, first);
  if (!joins_batch(first)) co_return co_await apply_server_event(state, std::move(first));
  std::vector<InboundFrame> frames = co_await gather_batch(state, std::move(first));
  if (frames.size() == 1) co_return co_await apply_server_event(state, std::move(frames.front()));
  co_return co_await apply_batch(state, std::move(frames));
}

}  // namespace api

boost::asio::awaitable<void> apply_message_decorations_set(CoreState& state, proto::MessageDecorationsSet change) {
  std::optional<std::string> given;
  if (!change.decorations_json.empty()) given = std::move(change.decorations_json);
  std::optional<std::string> shown;
  // A failing store counts as a message not stored here: the event goes out without decorations.
  auto updated = co_await state.store->set_message_decorations(change.conv, change.message_id, given);
  if (updated && *updated) shown = apply_message_decorations(state, change.conv, **updated);
  state.decorations_queue.push(DecorationsEntry{std::move(change.conv), std::move(change.message_id),
                                                std::move(shown), std::move(change.actor)});
}

void update_conv_cache_entry(CoreState& state, std::string_view conv, std::string_view consent,
                             std::string_view invitee) {
  with_cached_meta(state, std::string(conv), [&](ConvMeta& meta) {
    meta.unsecured_consent = std::string(consent);
    meta.unsecured_invitee = std::string(invitee);
  });
}

}  // namespace velnor
