// Arms of the commands 74 to 147: posture and role, the local settings commands and the trust export,
// all immediate. The other commands of the range answer the not-available text until their operations
// are part of the core.

#include <utility>

#include "core/api/local_state.h"
#include "core/api/settings_ops.h"
#include "core/trust_change.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

boost::asio::awaitable<void> dispatch_74_147(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::Posture:
      answer(cmd.as<Posture>(), core_posture(state));
      break;
    case CommandKind::SelfRole:
      answer(cmd.as<SelfRole>(), core_self_role(state));
      break;
    case CommandKind::ImportUserSettings: {
      auto& p = cmd.as<ImportUserSettings>();
      core_import_user_settings(state, p.blob);
      answer(p);
      break;
    }
    case CommandKind::ExportUserSettings:
      answer(cmd.as<ExportUserSettings>(), core_export_user_settings(state));
      break;
    case CommandKind::EvaluateNotification: {
      auto& p = cmd.as<EvaluateNotification>();
      answer(p, core_evaluate_notification(state, p.conv, p.workspace_id, p.is_mention, p.local_week_minute));
      break;
    }
    case CommandKind::SetDefaultLevel: {
      auto& p = cmd.as<SetDefaultLevel>();
      answer(p, core_set_default_level(state, p.level));
      break;
    }
    case CommandKind::SetConversationLevel: {
      auto& p = cmd.as<SetConversationLevel>();
      answer(p, core_set_conversation_level(state, p.conv, p.level));
      break;
    }
    case CommandKind::SetWorkspaceLevel: {
      auto& p = cmd.as<SetWorkspaceLevel>();
      answer(p, core_set_workspace_level(state, p.ws, p.level));
      break;
    }
    case CommandKind::SetWorkspaceOrder: {
      auto& p = cmd.as<SetWorkspaceOrder>();
      answer(p, core_set_workspace_order(state, std::move(p.order)));
      break;
    }
    case CommandKind::SetPluginEnabled: {
      auto& p = cmd.as<SetPluginEnabled>();
      answer(p, core_set_plugin_enabled(state, p.plugin_id, p.on));
      break;
    }
    case CommandKind::SetHomeStreams: {
      auto& p = cmd.as<SetHomeStreams>();
      answer(p, core_set_home_streams(state, p.blob));
      break;
    }
    case CommandKind::MuteConversation: {
      auto& p = cmd.as<MuteConversation>();
      answer(p, core_mute_conversation(state, p.conv, p.until_ms));
      break;
    }
    case CommandKind::MuteWorkspace: {
      auto& p = cmd.as<MuteWorkspace>();
      answer(p, core_mute_workspace(state, p.ws, p.until_ms));
      break;
    }
    case CommandKind::SetGlobalDnd: {
      auto& p = cmd.as<SetGlobalDnd>();
      answer(p, core_set_global_dnd(state, p.until_ms));
      break;
    }
    case CommandKind::SetNotifySchedule: {
      auto& p = cmd.as<SetNotifySchedule>();
      answer(p, core_set_notify_schedule(state, p.schedule_json));
      break;
    }
    case CommandKind::SetSoundPrefs: {
      auto& p = cmd.as<SetSoundPrefs>();
      answer(p, core_set_sound_prefs(state, p.play_sound, p.sound_choice));
      break;
    }
    case CommandKind::ExportTrust:
      answer(cmd.as<ExportTrust>(), core_export_trust(state));
      break;
    default:
      answer_not_available(cmd);
      break;
  }
  co_return;
}

}  // namespace velnor::dispatch
