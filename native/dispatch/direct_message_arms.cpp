// Arms of the direct-message commands: DMs, group DMs, unsecured DMs with their consent, and reachability.

#include <utility>

#include "core/api/direct_messages.h"
#include "core/api/unsecured_dms.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace conversations = api::conversations;

// Returns true once it has answered the command, and false for a kind it does not serve. Each case
// holds a reference into cmd across its await, so the caller must keep cmd alive until this
// coroutine completes.
boost::asio::awaitable<bool> dispatch_direct_messages(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::OpenDm: {
      auto& p = cmd.as<OpenDm>();
      // Only the arguments are moved out; the reply slot stays in the payload and is still needed
      // after the await.
      auto id = co_await conversations::open_dm(state, std::move(p.peer), std::move(p.workspace_id));
      answer_result(p, std::move(id));
      co_return true;
    }
    case CommandKind::OpenUnsecuredDm: {
      auto& p = cmd.as<OpenUnsecuredDm>();
      auto id = co_await conversations::open_unsecured_dm(state, std::move(p.peer), std::move(p.workspace_id));
      answer_result(p, std::move(id));
      co_return true;
    }
    case CommandKind::AcceptUnsecuredDm: {
      auto& p = cmd.as<AcceptUnsecuredDm>();
      auto consent = co_await conversations::accept_unsecured_dm(state, std::move(p.conv), p.accept);
      answer_result(p, std::move(consent));
      co_return true;
    }
    case CommandKind::UserReachability: {
      auto& p = cmd.as<UserReachability>();
      auto reach = co_await conversations::user_reachability(state, std::move(p.user_id), std::move(p.workspace_id));
      // The core's record and the command's reply are different types with the same name, hence
      // the full qualification. The lambda runs only on success; an error goes out as its display
      // text.
      answer_result(p, std::move(reach), [](velnor::Reachability r) {
        return commands::Reachability{std::move(r.user_id), r.has_secure_device, r.accepts_unsecured, r.is_known};
      });
      co_return true;
    }
    case CommandKind::OpenGroupDm: {
      auto& p = cmd.as<OpenGroupDm>();
      auto id = co_await conversations::open_group_dm(state, std::move(p.peers), std::move(p.workspace_id));
      answer_result(p, std::move(id));
      co_return true;
    }
    // Nothing has been moved or answered at this point, so the command is still whole and its
    // caller still waits for a reply.
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
