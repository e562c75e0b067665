/*
 * Serves the short commands by which the interface learns about its desktop and passes its unread
 * count on. A row ties a command name to a plain function that answers with a Result: fixed data,
 * the version kept in the application's info, or the outcome of the shell's badge call. Arguments
 * are read and answers are written through json::Record tables, so changing a quoted key there
 * changes what the interface must send or will find.
 */
#include "desktop/interface/interface_commands.h"

#include <cstdint>

#include "core/api/handshake.h"
#include "shell/window/unread_badge.h"

namespace velnor::desktop {

struct UnreadBadgeArgs {
  std::uint32_t count = 0;
};

struct SystemBarsArgs {
  std::string pref;
  bool dark = false;
};

/// The protocol this program speaks with the server, and the oldest it accepts.
struct ProtocolVersionView {
  // The initialisers are the answer itself: version() returns a default-built view, so these two
  // constants reach the interface unchanged.
  std::uint32_t protocol_version = kClientProtocolVersion;
  std::uint32_t min_supported = kClientMinSupportedVersion;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::UnreadBadgeArgs> {
  using T = velnor::desktop::UnreadBadgeArgs;
  static constexpr std::string_view expecting = "set_unread_badge arguments";
  static constexpr Field<T> fields[] = {required<&T::count>("count")};
};

template <>
struct velnor::json::Record<velnor::desktop::SystemBarsArgs> {
  using T = velnor::desktop::SystemBarsArgs;
  static constexpr std::string_view expecting = "set_system_bars arguments";
  static constexpr Field<T> fields[] = {required<&T::pref>("pref"), required<&T::dark>("dark")};
};

template <>
struct velnor::json::Record<velnor::desktop::ProtocolVersionView> {
  using T = velnor::desktop::ProtocolVersionView;
  static constexpr std::string_view expecting = "struct ProtocolVersion";
  static constexpr Field<T> fields[] = {field<&T::protocol_version>("protocolVersion"),
                                        field<&T::min_supported>("minSupported")};
};

namespace velnor::desktop {

// The interface lays out its title bar by these controls; the values are those it knows.
DesktopInfo window_controls_info() { return {"windows", {}, {"minimize", "maximize", "close"}, "maximize"}; }

namespace {

using shell::CommandContext;

// Success is the whole effect; no state here notes that the interface has loaded.
Result<void, std::string> ui_ready(CommandContext&) { return {}; }

Result<std::string, std::string> app_version(CommandContext& ctx) { return ctx.app.info.version; }

Result<DesktopInfo, std::string> desktop_info(CommandContext&) { return window_controls_info(); }

Result<ProtocolVersionView, std::string> version(CommandContext&) { return ProtocolVersionView{}; }

// The shell's own Result is returned, so a badge that fails there fails this command with the same
// text. A count of 0 is passed on like any other.
Result<void, std::string> set_unread_badge(CommandContext& ctx, UnreadBadgeArgs args) {
  return shell::set_unread_badge(ctx.app, args.count);
}

// The system bars follow the interface's colour scheme only where the system has them; here it has none.
Result<void, std::string> set_system_bars(CommandContext&, SystemBarsArgs) { return {}; }

// These handlers are plain functions and not coroutines: one that blocks holds up the main thread
// until it returns.
constexpr shell::CommandRow kInterfaceRows[] = {
    shell::main_command<&ui_ready>("ui_ready"),
    shell::main_command<&app_version>("app_version"),
    shell::main_command<&desktop_info>("desktop_info"),
    shell::main_command<&version>("version"),
    shell::main_command<&set_unread_badge>("set_unread_badge"),
    shell::main_command<&set_system_bars>("set_system_bars"),
};

}  // namespace

std::span<const shell::CommandRow> interface_command_rows() { return kInterfaceRows; }

}  // namespace velnor::desktop
