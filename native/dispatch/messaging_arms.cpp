// Arms of the messaging commands: the outgoing path and the actions on messages, the local history and
// the disappearing-message timer, and the application of the next inbound frame.

#include <utility>
#include <vector>

#include "core/api/inbound.h"
#include "core/api/message_actions.h"
#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace messaging = api::messaging;

namespace {

std::vector<RemovedMessage> removed_pairs(std::vector<ExpiredMessage> swept) {
  std::vector<RemovedMessage> out;
  out.reserve(swept.size());
  for (auto& s : swept) out.push_back({std::move(s.conv), std::move(s.id)});
  return out;
}

std::optional<CoreEvent> as_event(std::optional<CoreEvent::Message> message) {
  if (!message) return std::nullopt;
  return CoreEvent{std::move(*message)};
}

}  // namespace

boost::asio::awaitable<bool> dispatch_messaging(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::SendMessage: {
      auto& p = cmd.as<SendMessage>();
      auto sent = co_await messaging::send_message(state, std::move(p.conv), std::move(p.body));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SendReply: {
      auto& p = cmd.as<SendReply>();
      auto sent = co_await messaging::send_reply(state, std::move(p.conv), std::move(p.body), std::move(p.reply_to));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SendAction: {
      auto& p = cmd.as<SendAction>();
      auto sent = co_await messaging::send_action(state, std::move(p.conv), std::move(p.body), std::move(p.reply_to));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::React: {
      auto& p = cmd.as<React>();
      auto sent =
          co_await messaging::react(state, std::move(p.conv), std::move(p.target), std::move(p.emoji), p.remove);
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::EditMessage: {
      auto& p = cmd.as<EditMessage>();
      auto sent =
          co_await messaging::edit_message(state, std::move(p.conv), std::move(p.target), std::move(p.new_body));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::DeleteMessage: {
      auto& p = cmd.as<DeleteMessage>();
      auto sent = co_await messaging::delete_message(state, std::move(p.conv), std::move(p.target));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SetExpireTimer: {
      auto& p = cmd.as<SetExpireTimer>();
      auto sent = co_await messaging::set_expire_timer(state, std::move(p.conv), p.expire_after_ms);
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::GetExpireTimer: {
      auto& p = cmd.as<GetExpireTimer>();
      auto timer = co_await messaging::expire_timer(state, std::move(p.conv));
      answer_result(p, std::move(timer));
      co_return true;
    }
    case CommandKind::PurgeExpired: {
      auto& p = cmd.as<PurgeExpired>();
      auto purged = co_await messaging::purge_expired(state);
      answer_result(p, std::move(purged), removed_pairs);
      co_return true;
    }
    case CommandKind::SendAttachment: {
      auto& p = cmd.as<SendAttachment>();
      auto sent = co_await messaging::send_attachment(state, std::move(p.conv), std::move(p.body),
                                                      std::move(p.attachment_json), std::move(p.reply_to));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SendLinkPreview: {
      auto& p = cmd.as<SendLinkPreview>();
      auto sent = co_await messaging::send_link_preview(state, std::move(p.conv), std::move(p.body),
                                                        std::move(p.link_preview_json), std::move(p.reply_to));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ForwardMessage: {
      auto& p = cmd.as<ForwardMessage>();
      auto sent = co_await messaging::forward_message(state, std::move(p.target), std::move(p.body),
                                                      std::move(p.attachment_json), std::move(p.orig_sender),
                                                      p.orig_sent_at, std::move(p.origin_name));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::SendMeeting: {
      auto& p = cmd.as<SendMeeting>();
      auto sent = co_await messaging::send_meeting(state, std::move(p.conv), std::move(p.meeting_json));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ListMessages: {
      auto& p = cmd.as<ListMessages>();
      auto listed = co_await messaging::messages(state, std::move(p.conv));
      answer_result(p, std::move(listed));
      co_return true;
    }
    case CommandKind::LocateLocal: {
      auto& p = cmd.as<LocateLocal>();
      auto found = co_await messaging::locate_local(state, std::move(p.conv), std::move(p.anchor_id));
      answer_result(p, std::move(found));
      co_return true;
    }
    case CommandKind::SendDecorated: {
      auto& p = cmd.as<SendDecorated>();
      auto sent = co_await messaging::send_decorated(state, std::move(p.conv), std::move(p.body),
                                                     std::move(p.decorations_json), std::move(p.reply_to));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ApplyInboundEvent: {
      auto& p = cmd.as<ApplyInboundEvent>();
      auto applied = co_await messaging::apply_next_inbound(state);
      answer_result(p, std::move(applied), as_event);
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
