// Arms of the plugin commands: a workspace's plugins and a channel's plugin policies, notes, polls and
// artifacts, and the local answers about a conversation's plugin scopes.

#include <utility>

#include "core/api/artifacts.h"
#include "core/api/notes.h"
#include "core/api/plugin_policies.h"
#include "core/api/polls.h"
#include "core/plugin_scope.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace notes = api::notes;
namespace polls = api::polls;
namespace artifacts = api::artifacts;

boost::asio::awaitable<bool> dispatch_plugin_content(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::SetWorkspacePlugin: {
      auto& p = cmd.as<SetWorkspacePlugin>();
      auto set = co_await polls::set_workspace_plugin(state, std::move(p.workspace_id), std::move(p.plugin_id), p.enabled);
      answer_result(p, std::move(set));
      co_return true;
    }
    case CommandKind::SetChannelPluginPolicy: {
      auto& p = cmd.as<SetChannelPluginPolicy>();
      auto set = co_await polls::set_channel_plugin_policy(state, std::move(p.conv), std::move(p.plugin_id),
                                                           std::move(p.create_scope), std::move(p.edit_scope), p.enabled);
      answer_result(p, std::move(set));
      co_return true;
    }
    case CommandKind::CreatePoll: {
      auto& p = cmd.as<CreatePoll>();
      auto sent = co_await polls::create_poll(state, std::move(p.conv), std::move(p.question), std::move(p.options),
                                              p.multi, p.closes_at);
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::VotePoll: {
      auto& p = cmd.as<VotePoll>();
      auto sent = co_await polls::vote_poll(state, std::move(p.conv), std::move(p.poll_id), std::move(p.choice));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ClosePoll: {
      auto& p = cmd.as<ClosePoll>();
      auto sent = co_await polls::close_poll(state, std::move(p.conv), std::move(p.poll_id));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::CreateNote: {
      auto& p = cmd.as<CreateNote>();
      auto sent = co_await notes::create_note(state, std::move(p.conv), std::move(p.title), std::move(p.body),
                                              std::move(p.files_json), std::move(p.edit));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::EditNote: {
      auto& p = cmd.as<EditNote>();
      auto sent = co_await notes::edit_note(state, std::move(p.conv), std::move(p.note_id), std::move(p.title),
                                            std::move(p.body), std::move(p.files_json));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::NoteOps: {
      auto& p = cmd.as<NoteOps>();
      auto sent = co_await notes::note_ops(state, std::move(p.conv), std::move(p.note_id), std::move(p.ops_json),
                                           std::move(p.files_json));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::NoteSnapshot: {
      auto& p = cmd.as<NoteSnapshot>();
      auto sent = co_await notes::note_snapshot(state, std::move(p.conv), std::move(p.note_id), std::move(p.title),
                                                std::move(p.body), std::move(p.files_json), std::move(p.state_json));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ShareNote: {
      auto& p = cmd.as<ShareNote>();
      auto sent = co_await notes::share_note(state, std::move(p.conv), std::move(p.note_id), std::move(p.edit));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::HideNote: {
      auto& p = cmd.as<HideNote>();
      auto sent = co_await notes::hide_note(state, std::move(p.conv), std::move(p.note_id), p.hidden);
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::RemoveNote: {
      auto& p = cmd.as<RemoveNote>();
      auto sent = co_await notes::remove_note(state, std::move(p.conv), std::move(p.note_id));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::NoteEditScope: {
      auto& p = cmd.as<NoteEditScope>();
      answer(p, core_note_edit_scope(state, p.conv));
      co_return true;
    }
    case CommandKind::PublishArtifact: {
      auto& p = cmd.as<PublishArtifact>();
      auto sent =
          co_await artifacts::publish_artifact(state, std::move(p.conv), std::move(p.title), std::move(p.file_json));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ReviseArtifact: {
      auto& p = cmd.as<ReviseArtifact>();
      auto sent = co_await artifacts::revise_artifact(state, std::move(p.conv), std::move(p.artifact_id),
                                                      std::move(p.title), std::move(p.file_json), std::move(p.note));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::HideArtifact: {
      auto& p = cmd.as<HideArtifact>();
      auto sent = co_await artifacts::hide_artifact(state, std::move(p.conv), std::move(p.artifact_id), p.hidden);
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::RemoveArtifact: {
      auto& p = cmd.as<RemoveArtifact>();
      auto sent = co_await artifacts::remove_artifact(state, std::move(p.conv), std::move(p.artifact_id));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::ArtifactReviseScope: {
      auto& p = cmd.as<ArtifactReviseScope>();
      answer(p, core_artifact_revise_scope(state, p.conv));
      co_return true;
    }
    case CommandKind::PluginScopeCheck: {
      auto& p = cmd.as<PluginScopeCheck>();
      const PluginScope scope = plugin_scope_check(state, p.plugin_id, p.conv);
      answer(p, ScopeCheck{scope.enabled, scope.allowed});
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
