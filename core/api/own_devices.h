#pragma once
// The account's own devices: asking them to approve this device, removing another of them from every
// secure conversation and from the server, recording a compared fingerprint, and the trust marks of a
// conversation's member devices.
//
// Threading: on the core actor thread, one operation at a time; the engine lock is held for single calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::device {

inline constexpr std::string_view kRemoveCurrentDevice =
    "this is the device you're using \u2014 remove it from one of your other devices";

/// One member device of a conversation's group as the user sees it: the identity fingerprint its attested
/// owner record carries (else its leaf key's fingerprint), and whether the user's verification mark of the
/// device matches that fingerprint (`verified`) or names another one (`changed`).
struct MemberMark {
  std::string device_id;
  std::string fingerprint;
  bool verified = false;
  bool changed = false;
  friend bool operator==(const MemberMark&, const MemberMark&) = default;
};

/// Sends the approval request (client request 8): the device name this core registered (empty after a
/// restart) and this device's identity fingerprint. No reply is awaited.
boost::asio::awaitable<CoreResult<void>> request_approval(CoreState& state);

/// Removes `device_id`, another device of the account, from every secure conversation it is a member of
/// (one removal commit each; "not found", before any commit, for an id the account's device list (request
/// 37) does not name; a commit lost to a concurrent one is not counted and the others go on), then
/// asks the server to remove it (client request 18). Gives the number of conversations it left. A failed
/// commit stops at once and sends nothing to the server.
boost::asio::awaitable<CoreResult<std::uint32_t>> remove_device(CoreState& state, std::string device_id);

/// Stores `fingerprint` as the user's verification mark of `device_id`, replacing an earlier one.
boost::asio::awaitable<CoreResult<void>> mark_verified(CoreState& state, std::string device_id,
                                                       std::string fingerprint);

/// The trust marks of the members of group `conv`, in leaf order.
boost::asio::awaitable<CoreResult<std::vector<MemberMark>>> members_of(CoreState& state, std::string conv);

}  // namespace velnor::api::device
