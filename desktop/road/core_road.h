#pragma once
// The road of every core-backed command: a row that reads one core command's payload from the invoke,
// sends it to the core and answers its reply. A command is one argument table and one row:
//
//   constexpr json::Field<commands::SendReply> kSendReplyArgs[] = {
//       road::arg<&commands::SendReply::conv>("conv"),
//       road::arg<&commands::SendReply::body>("body"),
//       road::arg<&commands::SendReply::reply_to>("replyTo"),
//   };
//   constexpr shell::CommandRow kRows[] = {
//       core_command<kSendReplyArgs>("send_reply"),                  // the reply as JSON
//       core_command<kListMessagesArgs, &messages_json>("messages"),  // a named encoder reshapes it
//       core_command<commands::Metrics>("metrics"),                   // a payload without arguments
//   };
//
// A row's task, in this order, the first failure answering the call:
//   1. looks up AppState (the text of a state never registered);
//   2. reads the payload's fields from the invoke by the table, in table order (command_args.h: the
//      handler's argument errors, the first bad key only);
//   3. takes AppState's core sender ("no server configured — set your server URL first");
//   4. pushes the payload with a fresh reply slot ("core actor stopped" when the queue is closed) and waits
//      for the reply ("core command timed out or the core actor stopped" when the slot is dropped), with
//      no timer of its own, holding its copy of the sender until the reply is in and no lock meanwhile;
//   5. answers the reply's JSON, or the core's error text unchanged.
// The default encoding is json::to_text of the reply (nothing as null, texts, booleans, numbers, lists,
// records by their json::Record table, which the area's file must see); a named encoder is a function
// `std::string(Reply&&)` or `Result<std::string, std::string>(Reply&&)` that reshapes it. Nothing of the
// arguments or the reply is written to a diagnostic line.
//
// The road behaves as the request helpers of native/commands/request_helpers.h do; it is written once,
// without a coroutine per row: each row adds only a small function that reads and pushes its payload,
// and every row waits in the one coroutine of core_road.cpp.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "json/record.h"
#include "native/actor/request.h"
#include "native/commands/core_command.h"
#include "platform/ipc/invoke.h"
#include "shell/ipc/command_args.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

class AppState;

namespace road {

namespace detail {
template <class V>
inline constexpr bool is_optional = false;
template <class V>
inline constexpr bool is_optional<std::optional<V>> = true;
}  // namespace detail

/// One argument of a payload: the member `M` under the JSON key `key`. Required unless the member is a
/// std::optional, which an absent key or JSON null leaves as none.
template <auto M>
constexpr json::Field<typename json::detail::MemberOf<M>::Class> arg(std::string_view key) {
  using C = typename json::detail::MemberOf<M>::Class;
  using V = typename json::detail::MemberOf<M>::Type;
  return json::Field<C>{key, !detail::is_optional<V>, nullptr,
                        +[](json::ValueReader& s, C& c) { return json::decode(s, c.*M); }, nullptr};
}

/// A core command pushed and not yet answered: its reply slot, the sender copy held until the reply is
/// in, and the encoding of the reply. Waited on by actor::wait_ready.
class PendingReply {
 public:
  virtual ~PendingReply() = default;
  virtual void on_ready(std::function<void()> wake) = 0;
  virtual void cancel_wait() = 0;
  /// Once ready: the answer's JSON text, or the error text. Lets go of the sender.
  virtual Result<std::string, std::string> answer() = 0;
};

using Started = Result<std::unique_ptr<PendingReply>, std::string>;
/// Steps 2 to 4 up to the push, for one row.
using Start = Started (*)(std::string_view command, const platform::Payload& payload, const AppState& state);

/// The task of every core-backed row: steps 1 to 5 around the row's `start`; `call` is moved into it.
boost::asio::awaitable<void> run(shell::PendingCall& call, Start start);

/// Steps 3 and 4 up to the push: pushes `command` on AppState's core queue; the sender copy used, or
/// the error text ("no server configured", "core actor stopped"; the command is then dropped).
Result<CoreCommandSender, std::string> push(const AppState& state, CoreCommand command);

namespace detail {

template <class V, auto Encode>
Result<std::string, std::string> encode(V&& value) {
  if constexpr (std::is_null_pointer_v<decltype(Encode)>) {
    return json::to_text(value);
  } else {
    return Encode(std::move(value));
  }
}

template <class V, auto Encode>
class TypedPending final : public PendingReply {
 public:
  TypedPending(CoreCommandSender sender, actor::ReplyReceiver<actor::Reply<V>> reply)
      : sender_(std::move(sender)), reply_(std::move(reply)) {}
  void on_ready(std::function<void()> wake) override { reply_.on_ready(std::move(wake)); }
  void cancel_wait() override { reply_.cancel_wait(); }
  Result<std::string, std::string> answer() override {
    sender_.reset();
    auto got = actor::detail::settle<V>(reply_.take());
    if (!got) return unexpected(std::move(got).error());
    if constexpr (std::is_void_v<V>) {
      return std::string("null");
    } else {
      return encode<V, Encode>(std::move(*got));
    }
  }

 private:
  std::optional<CoreCommandSender> sender_;
  actor::ReplyReceiver<actor::Reply<V>> reply_;
};

template <class V, auto Encode>
Started pending(CoreCommandSender sender, actor::ReplyReceiver<actor::Reply<V>> reply) {
  return std::make_unique<TypedPending<V, Encode>>(std::move(sender), std::move(reply));
}

// A row's own code: its payload around a fresh slot. The push is one function for every row, the wait one
// class per reply type and encoder.
template <commands::Payload P, auto Encode>
Started push_payload(P payload, const AppState& state) {
  using V = typename P::Reply;
  auto [reply_to, reply] = actor::make_reply_slot<actor::Reply<V>>();
  payload.reply = std::move(reply_to);
  auto sender = push(state, CoreCommand(std::move(payload)));
  if (!sender) return unexpected(std::move(sender).error());
  return pending<V, Encode>(std::move(*sender), std::move(reply));
}

template <commands::Payload P, const auto& Args, auto Encode>
Started start_with_args(std::string_view command, const platform::Payload& payload, const AppState& state) {
  P read{};
  if (auto r = shell::read_args_into<P>(command, payload, Args, read); !r) return unexpected(std::move(r).error());
  return push_payload<P, Encode>(std::move(read), state);
}

template <commands::Payload P, auto Encode>
Started start_without_args(std::string_view, const platform::Payload&, const AppState& state) {
  return push_payload<P, Encode>(P{}, state);
}

template <Start S>
boost::asio::awaitable<void> task(shell::PendingCall call) {
  return run(call, S);
}

template <auto Build, auto Encode>
Started start_built(std::string_view command, const platform::Payload& payload, const AppState& state) {
  auto built = Build(command, payload);
  if (!built) return unexpected(std::move(built).error());
  using P = std::remove_cvref_t<decltype(*built)>;
  return push_payload<P, Encode>(std::move(*built), state);
}

template <class Table>
struct TableOf;
template <class T, std::size_t N>
struct TableOf<json::Field<T>[N]> {
  using Payload = T;
};

}  // namespace detail
}  // namespace road

/// The row of a core command whose payload `Args` reads (an array of road::arg over one payload type).
template <const auto& Args, auto Encode = nullptr>
constexpr shell::CommandRow core_command(std::string_view name) {
  using P = typename road::detail::TableOf<std::remove_cvref_t<decltype(Args)>>::Payload;
  static_assert(commands::Payload<P>, "an argument table reads the payload of a core command");
  return shell::CommandRow{name, shell::Runs::Task, nullptr,
                           &road::detail::task<&road::detail::start_with_args<P, Args, Encode>>};
}

/// The row of a core command `P` that takes no arguments: it never looks at the payload.
template <commands::Payload P, auto Encode = nullptr>
constexpr shell::CommandRow core_command(std::string_view name) {
  return shell::CommandRow{name, shell::Runs::Task, nullptr,
                           &road::detail::task<&road::detail::start_without_args<P, Encode>>};
}

/// The row of a core command whose payload is not its arguments one for one: `Build(command, payload)`
/// reads the invoke's arguments (shell::read_args_with over a record of the area's own) and returns the
/// payload, or the argument error's text. The steps around it are those of every row.
template <auto Build, auto Encode = nullptr>
constexpr shell::CommandRow built_core_command(std::string_view name) {
  return shell::CommandRow{name, shell::Runs::Task, nullptr,
                           &road::detail::task<&road::detail::start_built<Build, Encode>>};
}

}  // namespace velnor::desktop
