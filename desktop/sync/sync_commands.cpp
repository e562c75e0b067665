/*
 * Decodes the arguments of three shell commands and hands each call to the SyncState registered
 * with the application, whose status or error text becomes the answer. The Record specialisations
 * map JSON keys to members, each handler looks up the state and forwards the call, and a constexpr
 * table binds the handlers to their command names. The handlers keep nothing between calls.
 */
#include "desktop/sync/sync_commands.h"

#include "desktop/sync/sync_state.h"

namespace velnor::desktop {

struct SyncSetEnabledArgs {
  bool enabled = false;
};

struct PluginNativeInvokeArgs {
  std::string plugin_id;
  std::string cmd;
  std::optional<json::Value> args;  // absent and null alike: no arguments
};

}  // namespace velnor::desktop

// The specialisations stand at global scope, since a template can be specialised only in a
// namespace enclosing it, and before the command table that needs them.
template <>
struct velnor::json::Record<velnor::desktop::SyncSetEnabledArgs> {
  using T = velnor::desktop::SyncSetEnabledArgs;
  static constexpr std::string_view expecting = "sync_set_enabled arguments";
  static constexpr Field<T> fields[] = {required<&T::enabled>("enabled")};
};

template <>
struct velnor::json::Record<velnor::desktop::PluginNativeInvokeArgs> {
  using T = velnor::desktop::PluginNativeInvokeArgs;
  static constexpr std::string_view expecting = "plugin_native_invoke arguments";
  // `args` alone may be left out, since "status" takes none; its shape is checked later, in
  // SyncState::plugin_native_invoke.
  static constexpr Field<T> fields[] = {required<&T::plugin_id>("pluginId"), required<&T::cmd>("cmd"),
                                        field<&T::args>("args")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<WireSyncStatus, std::string> sync_status(CommandContext& ctx) {
  auto state = ctx.state<SyncState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->status();
}

Result<WireSyncStatus, std::string> sync_set_enabled(CommandContext& ctx, SyncSetEnabledArgs a) {
  auto state = ctx.state<SyncState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->set_enabled(a.enabled);
}

Result<WireSyncStatus, std::string> plugin_native_invoke(CommandContext& ctx, PluginNativeInvokeArgs a) {
  auto state = ctx.state<SyncState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->plugin_native_invoke(a.plugin_id, a.cmd, a.args);
}

constexpr shell::CommandRow kSyncRows[] = {
    shell::main_command<&sync_status>("sync_status"),
    shell::main_command<&sync_set_enabled>("sync_set_enabled"),
    shell::main_command<&plugin_native_invoke>("plugin_native_invoke"),
};

}  // namespace

std::span<const shell::CommandRow> sync_command_rows() { return kSyncRows; }

}  // namespace velnor::desktop
