/*
 * Answers the saved endpoints from AppState and lets the user replace them while the program runs.
 * The getters only look up the state and read one value. set_server_config goes through a fixed
 * order: take the switching lock, refuse while a profile opens, save the file, start the new core,
 * and only then change the endpoints in AppState and swap the core.
 */
#include "desktop/server/server_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "desktop/server/server_config_file.h"
#include "desktop/settings/settings_json.h"
#include "desktop/state/app_state.h"
#include "desktop/state/profile_services.h"
#include "platform/folders/known_folders.h"

namespace velnor::desktop {

// The invoke carries the whole record under a single key, as {"config": {...}}.
struct SetServerConfigArgs {
  ServerConfig config;
};

}  // namespace velnor::desktop

// A specialisation has to be declared in a namespace that encloses velnor::json, which is why
// velnor::desktop is closed before it and opened again after it.
template <>
struct velnor::json::Record<velnor::desktop::SetServerConfigArgs> {
  using T = velnor::desktop::SetServerConfigArgs;
  static constexpr std::string_view expecting = "set_server_config arguments";
  static constexpr Field<T> fields[] = {required<&T::config>("config")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

Result<std::optional<ServerConfig>, std::string> get_server_config(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->server_config();
}

Result<std::string, std::string> kc_url(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->kc_url_value();
}

Result<std::string, std::string> http_url(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return (*state)->http_url_value();
}

// The URLs are stored as given: the https rule is the server probe's, not this command's.
Result<void, std::string> set_server_config(CommandContext& ctx, SetServerConfigArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto services = ctx.state<ProfileServices>("services");
  if (!services) return unexpected(std::move(services).error());
  // Held until the command returns, so the opening check, the save and the core swap run as one
  // step against the other commands that take this lock.
  const std::lock_guard switching(*(*services)->switching);
  // The profile's start takes the endpoints it began with; nothing is saved that it would not use.
  if ((*state)->profile_opening()) return unexpected(std::string(kProfileOpeningError));
  auto dir = ctx.app.folders.app_data();
  if (!dir) return unexpected(std::move(dir).error());
  const ServerConfig& config = args.config;
  // Saving comes before any change to the state: when the write fails, the running core and the
  // endpoints in AppState stay as they were.
  if (auto saved = save_server_config(*dir, config); !saved) return saved;
  (*state)->clear_snapshot();
  auto db = (*state)->core_handle();
  if (!db) return unexpected(std::move(db).error());
  const InboundNotify signal;
  // The new core is started before the endpoints change, so a thread that cannot be started leaves
  // the old core in place. The same fresh signal goes to this core and to replace_core below,
  // which pairs the state with the core it now holds.
  auto tx = (*services)->start_core(CoreThreadInput{config.ws_url, (*services)->version, signal, std::move(*db)});
  if (!tx) return unexpected(std::move(tx).error());
  (*state)->server.with([&](ServerPart& s) {
    // The two single bases and the whole record repeat the same values, so they must be changed
    // together.
    s.kc_base = config.kc_url;
    s.http_base = config.server_url;
    s.server = config;
  });
  (*state)->replace_core(std::move(*tx), signal);
  return {};
}

constexpr shell::CommandRow kServerRows[] = {
    shell::main_command<&get_server_config>("get_server_config"),
    // With the profile commands that replace the core, one at a time (ProfileServices::switching), off
    // the window's thread.
    shell::blocking_command<&set_server_config>("set_server_config"),
    shell::main_command<&kc_url>("kc_url"),
    shell::main_command<&http_url>("http_url"),
};

}  // namespace

std::span<const shell::CommandRow> server_command_rows() { return kServerRows; }

}  // namespace velnor::desktop
