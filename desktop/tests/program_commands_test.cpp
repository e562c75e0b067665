#include "desktop/program_commands.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>

namespace velnor::desktop {
namespace {

// clang-format off
// The interface's commands answered on the main thread: the seven the handler answers itself, then those
// whose wrapper runs before the handler returns.
constexpr std::string_view kOnTheMainThread[] = {
    "start_events", "ui_ready", "app_version", "desktop_info", "startup_settings", "set_unread_badge",
    "set_system_bars", "get_server_config", "kc_url", "http_url", "list_local_profiles",
    "reset_recovery_profile", "profile_degraded", "recovery_state", "take_recovery_code",
    "revoke_recovery_key", "load_mgmt_session", "save_mgmt_session", "clear_mgmt_session", "sign_out",
    "notify", "dismiss_notification", "open_notification_settings", "take_pending_notify_open",
    "write_notif_policy_cache", "get_push_token", "invite_permalink_for", "permalink_for",
    "channel_permalink_for", "open_url", "open_download", "reveal_download", "set_startup_settings",
    "sync_status", "sync_set_enabled", "mcp_status", "mcp_regenerate_token", "plugin_native_invoke",
    "media_probe_result", "version", "default_device_name", "media_diagnostics",
};

// Profile and server switches that would otherwise be answered on the main thread: they reach the
// credential store, which may take its time or not answer, so they run on the blocking pool and keep the
// window responsive (one at a time, under the profile services' switching lock).
constexpr std::string_view kSwitchesOnTheBlockingPool[] = {
    "set_server_config", "delete_local_profiles", "select_profile", "recover_profile", "retry_profile_open",
};

// What the program's own page (ui/) asks beside the interface's commands: the profile's
// state while it opens, which none of the interface's commands answers.
constexpr std::string_view kOwnPageCommands[] = {"profile_state"};
// And the stored conversation's page by page and around a message, which the interface's commands give
// only whole, the search of its stored messages, and an open channel's thread read whole.
constexpr std::string_view kOwnPageCoreCommands[] = {"message_page", "message_window", "search_stored", "open_thread"};

// The commands that run off the main thread, as tasks of the command runtime or jobs of the blocking pool.
constexpr std::string_view kOffTheMainThread[] = {
    "messages", "send_message", "send_reply", "send_action", "send_attachment", "send_link_preview",
    "send_meeting", "forward_message", "react", "edit", "delete_message", "open_dm", "open_group_dm",
    "open_unsecured_dm", "accept_unsecured_dm", "create_channel", "add_to_channel", "update_topic",
    "user_reachability", "offboard", "list_open_channels", "create_open_channel", "join_open", "open_history",
    "open_history_after", "open_context", "open_attachments", "locate_local", "search_open", "list_pinned",
    "pin_message", "unpin_message", "mute_member", "unmute_member", "set_channel_role", "set_channel_mode",
    "set_channel_slow_mode", "get_public_view", "set_public_view", "reroute_messages", "merge_channels",
    "consolidate_thread", "set_focus_mode", "release_focus_thread", "set_channel_decorations",
    "set_channel_decoration_script", "set_message_decorations", "send_decorated", "expire_timer",
    "set_expire_timer", "purge_expired", "transfer_channel_ownership", "list_workspaces",
    "list_all_workspaces", "list_joinable_workspaces", "create_workspace", "set_workspace_settings",
    "set_workspace_archived", "set_workspace_join_rules", "set_workspace_role", "add_to_workspace",
    "remove_from_workspace", "request_join_workspace", "list_join_requests", "decide_join_request",
    "invite_user_to_workspace", "list_workspace_invitations", "revoke_workspace_invitation",
    "list_my_invitations", "respond_to_invitation", "mint_invite", "preview_invite", "redeem_invite",
    "revoke_invite", "list_invites", "list_workspace_members", "list_workspace_channels",
    "list_workspace_directory", "set_directory_hidden", "search_users", "get_org_user", "list_org_admins",
    "set_org_admin", "list_org_devices", "org_device_action", "purge_revoked_devices", "set_device_distrusted",
    "set_user_distrusted", "verify_user", "conversation_trust", "export_trust", "import_trust", "sync_trust",
    "send_gate", "acknowledge_send", "report_message", "rename_channel", "leave_channel", "leave_open",
    "delete_conversation", "add_open_member", "remove_open_member", "block_open_member", "unblock_open_member",
    "list_blocked_open_members", "set_open_channel_admission", "set_open_channel_archived",
    "set_open_channel_auto_join", "transfer_open_channel", "self_presence", "list_presence",
    "list_user_presence", "send_typing", "get_presence_settings", "set_presence_mode", "set_away_timeout",
    "encrypt_blob", "decrypt_blob", "save_download", "read_clipboard_image",
    "read_clipboard_files", "write_clipboard", "write_clipboard_image", "huddle_call_available",
    "huddle_call_start", "huddle_call_end", "huddle_call_pending", "huddle_call_report_incoming",
    "huddle_call_cancel_incoming", "huddle_call_set_muted", "location_status", "location_request_permission",
    "location_last_fix", "location_watch_start", "location_watch_stop", "poll", "metrics", "rekey_progress",
    "open_popout", "register", "is_first_device", "request_approval", "is_approved", "approve",
    "create_self_group", "list_my_devices", "fingerprint", "self_role", "posture", "reconnect",
    "connection_closed", "resume", "resume_after_auth", "resumed_device", "cached_profile", "set_display_name",
    "set_profile", "set_workspace_profile", "get_org_settings", "set_org_settings", "set_giphy_key",
    "list_custom_emojis", "set_custom_emoji", "delete_custom_emoji", "sync_conversations", "backup_identity",
    "rotate_recovery_key", "recover_approve", "request_history", "transfer_history", "export_backup",
    "pick_backup_file", "restore_from_backup", "probe_server", "server_meta", "unfurl", "giphy_search",
    "check_update", "install_update", "mark_verified", "members_of", "remove_device", "set_default_level",
    "set_conversation_level", "set_workspace_level", "mute_conversation", "mute_workspace", "set_global_dnd",
    "set_notify_schedule", "set_sound_prefs", "set_home_streams", "set_workspace_order", "set_plugin_enabled",
    "evaluate_notification", "export_user_settings", "import_user_settings", "sync_settings",
    "set_message_backup", "is_message_backup_enabled", "message_backup_status", "backup_messages_now",
    "save_draft", "list_drafts", "set_bookmark", "list_bookmarks", "set_read_cursor", "list_read_cursors",
    "list_read_receipts", "set_conversation_archived", "list_archived_conversations", "register_push_token",
    "test_push", "schedule_message", "schedule_recurring_message", "scheduled_messages", "cancel_scheduled",
    "send_scheduled_now", "flush_due_scheduled", "scheduled_vars", "set_scheduled_var", "remove_scheduled_var",
    "set_channel_plugin_policy", "set_workspace_plugin", "send_plugin_signal", "huddle_ring", "create_note",
    "edit_note", "note_ops", "note_snapshot", "note_edit_scope", "share_note", "hide_note", "remove_note",
    "create_poll", "vote_poll", "close_poll", "publish_artifact", "revise_artifact", "artifact_revise_scope",
    "plugin_scope", "hide_artifact", "remove_artifact", "notification_permission_state", "request_notification_permission",
    "assistant_state", "assistant_set_config", "assistant_start", "assistant_stop", "assistant_test",
    "assistant_probe", "assistant_send", "assistant_chat", "assistant_clear_log", "assistant_clear_chat",
    "mcp_configure", "oidc_login",
};
// clang-format on

// Every area's rows go into one table; a name declared by two areas would stop the program at start. The
// table holds exactly the interface's commands, each where it must run: a command missing, misspelt or
// left over, or one that blocks the window's thread, fails here.
TEST(ProgramCommands, TheTableHoldsEveryCommandOfTheInterfaceWhereItRuns) {
  auto table = shell::CommandTable::build(program_command_areas());
  ASSERT_TRUE(table) << table.error();
  // Every name of a list is in the table, on a thread its kind allows.
  auto expect_rows = [&](std::span<const std::string_view> names, auto runs_where_expected) {
    for (std::string_view name : names) {
      const shell::CommandRow* row = table->find(name);
      ASSERT_NE(row, nullptr) << name;
      EXPECT_TRUE(runs_where_expected(row->runs)) << name;
    }
  };
  expect_rows(kOnTheMainThread, [](shell::Runs r) { return r == shell::Runs::Main; });
  expect_rows(kOwnPageCommands, [](shell::Runs r) { return r == shell::Runs::Main; });
  expect_rows(kSwitchesOnTheBlockingPool, [](shell::Runs r) { return r == shell::Runs::Blocking; });
  expect_rows(kOffTheMainThread, [](shell::Runs r) { return r != shell::Runs::Main; });
  expect_rows(kOwnPageCoreCommands, [](shell::Runs r) { return r != shell::Runs::Main; });
  EXPECT_EQ(table->size(), std::size(kOnTheMainThread) + std::size(kSwitchesOnTheBlockingPool) +
                               std::size(kOffTheMainThread) + std::size(kOwnPageCommands) +
                               std::size(kOwnPageCoreCommands));
}

}  // namespace
}  // namespace velnor::desktop
