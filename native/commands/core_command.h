#pragma once
// CoreCommand: one request to the core, carrying the payload of one command of the list in
// command_kind.h and the sending half of its reply slot. The payload types are declared by area (one header
// each, all gathered by core_commands.h). Each payload derives from Command<Kind, Reply, Area> (its command,
// reply type and area) and declares its reply slot, `reply`, as its first member, before its arguments, so
// that the dispatcher can hand the arguments to an operation in order.
//
// A CoreCommand owns its payload; discarding a command unserved releases the payload and drops its reply
// slot, so the caller's wait fails with the "timed out or stopped" text. Move-only. Free of Asio.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "native/actor/command_queue.h"
#include "native/actor/request.h"
#include "native/commands/command_kind.h"

namespace velnor {

namespace commands {

/// The areas the commands are declared and served by, one payload header and one set of arms each.
enum class CommandArea : std::uint8_t {
  device,          // devices and trust
  conversation,    // conversations
  messaging,       // messaging
  open_channel,    // open channels
  workspace,       // workspaces
  notification,    // notifications and read state
  scheduled,       // scheduled messages
  plugin_content,  // plugins and content
  backup,          // backup
  account,         // account and state
};

/// The base of every payload: the command's kind, its reply type and its area. `R` is void for a command
/// that answers nothing but success. The payload itself declares `ReplySlot reply{};` as its first member.
template <CommandKind K, class R, CommandArea A>
struct Command {
  static constexpr CommandKind kind = K;
  static constexpr CommandArea area = A;
  using Reply = R;
  using ReplySlot = actor::ReplyTo<R>;
};

template <class P>
concept Payload = requires {
  { P::kind } -> std::convertible_to<CommandKind>;
  { P::area } -> std::convertible_to<CommandArea>;
  typename P::Reply;
} && std::is_base_of_v<Command<P::kind, typename P::Reply, P::area>, P> &&
                  std::is_same_v<decltype(&P::reply), typename P::ReplySlot P::*>;

}  // namespace commands

class CoreCommand {
 public:
  template <commands::Payload P>
  CoreCommand(P payload)  // NOLINT(google-explicit-constructor): a payload is a command
      : kind_(P::kind), payload_(new P(std::move(payload)), &destroy<P>) {}

  CoreCommand(CoreCommand&&) noexcept = default;
  CoreCommand& operator=(CoreCommand&&) noexcept = default;

  CommandKind kind() const { return kind_; }
  std::string_view name() const { return command_name(kind_); }
  bool runs_unlimited() const { return kind_ == kUnlimitedCommand; }

  /// The payload; `P` must be the payload type of this command's kind.
  template <commands::Payload P>
  P& as() {
    assert(kind_ == P::kind && payload_);
    return *static_cast<P*>(payload_.get());
  }

 private:
  template <class P>
  static void destroy(void* p) noexcept {
    delete static_cast<P*>(p);
  }

  CommandKind kind_;
  std::unique_ptr<void, void (*)(void*)> payload_;
};

/// The sending end of a core actor's queue: a cheap shared handle, usable from any thread.
using CoreCommandSender = actor::CommandSender<CoreCommand>;
using CoreCommandReceiver = actor::CommandReceiver<CoreCommand>;

/// What a caller of command `P` gets: its reply value, or an error text.
template <commands::Payload P>
using CommandResult = actor::Reply<typename P::Reply>;

/// Builds command `P` from its payload fields, in declaration order, around the reply slot `reply`.
template <commands::Payload P, class... Args>
P make_payload(actor::ReplyTo<typename P::Reply> reply, Args&&... args) {
  return P{{}, std::move(reply), std::forward<Args>(args)...};
}

}  // namespace velnor
