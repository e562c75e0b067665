#include "core/api/messaging.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/crash_point.h"
#include "core/api/backlog.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/api/self_group_content.h"
#include "core/api/trust.h"
#include "core/content/wire_content.h"
#include "core/ids.h"
#include "crypto/secret.h"
#include "proto/client_frame.h"

namespace velnor::api::messaging {

namespace {

std::string or_empty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

std::int64_t now_signed(const CoreState& state) { return static_cast<std::int64_t>(core_now_ms(state)); }

/// The fields both roads store as they were given.
WireMessage stored_message(const CoreState& state, std::string id, std::string device_id, std::string text,
                           const OutgoingContent& c, std::int64_t sent_at) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = std::move(device_id);
  m.sender_user = core_self_user_id(state);
  m.body = std::move(text);
  m.reply_to = c.reply_to;
  m.react_target = c.react_target;
  m.react_remove = c.react_remove;
  m.edit_target = c.edit_target;
  m.delete_target = c.delete_target;
  m.attachment = c.attachment;
  m.meeting = c.meeting;
  m.link_preview = c.link_preview;
  m.is_action = c.is_action;
  m.forwarded_from = c.forwarded_from;
  m.poll = c.poll;
  m.note = c.note;
  m.artifact = c.artifact;
  m.sent_at = sent_at;
  return m;
}

proto::OpenPost open_post(const std::string& conv, const std::string& id, const std::string& text,
                          const OutgoingContent& c, std::int64_t sent_at) {
  proto::OpenPost post;
  post.conv = conv;
  post.id = id;
  post.text = text;
  post.reply_to = or_empty(c.reply_to);
  post.react_target = or_empty(c.react_target);
  post.react_remove = c.react_remove;
  post.edit_target = or_empty(c.edit_target);
  post.delete_target = or_empty(c.delete_target);
  post.sent_at = sent_at;
  post.attachment_json = or_empty(c.attachment);
  post.meeting_json = or_empty(c.meeting);
  post.link_preview_json = or_empty(c.link_preview);
  post.is_action = c.is_action;
  post.forwarded_from = or_empty(c.forwarded_from);
  post.decorations_json = or_empty(c.decorations);
  post.poll_json = or_empty(c.poll);
  post.note_json = or_empty(c.note);
  post.artifact_json = or_empty(c.artifact);
  return post;
}

WireContent wire_content(std::string id, std::string text, const OutgoingContent& c,
                         std::optional<std::int64_t> expire_after_ms) {
  WireContent w;
  w.id = std::move(id);
  w.text = std::move(text);
  w.reply_to = c.reply_to;
  w.react_target = c.react_target;
  w.react_remove = c.react_remove;
  w.edit_target = c.edit_target;
  w.delete_target = c.delete_target;
  w.attachment = c.attachment;
  w.meeting = c.meeting;
  w.link_preview = c.link_preview;
  w.is_action = c.is_action;
  w.expire_after_ms = expire_after_ms;
  w.expire_timer_ms = c.expire_timer_ms;
  w.forwarded_from = c.forwarded_from;
  w.poll = c.poll;
  w.note = c.note;
  w.artifact = c.artifact;
  return w;
}

boost::asio::awaitable<CoreResult<std::string>> send_open(CoreState& state, std::string conv, std::string device_id,
                                                          std::string text, OutgoingContent content) {
  auto id = new_random_id("msg:");
  if (!id) co_return unexpected(std::move(id).error());
  const std::int64_t sent_at = now_signed(state);
  proto::ClientFrame frame;
  frame.request.emplace(proto::PostOpenRequest{open_post(conv, *id, text, content, sent_at)});
  auto sent = co_await state.transport->send(std::move(frame));
  if (!sent) co_return unexpected(std::move(sent).error());

  WireMessage m = stored_message(state, *id, std::move(device_id), std::move(text), content, sent_at);
  m.decorations = std::move(content.decorations);
  auto stored = co_await state.store->insert_message(conv, m);
  if (!stored) co_return unexpected(std::move(stored).error());
  co_return std::move(*id);
}

/// The expiry a new Secure message carries: none while a timer is being set, else the stored timer when
/// it is above 0.
boost::asio::awaitable<CoreResult<std::optional<std::int64_t>>> outgoing_expiry(CoreState& state,
                                                                               const std::string& conv,
                                                                               const OutgoingContent& content) {
  using R = CoreResult<std::optional<std::int64_t>>;
  if (content.expire_timer_ms) {
    auto set = co_await state.store->set_conversation_expiry(conv, *content.expire_timer_ms);
    if (!set) co_return R(unexpected(std::move(set).error()));
    co_return R(std::nullopt);
  }
  auto timer = co_await state.store->get_conversation_expiry(conv);
  if (!timer) co_return R(unexpected(std::move(timer).error()));
  if (*timer && **timer > 0) co_return R(**timer);
  co_return R(std::nullopt);
}

/// `content` sealed for `group`; the bytes copied for the engine are wiped once it has sealed them.
CoreResult<MlsBytes> seal_text(MlsEngine& engine, const MlsBytes& group, const std::string& content) {
  MlsBytes plaintext = mls_bytes(content);
  auto sealed = engine.encrypt(group, plaintext);
  crypto::secure_wipe(plaintext);
  return sealed;
}

/// Wipes the content (and with it the text) of the waiting messages `gone` chooses and takes them out of
/// the queue in memory.
template <class Gone>
void forget_waiting_if(CoreState& state, Gone gone) {
  state.unconfirmed_sends.with([&](std::deque<UnconfirmedSend>& q) {
    for (auto it = q.begin(); it != q.end();) {
      if (!gone(*it)) {
        ++it;
        continue;
      }
      crypto::wipe_string(it->content);
      it = q.erase(it);
    }
  });
}

void forget_waiting(CoreState& state, const std::string& tag) {
  forget_waiting_if(state, [&](const UnconfirmedSend& u) { return u.client_tag == tag; });
}

/// The waiting messages of `conv` whose id is `target` (a message its sender now deletes).
std::vector<std::string> waiting_tags_of(CoreState& state, const std::string& conv, const std::string& target) {
  std::vector<std::string> tags;
  state.unconfirmed_sends.with([&](const std::deque<UnconfirmedSend>& q) {
    for (const UnconfirmedSend& u : q)
      if (u.conversation == conv && u.message_id == target) tags.push_back(u.client_tag);
  });
  return tags;
}

/// Marks in memory the waiting messages of `tags` as replaced by the send of `by_tag` (empty: no longer).
void set_replaced(CoreState& state, const std::vector<std::string>& tags, const std::string& by_tag) {
  state.unconfirmed_sends.with([&](std::deque<UnconfirmedSend>& q) {
    for (UnconfirmedSend& u : q)
      if (std::find(tags.begin(), tags.end(), u.client_tag) != tags.end()) u.replaced_by = by_tag;
  });
}

/// Whether a new message of `conv` goes behind the waiting ones of its conversation instead of going at
/// once, and if so whether it is held with them. A message that waits to go again (its link ended before
/// the server confirmed it, or the program stopped) goes only once the stream's backlog is read, and a
/// held one only after its group's next commit: a new message sent straight away would reach everyone
/// before the older one it follows. It waits in the queue behind them and goes with them, in the order
/// they were written. So does one written while a commit of ours in its group is undecided, which decides
/// the epoch and the members it goes to (held, as the waiting ones are). Over a closed link it takes the
/// ordinary road, whose send fails.
struct Behind {
  bool behind = false;
  bool held = false;
};

Behind behind_waiting(CoreState& state, const std::string& conv) {
  if (state.transport->is_closed()) return {};
  const bool pass_due = state.resend_after_backlog.load(std::memory_order_acquire);
  Behind b = state.unconfirmed_sends.with([&](const std::deque<UnconfirmedSend>& q) {
    Behind out;
    for (const UnconfirmedSend& u : q) {
      if (u.conversation != conv || !u.replaced_by.empty()) continue;
      if (u.held) out.held = true;
      if (u.held || pass_due) out.behind = true;
    }
    return out;
  });
  if (state.commits_undecided.with([&](const std::set<std::string>& s) { return s.contains(conv); })) b = {true, true};
  return b;
}

boost::asio::awaitable<CoreResult<std::string>> send_secure(CoreState& state, std::string conv, std::string device_id,
                                                            std::string text, OutgoingContent content) {
  if (is_group_conversation(state, conv)) {
    auto gate = co_await trust_api::send_gate(state, conv);
    if (!gate) co_return unexpected(std::move(gate).error());
    if (!gate->clear) co_return unexpected(trust_api::trust_gate_error(*gate));
  }
  auto id = new_random_id("msg:");
  if (!id) co_return unexpected(std::move(id).error());
  auto expiry = co_await outgoing_expiry(state, conv, content);
  if (!expiry) co_return unexpected(std::move(expiry).error());
  const std::int64_t sent_at = now_signed(state);
  auto tag = new_random_id("tag:");
  if (!tag) co_return unexpected(std::move(tag).error());

  UnconfirmedSend waiting;
  waiting.client_tag = *tag;
  waiting.conversation = conv;
  waiting.message_id = *id;
  waiting.content = build_wire_content(wire_content(*id, text, content, *expiry));
  if (*expiry) waiting.expire_at = saturating_add(sent_at, **expiry);
  WireMessage m = stored_message(state, *id, device_id, std::move(text), content, sent_at);
  m.expire_at = waiting.expire_at;
  m.expire_timer_ms = content.expire_timer_ms;
  // A message its sender deletes while it waits is not sent again. Its record is marked replaced in the
  // deletion's own batch, and goes with the deletion's record; a deletion whose frame never leaves is taken
  // back with that mark, so the message it meant to remove still waits. A message its sender edits while it
  // waits keeps its record: it goes again as it was first sealed, before the edit, which waits behind it in
  // send order (before, the edit took it, and a message whose first sending never reached the server was
  // never delivered, only its edit).
  std::vector<std::string> replaced;
  if (content.delete_target)
    for (std::string& t : waiting_tags_of(state, conv, *content.delete_target)) replaced.push_back(std::move(t));

  // The waiting ones go once the stream's backlog is read: what has come of it is read now, and when that
  // is all of it they go at once, before this one.
  Behind behind = behind_waiting(state, conv);
  if (behind.behind && !behind.held) {
    co_await apply_arrived_frames(state);
    co_await decide_after_backlog(state);
    behind = behind_waiting(state, conv);
  }
  // A message that goes behind the waiting ones is sealed when they go; until then only the group it is
  // written for is noted, which this device must be in.
  if (behind.behind) {
    const bool member = with_engine(state, [&](MlsEngine& engine) -> CoreResult<bool> {
      auto self = engine.find_member(mls_bytes(conv), mls_bytes(device_id));
      auto members = engine.member_identities(mls_bytes(conv));
      if (!self || !self->has_value() || !members) return false;
      waiting.members = std::move(*members);
      std::sort(waiting.members.begin(), waiting.members.end());
      waiting.epoch = engine.epoch(mls_bytes(conv)).value_or(0);
      return true;
    }).value_or(false);
    if (!member) behind = Behind{};
  }

  // The ratchet's step, the sender's copy and the waiting record are one transaction, committed before
  // the frame goes out: a program stopped after it sends the message again when it starts.
  MlsBytes sealed;
  {
    StoreBatch batch(*state.store);
    if (!behind.behind) {
      auto sealing = with_engine(state, [&](MlsEngine& engine) -> CoreResult<MlsBytes> {
        auto out = seal_text(engine, mls_bytes(conv), waiting.content);
        if (!out) return out;
        // Members it cannot tell are nobody: such a message is never sealed again.
        waiting.members = engine.member_identities(mls_bytes(conv)).value_or(std::vector<std::string>{});
        std::sort(waiting.members.begin(), waiting.members.end());
        waiting.epoch = engine.epoch(mls_bytes(conv)).value_or(0);
        return out;
      });
      if (!sealing) co_return unexpected(std::move(sealing).error());
      sealed = std::move(*sealing);
    }
    auto kept = co_await state.store->put_waiting_send(waiting);
    for (std::size_t i = 0; kept && i < replaced.size(); ++i)
      kept = co_await state.store->mark_waiting_replaced(replaced[i], *tag);
    if (kept) kept = co_await state.store->insert_message(conv, m);
    if (kept) kept = batch.commit();
    if (!kept) co_return unexpected(std::move(kept).error());
  }
  crash_point(CrashPoint::kOutgoingSealed);
  set_replaced(state, replaced, *tag);
  state.awaiting_delivery.with([&](TextMap<AwaitedDelivery>& map) {
    map.insert_or_assign(*tag, AwaitedDelivery{conv, *id});
  });
  if (behind.behind) {
    waiting.held = behind.held;
    push_back_locked(state.unconfirmed_sends, std::move(waiting));
    (void)mark_for_backup(state, conv);
    co_return std::move(*id);
  }
  push_back_locked(state.unconfirmed_sends, std::move(waiting));

  PreparedSend send;
  send.group_id = conv;
  send.device_id = device_id;
  send.content_type = kApplicationContent;
  send.message = std::move(sealed);
  send.client_tag = *tag;
  auto sent = co_await send_content_frame(state, std::move(send));
  if (!sent) {
    // The frame never left: the message is taken back, as if it had never been written. A profile that
    // cannot take it back keeps it waiting, and it goes at the next reconnect: it is sent then.
    auto withdrawn = co_await state.store->withdraw_send(conv, *id, *tag);
    if (withdrawn) {
      forget_waiting(state, *tag);
      set_replaced(state, replaced, std::string());
      co_return unexpected(std::move(sent).error());
    }
    core_diagnostic(state, "a message the link refused could not be taken back (" +
                               core_error_text(withdrawn.error()) + "): it is sent at the next reconnect");
  }
  for (const std::string& t : replaced) forget_waiting(state, t);
  crash_point(CrashPoint::kOutgoingSent);
  (void)mark_for_backup(state, conv);
  co_return std::move(*id);
}

}  // namespace

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

boost::asio::awaitable<CoreResult<std::string>> send_content(CoreState& state, std::string conv, std::string text,
                                                             OutgoingContent content) {
  auto device_id = core_device_id(state);
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  if (is_open_or_unsecured_conv(conv)) {
    auto posted = co_await send_open(state, std::move(conv), std::move(*device_id), std::move(text), std::move(content));
    co_return posted;
  }
  auto sent = co_await send_secure(state, std::move(conv), std::move(*device_id), std::move(text), std::move(content));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::string>> send_text(CoreState& state, std::string conv, std::string text,
                                                          std::optional<std::string> reply_to) {
  OutgoingContent content;
  content.reply_to = std::move(reply_to);
  auto sent = co_await send_content(state, std::move(conv), std::move(text), std::move(content));
  co_return sent;
}

namespace {

enum class Resent { kSent, kHeld, kGone, kLinkEnded };

void set_held(CoreState& state, const std::string& tag, bool held) {
  state.unconfirmed_sends.with([&](std::deque<UnconfirmedSend>& q) {
    for (UnconfirmedSend& x : q)
      if (x.client_tag == tag) x.held = held;
  });
}

/// Removes `u` from the profile and from memory, its text wiped. A removal the profile refuses leaves the
/// record there, and the next start meets it again.
boost::asio::awaitable<void> drop_waiting(CoreState& state, const UnconfirmedSend& u) {
  auto deleted = co_await state.store->delete_waiting_send(u.client_tag);
  if (!deleted)
    core_diagnostic(state, "a message no longer sent again could not be removed: " + core_error_text(deleted.error()));
  forget_waiting(state, u.client_tag);
}

/// Gives `u` up: it is no longer sent, and the interface is told that it was not delivered. The profile
/// keeps the notice, in the transaction that removes the waiting record, until a poll has told it. A
/// deletion of a message that was still waiting (or an edit of one, written by an earlier version) takes
/// that message's record with it: the notice names the message, which the sender's timeline shows, rather
/// than the change, which no timeline shows. A profile that cannot tell which messages it replaced names
/// the change.
boost::asio::awaitable<void> give_up(CoreState& state, const UnconfirmedSend& u, std::string_view reason) {
  const std::string tag = u.client_tag;
  std::vector<NotDeliveredEntry> notices;
  {
    StoreBatch batch(*state.store);
    auto replaced = co_await state.store->list_replaced_waiting(tag);
    if (replaced)
      for (std::string& id : *replaced) notices.push_back(NotDeliveredEntry{u.conversation, std::move(id), std::string(reason)});
    if (notices.empty()) notices.push_back(NotDeliveredEntry{u.conversation, u.message_id, std::string(reason)});
    auto kept = co_await state.store->delete_waiting_send(tag);
    for (std::size_t i = 0; kept && i < notices.size(); ++i) kept = co_await state.store->put_not_delivered(notices[i]);
    if (kept) kept = batch.commit();
    if (!kept)
      core_diagnostic(state, "a message no longer sent again could not be marked not delivered in the profile: " +
                                 core_error_text(kept.error()));
  }
  forget_waiting(state, tag);
  for (NotDeliveredEntry& notice : notices) state.not_delivered_queue.push(std::move(notice));
}

/// Whether every device of `now` is one of `then` (both sorted).
bool same_or_fewer(const std::vector<std::string>& now, const std::vector<std::string>& then) {
  return std::includes(then.begin(), then.end(), now.begin(), now.end());
}

/// What a pass over the waiting messages learnt of each conversation's send gate: asked once a pass.
using GateAnswers = std::unordered_map<std::string, bool>;

/// Sends `u` again, sealed anew at its group's present epoch, under its client tag, when it may still go
/// to those it was written for: it has not expired, this device is still in the group, the group's members
/// are the same or fewer, and the conversation's send gate is clear. A message that may not is given up
/// (an expired one silently, the others told as not delivered). A group that will not seal it while this
/// device is still a member (a proposal waits for its commit) holds it until its next commit.
boost::asio::awaitable<Resent> send_again(CoreState& state, const std::string& device_id, const UnconfirmedSend& u,
                                          GateAnswers& gates) {
  if (u.expire_at && *u.expire_at <= now_signed(state)) {
    co_await drop_waiting(state, u);
    co_return Resent::kGone;
  }
  // A commit of ours whose fate the stream has not told yet decides the epoch and the members it would go
  // to: the message waits for it (send_held).
  if (state.commits_undecided.with([&](const std::set<std::string>& s) { return s.contains(u.conversation); })) {
    set_held(state, u.client_tag, true);
    co_return Resent::kHeld;
  }
  const MlsBytes group = mls_bytes(u.conversation);
  struct Now {
    bool member = false;
    std::vector<std::string> members;
  };
  const Now now = with_engine(state, [&](MlsEngine& engine) -> CoreResult<Now> {
    Now out;
    auto self = engine.find_member(group, mls_bytes(device_id));
    auto members = engine.member_identities(group);
    out.member = self && self->has_value() && members;
    if (!out.member) return out;
    out.members = std::move(*members);
    std::sort(out.members.begin(), out.members.end());
    return out;
  }).value_or(Now{});
  if (!now.member) {
    co_await give_up(state, u, kNotDeliveredNotAMember);
    co_return Resent::kGone;
  }
  if (!same_or_fewer(now.members, u.members)) {
    co_await give_up(state, u, kNotDeliveredMembersChanged);
    co_return Resent::kGone;
  }
  if (is_group_conversation(state, u.conversation)) {
    auto known = gates.find(u.conversation);
    if (known == gates.end()) {
      auto gate = co_await trust_api::send_gate(state, u.conversation);
      if (!gate) co_return Resent::kLinkEnded;  // asked again at the next reconnect
      known = gates.emplace(u.conversation, gate->clear).first;
    }
    if (!known->second) {
      co_await give_up(state, u, kNotDeliveredSendGate);
      co_return Resent::kGone;
    }
  }
  auto sealed = with_engine(state, [&](MlsEngine& engine) { return seal_text(engine, group, u.content); });
  if (!sealed) {
    set_held(state, u.client_tag, true);
    co_return Resent::kHeld;
  }
  set_held(state, u.client_tag, false);
  PreparedSend send;
  send.group_id = u.conversation;
  send.device_id = device_id;
  send.content_type = kApplicationContent;
  send.message = std::move(*sealed);
  send.client_tag = u.client_tag;
  auto sent = co_await send_content_frame(state, std::move(send));
  co_return sent ? Resent::kSent : Resent::kLinkEnded;
}

/// Wipes the texts of a copy of the waiting messages when it goes, however the pass that made it ends
/// (cancellation included), as the queue's own are wiped when they go.
struct WipedCopy {
  std::deque<UnconfirmedSend>& copy;
  explicit WipedCopy(std::deque<UnconfirmedSend>& c) : copy(c) {}
  WipedCopy(const WipedCopy&) = delete;
  WipedCopy& operator=(const WipedCopy&) = delete;
  ~WipedCopy() {
    for (UnconfirmedSend& u : copy) crypto::wipe_string(u.content);
  }
};

/// Whether the message of `tag` still waits and no edit or deletion of it is going out.
bool still_to_send(CoreState& state, const std::string& tag) {
  return state.unconfirmed_sends.with([&](const std::deque<UnconfirmedSend>& q) {
    return std::any_of(q.begin(), q.end(),
                       [&](const UnconfirmedSend& u) { return u.client_tag == tag && u.replaced_by.empty(); });
  });
}

/// Sends again the waiting messages `pick` chooses, in send order; the first of a conversation held keeps
/// the later ones of that conversation back, so that they keep their order.
template <class Pick>
boost::asio::awaitable<void> send_waiting(CoreState& state, Pick pick) {
  const std::optional<std::string> device_id = core_device_id(state);
  if (!device_id) co_return;
  std::deque<UnconfirmedSend> waiting = state.unconfirmed_sends.get();
  const WipedCopy wiped{waiting};
  std::vector<std::string> held_back;
  GateAnswers gates;
  for (const UnconfirmedSend& u : waiting) {
    // The pass awaits between messages: one confirmed, dropped or replaced meanwhile is passed over.
    if (!pick(u) || !still_to_send(state, u.client_tag)) continue;
    if (std::find(held_back.begin(), held_back.end(), u.conversation) != held_back.end()) {
      set_held(state, u.client_tag, true);
      continue;
    }
    const Resent r = co_await send_again(state, *device_id, u, gates);
    if (r == Resent::kLinkEnded) co_return;  // the next reconnect sends the rest
    if (r == Resent::kHeld) held_back.push_back(u.conversation);
  }
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> load_unconfirmed(CoreState& state) {
  auto stored = co_await state.store->list_waiting_sends();
  if (!stored) co_return unexpected(std::move(stored).error());
  auto untold = co_await state.store->list_not_delivered();
  if (!untold) co_return unexpected(std::move(untold).error());
  // Those queued already (a start after an earlier one in this process) are not queued twice.
  const std::deque<NotDeliveredEntry> queued = state.not_delivered_queue.get();
  for (NotDeliveredEntry& e : *untold)
    if (std::find(queued.begin(), queued.end(), e) == queued.end()) state.not_delivered_queue.push(std::move(e));
  std::deque<UnconfirmedSend> loaded;
  for (WaitingSend& w : *stored) {
    state.awaiting_delivery.with([&](TextMap<AwaitedDelivery>& map) {
      map.insert_or_assign(w.client_tag, AwaitedDelivery{w.conversation, w.message_id});
    });
    UnconfirmedSend u;
    static_cast<WaitingSend&>(u) = std::move(w);
    loaded.push_back(std::move(u));
  }
  state.unconfirmed_sends.with([&](std::deque<UnconfirmedSend>& q) {
    for (UnconfirmedSend& u : q) crypto::wipe_string(u.content);
    q = std::move(loaded);
  });
  co_return CoreResult<void>{};
}

void forget_expired_waiting(CoreState& state, std::int64_t now_ms) {
  forget_waiting_if(state, [&](const UnconfirmedSend& u) { return u.expire_at && *u.expire_at <= now_ms; });
}

void forget_waiting_of(CoreState& state, const std::string& conv) {
  forget_waiting_if(state, [&](const UnconfirmedSend& u) { return u.conversation == conv; });
}

boost::asio::awaitable<CoreResult<void>> confirm_sent(CoreState& state, const std::string& client_tag) {
  auto deleted = co_await state.store->delete_waiting_send(client_tag);
  if (!deleted) co_return deleted;
  // The messages a deletion replaced go with its record.
  forget_waiting_if(state, [&](const UnconfirmedSend& u) { return u.client_tag == client_tag || u.replaced_by == client_tag; });
  co_return CoreResult<void>{};
}

boost::asio::awaitable<void> resend_unconfirmed(CoreState& state) {
  co_await send_waiting(state, [](const UnconfirmedSend&) { return true; });
}

boost::asio::awaitable<void> send_held(CoreState& state, const std::string& conv) {
  co_await send_waiting(state, [&](const UnconfirmedSend& u) { return u.held && u.conversation == conv; });
}

boost::asio::awaitable<CoreResult<std::string>> send_message(CoreState& state, std::string conv, std::string text) {
  auto sent = co_await send_text(state, std::move(conv), std::move(text), std::nullopt);
  co_return sent;
}

}  // namespace velnor::api::messaging
