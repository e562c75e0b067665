// Arms of the plugin commands: a workspace's plugins and a channel's plugin policies, polls, notes and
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

namespace {

ScopeCheck scope_check_reply(PluginScope scope) { return {scope.enabled, scope.allowed}; }

/// The operation takes the two scopes before the on/off flag, which the payload carries before them.
boost::asio::awaitable<void> set_channel_plugin_policy_arm(SetChannelPluginPolicy& p, CoreState& state) {
  answer_result(p, co_await polls::set_channel_plugin_policy(state, std::move(p.conv), std::move(p.plugin_id),
                                                             std::move(p.create_scope), std::move(p.edit_scope),
                                                             p.enabled));
}

}  // namespace

constinit const AreaArms<CommandArea::plugin_content> kPluginContentArms = area_arms<CommandArea::plugin_content>({
    row<SetWorkspacePlugin, &polls::set_workspace_plugin>(),
    row<SetChannelPluginPolicy, &set_channel_plugin_policy_arm>(),
    row<CreatePoll, &polls::create_poll>(),
    row<VotePoll, &polls::vote_poll>(),
    row<ClosePoll, &polls::close_poll>(),
    row<CreateNote, &notes::create_note>(),
    row<EditNote, &notes::edit_note>(),
    row<NoteOps, &notes::note_ops>(),
    row<NoteSnapshot, &notes::note_snapshot>(),
    row<ShareNote, &notes::share_note>(),
    row<HideNote, &notes::hide_note>(),
    row<RemoveNote, &notes::remove_note>(),
    row<NoteEditScope, &core_note_edit_scope>(),
    row<PublishArtifact, &artifacts::publish_artifact>(),
    row<ReviseArtifact, &artifacts::revise_artifact>(),
    row<HideArtifact, &artifacts::hide_artifact>(),
    row<RemoveArtifact, &artifacts::remove_artifact>(),
    row<ArtifactReviseScope, &core_artifact_revise_scope>(),
    row<PluginScopeCheck, &plugin_scope_check, &scope_check_reply>(),
});

}  // namespace velnor::dispatch
