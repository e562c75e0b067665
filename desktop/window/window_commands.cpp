#include "desktop/window/window_commands.h"

#include <optional>
#include <string>

#include "shell/window/popout.h"

namespace velnor::desktop {

// The arguments record (not in an anonymous namespace: its json::Record table names it).
struct OpenPopoutArgs {
  std::string conv;
  std::optional<std::string> thread;
  std::string title;
  std::optional<bool> huddle;
  std::optional<bool> notes;
  std::optional<std::string> note;
  std::optional<std::string> artifact;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::OpenPopoutArgs> {
  using T = velnor::desktop::OpenPopoutArgs;
  static constexpr std::string_view expecting = "open_popout arguments";
  static constexpr json::Field<T> fields[] = {
      json::required<&T::conv>("conv"),     json::field<&T::thread>("thread"), json::required<&T::title>("title"),
      json::field<&T::huddle>("huddle"),    json::field<&T::notes>("notes"),   json::field<&T::note>("note"),
      json::field<&T::artifact>("artifact"),
  };
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

// An empty artifact id names no artifact; an empty thread is a thread all the same.
shell::PopoutRequest popout_request(OpenPopoutArgs& args) {
  std::optional<std::string> artifact = std::move(args.artifact);
  if (artifact && artifact->empty()) artifact.reset();
  return shell::PopoutRequest{std::move(args.conv),        std::move(args.thread),     std::move(args.note),
                              std::move(artifact),         args.huddle.value_or(false), args.notes.value_or(false)};
}

boost::asio::awaitable<Result<void, std::string>> open_popout_command(CommandContext& ctx, OpenPopoutArgs args) {
  const shell::PopoutRequest request = popout_request(args);
  co_return shell::open_popout(ctx.app, request, args.title);
}

constexpr shell::CommandRow kWindowRows[] = {
    shell::task_command<&open_popout_command>("open_popout"),
};

}  // namespace

std::span<const shell::CommandRow> window_command_rows() { return kWindowRows; }

}  // namespace velnor::desktop
