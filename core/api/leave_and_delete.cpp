/*
 * The request for leaving and for deleting is the same, so ask_to_remove serves both and leaves
 * the verdict on the server's text to its caller. delete_conversation takes any text as a refusal
 * and forgets the conversation only after an empty one.
 */
#include "core/api/leave_and_delete.h"

#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/forget_conversation.h"
#include "core/api/request.h"

namespace velnor::api::conversations {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

boost::asio::awaitable<CoreResult<std::string>> ask_to_remove(CoreState& state, const std::string& conv, bool erase,
                                                           std::string_view label) {
  proto::ClientFrame request = client_frame(proto::DeleteConversationRequest{conv, erase});
  auto reply = co_await request_reply(state, std::move(request), label,
                                      match_kind_if<proto::ConversationDeleted>([&](const proto::ConversationDeleted& m) {
                                        // The matcher holds `conv` by reference across the wait,
                                        // so the caller's string must stay alive and unmoved until
                                        // this coroutine ends.
                                        return !names_another(m.conversation_id, conv);
                                      }));
  if (!reply) co_return unexpected(std::move(reply).error());
  // A refusal is a value here, not an error, which lets leave_channel count "not_a_member" as
  // success.
  co_return std::move(reply->error);
}

boost::asio::awaitable<CoreResult<void>> delete_conversation(CoreState& state, std::string conv) {
  auto error = co_await ask_to_remove(state, conv, true, "delete conversation");
  if (!error) co_return unexpected(std::move(error).error());
  if (!error->empty()) co_return unexpected(CoreError::transport("delete conversation failed: " + *error));
  auto forgotten = co_await forget_conversation_locally(state, std::move(conv));
  co_return forgotten;
}

}  // namespace velnor::api::conversations
