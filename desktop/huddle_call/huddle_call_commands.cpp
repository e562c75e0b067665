/*
 * Answers the interface's call commands without carrying any call. Each row of the table binds a
 * command name to a coroutine. Where the coroutine takes an arguments record, the payload is read
 * into it through that type's json::Record table, so the struct, its table and the handler's
 * parameter have to change together. The one piece of state is the slot behind
 * pending_incoming_call, which huddle_call_pending takes from; the other handlers touch neither
 * the slot nor their context.
 */
#include "desktop/huddle_call/huddle_call_commands.h"

#include <utility>

namespace velnor::desktop {

// The arguments records (not in an anonymous namespace: their json::Record tables name them). Their
// values are read, so that a call with missing or wrong arguments fails, and then have no effect.
struct HuddleCallStartArgs {
  std::string conversation;
  std::string title;
  bool has_video = false;
  bool as_answer = false;
};
struct HuddleCallConversationArgs {
  std::string conversation;
};
struct HuddleCallIncomingArgs {
  std::string conversation;
  std::string from_user;
  std::string display_name;
};
struct HuddleCallMutedArgs {
  bool muted = false;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::HuddleCallStartArgs> {
  using T = velnor::desktop::HuddleCallStartArgs;
  static constexpr std::string_view expecting = "huddle_call_start arguments";
  // The quoted names are the payload's keys and differ from the members where those have an
  // underscore: "hasVideo" fills has_video. All four are required, so the struct's false defaults
  // never stand in for a missing key.
  static constexpr json::Field<T> fields[] = {
      json::required<&T::conversation>("conversation"), json::required<&T::title>("title"),
      json::required<&T::has_video>("hasVideo"), json::required<&T::as_answer>("asAnswer")};
};
template <>
struct velnor::json::Record<velnor::desktop::HuddleCallConversationArgs> {
  using T = velnor::desktop::HuddleCallConversationArgs;
  static constexpr std::string_view expecting = "huddle_call_cancel_incoming arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::conversation>("conversation")};
};
template <>
struct velnor::json::Record<velnor::desktop::HuddleCallIncomingArgs> {
  using T = velnor::desktop::HuddleCallIncomingArgs;
  static constexpr std::string_view expecting = "huddle_call_report_incoming arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::conversation>("conversation"),
                                              json::required<&T::from_user>("fromUser"),
                                              json::required<&T::display_name>("displayName")};
};
template <>
struct velnor::json::Record<velnor::desktop::HuddleCallMutedArgs> {
  using T = velnor::desktop::HuddleCallMutedArgs;
  static constexpr std::string_view expecting = "huddle_call_set_muted arguments";
  static constexpr json::Field<T> fields[] = {json::required<&T::muted>("muted")};
};

namespace velnor::desktop {

// The function-local static is built on the first call, once even when threads race to it, so the
// reference handed out stays valid for later callers. The lock belongs to the content: go through
// Locked for each access.
Locked<std::optional<std::string>>& pending_incoming_call() {
  static Locked<std::optional<std::string>> slot;
  return slot;
}

namespace {

using shell::CommandContext;

boost::asio::awaitable<Result<bool, std::string>> huddle_call_available(CommandContext&) { co_return false; }

// The unnamed parameter still matters, since its type selects the record the payload is read into.
// Without it a call that lacks its title would succeed.
boost::asio::awaitable<Result<void, std::string>> huddle_call_start(CommandContext&, HuddleCallStartArgs) {
  co_return Result<void, std::string>{};
}

// Takes no record, so ending succeeds whether or not a call was started.
boost::asio::awaitable<Result<void, std::string>> huddle_call_end(CommandContext&) {
  co_return Result<void, std::string>{};
}

// Taking the call empties the slot under its lock, so two calls never both receive it.
boost::asio::awaitable<Result<std::optional<std::string>, std::string>> huddle_call_pending(CommandContext&) {
  // With "c1" in the slot, the first call answers "c1" and the next answers none. A separate read
  // and a later clear would let a second task see the same id in between.
  co_return pending_incoming_call().with(
      [](std::optional<std::string>& call) { return std::exchange(call, {}); });
}

boost::asio::awaitable<Result<void, std::string>> huddle_call_cancel_incoming(CommandContext&,
                                                                              HuddleCallConversationArgs) {
  co_return Result<void, std::string>{};
}

// What is reported is dropped once read; it is not put into the slot that huddle_call_pending
// takes from.
boost::asio::awaitable<Result<void, std::string>> huddle_call_report_incoming(CommandContext&,
                                                                              HuddleCallIncomingArgs) {
  co_return Result<void, std::string>{};
}

boost::asio::awaitable<Result<void, std::string>> huddle_call_set_muted(CommandContext&,
                                                                        HuddleCallMutedArgs) {
  co_return Result<void, std::string>{};
}

// Fixed answers, each on a task of its own like every command that the interface awaits.
constexpr shell::CommandRow kHuddleCallRows[] = {
    shell::task_command<&huddle_call_available>("huddle_call_available"),
    shell::task_command<&huddle_call_start>("huddle_call_start"),
    shell::task_command<&huddle_call_end>("huddle_call_end"),
    shell::task_command<&huddle_call_pending>("huddle_call_pending"),
    shell::task_command<&huddle_call_cancel_incoming>("huddle_call_cancel_incoming"),
    shell::task_command<&huddle_call_report_incoming>("huddle_call_report_incoming"),
    shell::task_command<&huddle_call_set_muted>("huddle_call_set_muted"),
};

}  // namespace

std::span<const shell::CommandRow> huddle_call_command_rows() { return kHuddleCallRows; }

}  // namespace velnor::desktop
