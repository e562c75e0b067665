#pragma once
// The dispatcher's arms and the tables they form. Internal to the dispatcher.
//
// An arm serves one command kind: it runs that command's core operation and answers the payload's reply slot
// once, with the operation's value or with the display text of its CoreError. Each area of commands (the
// areas of native/commands/) lists its arms as rows in one table of its own file; the dispatcher indexes the
// ten tables by kind (dispatch_core_command.cpp). An area's table is checked when it is compiled: it must
// hold exactly one row for each command of its area and none of another, so a missing or doubled arm fails
// the build.
//
// Most rows are the generic arm, `row<Payload, &operation>()`: it calls the operation with the core state and
// the payload's arguments in declaration order (each moved), and answers what the operation returns: a
// CoreResult (its error as text), a plain value, or nothing; awaited when the operation is a coroutine.
// `row<Payload, &operation, &convert>()` answers `convert(value)` where the reply differs from the
// operation's value. A payload whose arguments the operation does not take one for one fails to compile.
// (`on_state(&operation)` picks the operation's overload on the core state where its name has others.)
// An arm that does more is a function of its own, `row<Payload, &function>()` over a function taking
// (Payload&, CoreState&) or (Payload&, CoreState&, const DispatchLimits&) and returning awaitable<void>.

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "native/commands/core_commands.h"
#include "native/dispatch/dispatch_core_command.h"

namespace velnor::dispatch {

/// Answers success with `value` (nothing for a command that replies nothing). A caller that no longer
/// waits makes the answer go nowhere, silently.
template <commands::Payload P, class... V>
void answer(P& p, V&&... value) {
  (void)p.reply.send(CommandResult<P>(std::forward<V>(value)...));
}

template <commands::Payload P>
void answer_error(P& p, std::string text) {
  (void)p.reply.send(CommandResult<P>(unexpected(std::move(text))));
}

/// Answers from an operation's result: its value through `convert`, or its error's display text.
template <commands::Payload P, class T, class Convert>
void answer_result(P& p, CoreResult<T> result, Convert convert) {
  if (!result) return answer_error(p, core_error_text(std::move(result).error()));
  if constexpr (std::is_void_v<T>) {
    convert();
    answer(p);
  } else {
    answer(p, convert(std::move(*result)));
  }
}

/// Answers from an operation's result, its value unchanged.
template <commands::Payload P, class T>
void answer_result(P& p, CoreResult<T> result) {
  if constexpr (std::is_void_v<T>) {
    answer_result(p, std::move(result), [] {});
  } else {
    answer_result(p, std::move(result), [](T&& v) { return std::move(v); });
  }
}

/// Answers `cmd` with command_not_available_text of its kind.
void answer_not_available(CoreCommand& cmd);

/// One arm: serves a command of its kind on the core actor's thread.
using Arm = boost::asio::awaitable<void> (*)(CoreCommand& cmd, CoreState& state, const DispatchLimits& limits);

/// One row of an area's table.
struct ArmRow {
  CommandKind kind;
  Arm arm;
};

/// An awaitable that completes at once: what an arm returns once it has answered without waiting.
boost::asio::awaitable<void> answered();

namespace arm_detail {

template <class T>
inline constexpr bool is_core_result = false;
template <class T>
inline constexpr bool is_core_result<CoreResult<T>> = true;

template <class T>
struct Awaited {
  static constexpr bool coroutine = false;
};
template <class T>
struct Awaited<boost::asio::awaitable<T>> {
  static constexpr bool coroutine = true;
};

/// What the generic arm needs of an operation: its result and how many arguments follow the core state.
template <class F>
struct OperationShape;
template <class R, class S, class... A>
struct OperationShape<R (*)(S, A...)> {
  using Result = R;
  static constexpr std::size_t arguments = sizeof...(A);
};
template <class R, class S, class... A>
struct OperationShape<R (*)(S, A...) noexcept> : OperationShape<R (*)(S, A...)> {};

/// Calls `f` with the payload's arguments (its members after the reply slot), in declaration order. A
/// payload with another number of members than `N` + 1 fails to compile here.
template <std::size_t N, class P, class F>
decltype(auto) with_arguments(P& p, F&& f) {
  static_assert(N <= 11, "a payload of more than 11 arguments needs another case here");
  if constexpr (N == 0) {
    return f();
  } else if constexpr (N == 1) {
    auto& [reply, a] = p;
    return f(a);
  } else if constexpr (N == 2) {
    auto& [reply, a, b] = p;
    return f(a, b);
  } else if constexpr (N == 3) {
    auto& [reply, a, b, c] = p;
    return f(a, b, c);
  } else if constexpr (N == 4) {
    auto& [reply, a, b, c, d] = p;
    return f(a, b, c, d);
  } else if constexpr (N == 5) {
    auto& [reply, a, b, c, d, e] = p;
    return f(a, b, c, d, e);
  } else if constexpr (N == 6) {
    auto& [reply, a, b, c, d, e, g] = p;
    return f(a, b, c, d, e, g);
  } else if constexpr (N == 7) {
    auto& [reply, a, b, c, d, e, g, h] = p;
    return f(a, b, c, d, e, g, h);
  } else if constexpr (N == 8) {
    auto& [reply, a, b, c, d, e, g, h, i] = p;
    return f(a, b, c, d, e, g, h, i);
  } else if constexpr (N == 9) {
    auto& [reply, a, b, c, d, e, g, h, i, j] = p;
    return f(a, b, c, d, e, g, h, i, j);
  } else if constexpr (N == 10) {
    auto& [reply, a, b, c, d, e, g, h, i, j, k] = p;
    return f(a, b, c, d, e, g, h, i, j, k);
  } else {
    auto& [reply, a, b, c, d, e, g, h, i, j, k, l] = p;
    return f(a, b, c, d, e, g, h, i, j, k, l);
  }
}

/// Answers `reply` with `value`, through `Convert` unless it is nullptr.
template <auto Convert, class R, class V>
void answer_value(actor::ReplyTo<R>& reply, V&& value) {
  if constexpr (std::is_null_pointer_v<decltype(Convert)>) {
    (void)reply.send(actor::Reply<R>(std::forward<V>(value)));
  } else {
    (void)reply.send(actor::Reply<R>(Convert(std::forward<V>(value))));
  }
}

/// Answers `reply` with what an operation returned: a CoreResult (its error as text), or a plain value.
template <auto Convert, class R, class X>
void answer_outcome(actor::ReplyTo<R>& reply, X&& outcome) {
  if constexpr (is_core_result<std::remove_cvref_t<X>>) {
    if (!outcome) {
      (void)reply.send(actor::Reply<R>(unexpected(core_error_text(std::move(outcome).error()))));
    } else if constexpr (std::is_void_v<typename std::remove_cvref_t<X>::value_type>) {
      (void)reply.send(actor::Reply<R>());
    } else {
      answer_value<Convert>(reply, std::move(*outcome));
    }
  } else {
    answer_value<Convert>(reply, std::forward<X>(outcome));
  }
}

/// Awaits an operation and answers `reply` with its outcome. One instance per reply and outcome type, not
/// per command.
template <auto Convert, class R, class X>
boost::asio::awaitable<void> answer_when_done(actor::ReplyTo<R>& reply, boost::asio::awaitable<X> work) {
  if constexpr (std::is_void_v<X>) {
    co_await std::move(work);
    (void)reply.send(actor::Reply<R>());
  } else {
    answer_outcome<Convert>(reply, co_await std::move(work));
  }
}

/// The generic arm: `Op(state, arguments...)`, its outcome answered.
template <commands::Payload P, auto Op, auto Convert>
boost::asio::awaitable<void> call_arm(CoreCommand& cmd, CoreState& state, const DispatchLimits&) {
  using Shape = OperationShape<decltype(Op)>;
  P& p = cmd.as<P>();
  auto call = [&state](auto&... arguments) -> decltype(auto) { return Op(state, std::move(arguments)...); };
  if constexpr (Awaited<typename Shape::Result>::coroutine) {
    return answer_when_done<Convert>(p.reply, with_arguments<Shape::arguments>(p, call));
  } else if constexpr (std::is_void_v<typename Shape::Result>) {
    with_arguments<Shape::arguments>(p, call);
    (void)p.reply.send(CommandResult<P>());
    return answered();
  } else {
    answer_outcome<Convert>(p.reply, with_arguments<Shape::arguments>(p, call));
    return answered();
  }
}

/// An arm of its own over the payload.
template <commands::Payload P, auto Fn>
boost::asio::awaitable<void> own_arm(CoreCommand& cmd, CoreState& state, const DispatchLimits& limits) {
  if constexpr (std::is_invocable_v<decltype(Fn), P&, CoreState&, const DispatchLimits&>) {
    return Fn(cmd.as<P>(), state, limits);
  } else {
    return Fn(cmd.as<P>(), state);
  }
}

template <class P, auto Fn>
inline constexpr bool is_own_arm = std::is_invocable_r_v<boost::asio::awaitable<void>, decltype(Fn), P&, CoreState&> ||
                                   std::is_invocable_r_v<boost::asio::awaitable<void>, decltype(Fn), P&, CoreState&,
                                                         const DispatchLimits&>;

}  // namespace arm_detail

/// A row: the generic arm over `Op` (answering `Convert(value)` when a converter is given), or, when `Op`
/// takes the payload itself, that arm of its own.
template <commands::Payload P, auto Op, auto Convert = nullptr>
constexpr ArmRow row() {
  if constexpr (arm_detail::is_own_arm<P, Op>) {
    static_assert(std::is_null_pointer_v<decltype(Convert)>, "an arm of its own answers by itself");
    return {P::kind, &arm_detail::own_arm<P, Op>};
  } else {
    return {P::kind, &arm_detail::call_arm<P, Op, Convert>};
  }
}

/// The overload of an operation name that takes the core state first, for a row naming an operation whose
/// name also has overloads on other records: `row<SetDefaultLevel, on_state(&core_set_default_level)>()`.
template <class R, class... A>
constexpr auto on_state(R (*op)(CoreState&, A...)) {
  return op;
}
template <class R, class... A>
constexpr auto on_state(R (*op)(const CoreState&, A...)) {
  return op;
}

// The areas' tables.

/// Each command's area, by kind.
inline constexpr std::array<commands::CommandArea, kCoreCommandCount> kAreaOfKind = {
#define VELNOR_COMMAND_AREA(Name) commands::Name::area,
    VELNOR_CORE_COMMANDS(VELNOR_COMMAND_AREA)
#undef VELNOR_COMMAND_AREA
};

/// How many commands area `a` has.
constexpr std::size_t area_size(commands::CommandArea a) {
  std::size_t n = 0;
  for (commands::CommandArea k : kAreaOfKind) n += k == a ? 1 : 0;
  return n;
}

/// A command's place in its area's table: how many commands of its area come before it in the list.
constexpr std::size_t place_in_area(CommandKind kind) {
  const auto n = static_cast<std::size_t>(kind);
  std::size_t place = 0;
  for (std::size_t i = 0; i < n; ++i) place += kAreaOfKind[i] == kAreaOfKind[n] ? 1 : 0;
  return place;
}

/// An area's table: its arms in the order of their commands' numbers.
template <commands::CommandArea A>
using AreaArms = std::array<Arm, area_size(A)>;

/// Builds area `A`'s table from its rows, in any order. Fails to compile unless the rows name each command
/// of the area exactly once and no command of another area.
template <commands::CommandArea A, std::size_t N>
consteval AreaArms<A> area_arms(const ArmRow (&rows)[N]) {
  if (N != area_size(A)) throw "an area's table needs exactly one row for each command of the area";
  AreaArms<A> arms{};
  // Filled places are tracked apart: the sanitizer builds cannot compare a function's address in a constant
  // expression.
  std::array<bool, area_size(A)> filled{};
  for (const ArmRow& r : rows) {
    if (kAreaOfKind[static_cast<std::size_t>(r.kind)] != A) throw "a row names a command of another area";
    const std::size_t place = place_in_area(r.kind);
    if (filled[place]) throw "two rows name the same command";
    filled[place] = true;
    arms[place] = r.arm;
  }
  return arms;
}

extern const AreaArms<commands::CommandArea::device> kDeviceArms;
extern const AreaArms<commands::CommandArea::conversation> kConversationArms;
extern const AreaArms<commands::CommandArea::messaging> kMessagingArms;
extern const AreaArms<commands::CommandArea::open_channel> kOpenChannelArms;
extern const AreaArms<commands::CommandArea::workspace> kWorkspaceArms;
extern const AreaArms<commands::CommandArea::notification> kNotificationArms;
extern const AreaArms<commands::CommandArea::scheduled> kScheduledArms;
extern const AreaArms<commands::CommandArea::plugin_content> kPluginContentArms;
extern const AreaArms<commands::CommandArea::backup> kBackupArms;
extern const AreaArms<commands::CommandArea::account> kAccountArms;

}  // namespace velnor::dispatch
