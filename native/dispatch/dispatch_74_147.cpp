// Arms of the commands 74 to 147: posture and role, the local settings commands and the trust export (all
// immediate), the trust operations, the account's device list and own devices, the listing of the user's workspaces, push
// registration and the settings sync. The other commands of the range answer the not-available text until
// their operations are part of the core.

#include <utility>

#include "core/api/devices.h"
#include "core/api/local_state.h"
#include "core/api/notifications.h"
#include "core/api/own_devices.h"
#include "core/api/settings_ops.h"
#include "core/api/trust.h"
#include "core/api/workspace.h"
#include "core/trust_change.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;

// Serves one command by switching on its kind, in three patterns. Immediate arms call a core
// function and answer with what it returns, with no wait in between. Waiting arms move their
// arguments into an awaited operation, keep its result in a local and pass that to answer_result,
// in two cases with a lambda that reshapes the value. The two distrust arms await and then answer
// without a value. Since p points into cmd across the waits, cmd and state must outlive the
// awaitable.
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
      // Immediate like its neighbours, but sent through answer_result: the import hands back an
      // outcome that can be an error, where plain answer sends a value.
      answer_result(p, core_import_user_settings(state, p.blob));
      break;
    }
    case CommandKind::ExportUserSettings:
      answer(cmd.as<ExportUserSettings>(), core_export_user_settings(state));
      break;
    case CommandKind::EvaluateNotification: {
      auto& p = cmd.as<EvaluateNotification>();
      // The week minute comes from the sender of the command; this arm reads no clock of its own.
      answer(p, core_evaluate_notification(state, p.conv, p.workspace_id, p.is_mention, p.local_week_minute));
      break;
    }
    case CommandKind::SetDefaultLevel: {
      auto& p = cmd.as<SetDefaultLevel>();
      // The setter's return value is the reply: the whole settings document, as in the
      // conversation and workspace level, mute, schedule and sound arms, so the caller needs no
      // second read after a change.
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
      // The list is moved, so p.order must not be used again; the other immediate arms here pass
      // their fields without moving them.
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
      // Immediate, while the import of the same data further down has to be awaited.
      answer(cmd.as<ExportTrust>(), core_export_trust(state));
      break;
    case CommandKind::ConversationTrust: {
      auto& p = cmd.as<ConversationTrust>();
      auto rows = co_await api::trust_api::conversation_trust(state, std::move(p.conv));
      answer_result(p, std::move(rows));
      break;
    }
    case CommandKind::SendGate: {
      auto& p = cmd.as<SendGate>();
      auto gate = co_await api::trust_api::send_gate(state, std::move(p.conv));
      answer_result(p, std::move(gate));
      break;
    }
    case CommandKind::VerifyUser: {
      auto& p = cmd.as<VerifyUser>();
      auto fp = co_await api::trust_api::verify_user(state, std::move(p.user_id));
      answer_result(p, std::move(fp));
      break;
    }
    case CommandKind::SetUserDistrusted: {
      auto& p = cmd.as<SetUserDistrusted>();
      // The bare answer goes out only after the wait ends, so a reply means that the operation has
      // run to its end. The flag covers both directions: distrusted = false takes the same path.
      co_await api::trust_api::set_user_distrusted(state, std::move(p.user_id), p.distrusted);
      answer(p);
      break;
    }
    case CommandKind::SetDeviceDistrusted: {
      auto& p = cmd.as<SetDeviceDistrusted>();
      // The device is addressed by user id and device id together. Both are moved, so an error
      // text or log line added after this call could not use them.
      co_await api::trust_api::set_device_distrusted(state, std::move(p.user_id), std::move(p.device_id),
                                                     p.distrusted);
      answer(p);
      break;
    }
    case CommandKind::AcknowledgeSend: {
      auto& p = cmd.as<AcknowledgeSend>();
      auto acknowledged = co_await api::trust_api::acknowledge_send(state, std::move(p.conv));
      answer_result(p, std::move(acknowledged));
      break;
    }
    case CommandKind::ImportTrust: {
      auto& p = cmd.as<ImportTrust>();
      auto imported = co_await api::trust_api::import_trust(state, std::move(p.blob));
      answer_result(p, std::move(imported));
      break;
    }
    case CommandKind::SyncTrust: {
      auto& p = cmd.as<SyncTrust>();
      // The operation takes nothing from the command; p is fetched only because the reply goes
      // through it.
      auto sent = co_await api::trust_api::sync_trust(state);
      answer_result(p, std::move(sent));
      break;
    }
    case CommandKind::ListMyDevices: {
      auto& p = cmd.as<ListMyDevices>();
      auto listed = co_await api::device::list_my_devices(state);
      // The lambda takes a plain MyDevices, so it deals with a successful listing only. It moves
      // the device list into the reply type and carries self_groups_known along, which lets the
      // caller see whether the group information was known.
      answer_result(p, std::move(listed), [](MyDevices&& d) {
        return proto::MyDeviceList{std::move(d.devices), d.self_groups_known};
      });
      break;
    }
    case CommandKind::MembersOf: {
      auto& p = cmd.as<MembersOf>();
      auto marks = co_await api::device::members_of(state, std::move(p.conv));
      // Turns the core's marks into the command's own record type, one for one and in the same
      // order: three marks give three MemberDevice entries, and an empty list gives an empty
      // reply, not an error.
      answer_result(p, std::move(marks), [](std::vector<api::device::MemberMark>&& list) {
        std::vector<MemberDevice> out;
        out.reserve(list.size());
        // Filled by position: verified must stay before changed, since the two flags swapped would
        // still compile. The texts are moved out of list, which is discarded afterwards.
        for (auto& m : list) out.push_back(MemberDevice{std::move(m.device_id), std::move(m.fingerprint), m.verified, m.changed});
        return out;
      });
      break;
    }
    case CommandKind::MarkVerified: {
      auto& p = cmd.as<MarkVerified>();
      // Id and fingerprint go together, so the operation gets the exact fingerprint that the mark
      // is meant for and not just the device.
      auto marked = co_await api::device::mark_verified(state, std::move(p.device_id), std::move(p.fingerprint));
      answer_result(p, std::move(marked));
      break;
    }
    case CommandKind::RemoveDevice: {
      auto& p = cmd.as<RemoveDevice>();
      auto removed = co_await api::device::remove_device(state, std::move(p.device_id));
      answer_result(p, std::move(removed));
      break;
    }
    case CommandKind::SyncSettings: {
      auto& p = cmd.as<SyncSettings>();
      auto result = co_await api::notifications::sync_settings(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::RegisterPushToken: {
      auto& p = cmd.as<RegisterPushToken>();
      auto result =
          co_await api::notifications::register_push_token(state, std::move(p.platform), std::move(p.token));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::TestPush: {
      auto& p = cmd.as<TestPush>();
      auto result = co_await api::notifications::test_push(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListWorkspaces: {
      auto& p = cmd.as<ListWorkspaces>();
      auto result = co_await api::workspace::list_workspaces(state);
      answer_result(p, std::move(result));
      break;
    }
    default:
      // The refusal is looked up by kind and answers with kCommandNotAvailablePrefix followed by
      // the command's name. A new arm above takes its kind out of this path with no other change
      // here.
      answer_not_available(cmd);
      break;
  }
  // Every arm breaks to this point. The co_awaits above already make the function a coroutine, so
  // this only spells out its end.
  co_return;
}

}  // namespace velnor::dispatch
