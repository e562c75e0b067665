// Arms of the commands 148 to 220: the scheduled-message variables and the cached user profiles, both
// immediate, the workspace operations and the event poll. The other commands of the range answer the
// not-available text until their operations are part of the core.

#include <utility>

#include "core/api/local_state.h"
#include "core/api/workspace.h"
#include "core/events/event_poll.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

// Picks the arm for cmd.kind() and runs it: the arm takes its typed payload by reference out of
// cmd, calls one core operation with state and answers through that same payload. Immediate arms
// never reach a co_await; the others may suspend halfway, so the caller has to keep cmd and state
// alive until the awaitable finishes. Arguments are moved out field by field, never the payload as
// a whole, because the answer still needs it.
boost::asio::awaitable<void> dispatch_148_220(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::SetScheduledVar: {
      auto& p = cmd.as<SetScheduledVar>();
      // Key and value are given away here, so neither may be read afterwards; the answer below
      // uses only what is left of p.
      core_set_scheduled_var(state, std::move(p.key), std::move(p.value));
      answer(p);
      break;
    }
    case CommandKind::ScheduledVars:
      answer(cmd.as<commands::ScheduledVars>(), core_scheduled_vars(state));
      break;
    case CommandKind::RemoveScheduledVar: {
      auto& p = cmd.as<RemoveScheduledVar>();
      // The key is only lent, unlike in the set arm. The answer carries no value, so the caller is
      // not told whether the key was present.
      core_remove_scheduled_var(state, p.key);
      answer(p);
      break;
    }
    case CommandKind::UserProfiles:
      answer(cmd.as<UserProfiles>(), core_local_snapshot_205(state));
      break;
    case CommandKind::CreateWorkspace: {
      auto& p = cmd.as<CreateWorkspace>();
      auto result =
          co_await api::workspace::create_workspace(state, std::move(p.slug), std::move(p.name), std::move(p.icon));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListWorkspaceChannels: {
      auto& p = cmd.as<ListWorkspaceChannels>();
      auto result = co_await api::workspace::list_workspace_channels(state, std::move(p.workspace_id));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetWorkspaceSettings: {
      auto& p = cmd.as<SetWorkspaceSettings>();
      // Filled by position, so the order must match the request's declaration: two neighbouring
      // flags of the same type, swapped, would still compile and change the wrong setting.
      proto::SetWorkspaceSettingsRequest settings{std::move(p.workspace_id),
                                                  p.restrict_create_public,
                                                  p.restrict_create_private,
                                                  p.restrict_invite_member,
                                                  p.restrict_invite_guest,
                                                  std::move(p.icon),
                                                  p.directory_enabled,
                                                  p.restrict_directory_opt_out};
      auto result = co_await api::workspace::set_workspace_settings(state, std::move(settings));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetWorkspaceJoinRules: {
      auto& p = cmd.as<SetWorkspaceJoinRules>();
      // The request is a local of this coroutine, so it outlives the wait whether the operation
      // takes it by value or by reference.
      proto::SetWorkspaceJoinRulesRequest rules{std::move(p.workspace_id), p.auto_join_all_users,
                                                std::move(p.auto_join_domains), std::move(p.auto_join_mode),
                                                std::move(p.join_policy)};
      auto result = co_await api::workspace::set_workspace_join_rules(state, std::move(rules));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListAllWorkspaces: {
      auto& p = cmd.as<ListAllWorkspaces>();
      auto result = co_await api::workspace::list_all_workspaces(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetWorkspaceArchived: {
      auto& p = cmd.as<SetWorkspaceArchived>();
      // One arm serves both directions: archived = false goes to the same operation as true.
      auto result =
          co_await api::workspace::set_workspace_archived(state, std::move(p.workspace_id), p.archived);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::PollEvents: {
      auto& p = cmd.as<PollEvents>();
      answer_result(p, co_await api::poll_events(state));
      break;
    }
    default:
      // Catches the kinds of this range that have no arm, and any kind from outside it, so the
      // caller gets a refusal instead of no reply.
      answer_not_available(cmd);
      break;
  }
}

}  // namespace velnor::dispatch
