/*
 * Puts three questions to the server about unsecured conversations, each as a coroutine that hands
 * the first error it cannot ignore back through CoreResult. Opening a DM is the long path: it asks
 * user_reachability, looks for an existing conversation, and creates one only when that lookup
 * comes back with an empty id. Local records change through the store and the conversation cache
 * held in the shared CoreState.
 */
#include "core/api/unsecured_dms.h"

#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/conversations.h"
#include "core/api/direct_messages.h"
#include "core/api/local_state.h"
#include "core/events/server_push.h"
#include "core/ids.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<Reachability>> user_reachability(CoreState& state, std::string user_id,
                                                                   std::string workspace_id) {
  // The predicate keeps its own copy of the id, because `user_id` is moved into the request before
  // the reply is matched.
  auto match = match_kind_if<proto::UserReachability>(
      [asked = user_id](const proto::UserReachability& r) { return !names_another(r.user_id, asked); });
  proto::ClientFrame ask = client_frame(proto::UserReachabilityRequest{std::move(user_id), std::move(workspace_id)});
  auto reply =
      co_await request_checked<proto::UserReachability>(state, std::move(ask), kUserReachabilityLabel, std::move(match));
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return Reachability{std::move(reply->user_id), reply->has_secure_device, reply->accepts_unsecured,
                         reply->is_known};
}

boost::asio::awaitable<CoreResult<std::string>> open_unsecured_dm(CoreState& state, std::string peer,
                                                                  std::string workspace_id) {
  if (core_posture(state) == "compliance")
    co_return unexpected(CoreError::other(std::string(kUnsecuredDmsInComplianceMode)));

  // Only a clear no from the server refuses; an unanswered question opens the DM as if the peer accepted.
  auto reachable = co_await user_reachability(state, peer, workspace_id);
  // An error in `reachable` falls through, and so does a reply with `is_known` false as long as
  // `accepts_unsecured` is true, since `is_known` is not consulted here.
  if (reachable && !reachable->accepts_unsecured)
    co_return unexpected(CoreError::other(std::string(kUnsecuredNotAccepted)));

  const std::string self = core_self_user_id(state);
  // `peer` and `workspace_id` are copied here and into the request below, because creating the
  // conversation still needs both if nothing is found.
  const FindTarget target{std::nullopt, normalise_group_members({peer}, self), self, workspace_id};
  proto::ClientFrame find = client_frame(proto::FindDmRequest{peer, workspace_id});
  auto found = co_await find_conversation(state, std::move(find), kFindUnsecuredDmLabel, target);
  if (!found) co_return unexpected(std::move(found).error());
  // An empty id means that the lookup succeeded without finding a DM; a failed lookup has already
  // returned above, so an error never leads to a second conversation.
  if (!found->id.empty()) {
    auto adopted = co_await adopt_found_conversation(state, std::move(*found));
    co_return adopted;
  }

  auto id = new_random_id("udm:");
  if (!id) co_return unexpected(std::move(id).error());
  // Listed locally before the server hears of it: a store failure ends the call here with nothing
  // announced.
  if (auto listed = co_await state.store->add_conversation(*id); !listed) co_return unexpected(std::move(listed).error());
  std::string kind(kUnsecuredDmKind);
  std::string no_name;
  auto sent = co_await send_create_conversation(state, *id, std::move(kind), std::move(no_name), std::move(peer),
                                                std::move(workspace_id));
  if (!sent) co_return unexpected(std::move(sent).error());
  co_return std::move(*id);
}

boost::asio::awaitable<CoreResult<std::string>> accept_unsecured_dm(CoreState& state, std::string conv, bool accept) {
  auto match = match_kind_if<proto::UnsecuredDmConsent>(
      [asked = conv](const proto::UnsecuredDmConsent& r) { return !names_another(r.conversation_id, asked); });
  proto::ClientFrame send = client_frame(proto::AcceptUnsecuredDmRequest{conv, accept});
  auto reply = co_await request_checked<proto::UnsecuredDmConsent>(state, std::move(send), kUnsecuredDmConsentLabel,
                                                                   std::move(match));
  if (!reply) co_return unexpected(std::move(reply).error());
  // Must come before the return, which moves `consent` out of the reply. `conv` is still whole
  // because the matcher and the request each took a copy.
  update_conv_cache_entry(state, conv, reply->consent, reply->invitee);
  co_return std::move(reply->consent);
}

}  // namespace velnor::api::conversations
