#pragma once
// Direct messages without end-to-end encryption ("udm:" conversations, server-visible, no MLS group) and
// the reachability question that comes before one: how a user can be reached, finding or creating the
// unsecured DM with a peer, and the user's consent to (or refusal of) one.
//
// Each runs on the core actor thread as one request exchange (request.h). A reply that echoes what the
// request named (the user asked about, the conversation consented to, the peer of the DM) is matched on
// it: one that names another target stays in the stash, in place, and is applied later as a push.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor {

/// How the server says a user can be reached.
struct Reachability {
  std::string user_id;
  bool has_secure_device = false;
  bool accepts_unsecured = false;
  bool is_known = false;
  friend bool operator==(const Reachability&, const Reachability&) = default;
};

namespace api::conversations {

inline constexpr std::string_view kUserReachabilityLabel = "user reachability";
inline constexpr std::string_view kFindUnsecuredDmLabel = "find unsecured dm";
inline constexpr std::string_view kUnsecuredDmConsentLabel = "unsecured dm consent";

inline constexpr std::string_view kUnsecuredDmKind = "unsecured_dm";
inline constexpr std::string_view kUnsecuredDmsInComplianceMode = "unsecured DMs are disabled in compliance mode (S32)";
/// A code for the interface to translate, not a sentence.
inline constexpr std::string_view kUnsecuredNotAccepted = "unsecured_not_accepted";

/// Asks the server how `user_id` can be reached in `workspace_id` (client request 126). A reply whose
/// `error` is set fails with that text.
boost::asio::awaitable<CoreResult<Reachability>> user_reachability(CoreState& state, std::string user_id,
                                                                   std::string workspace_id);

/// The unsecured DM with `peer`: the one the server knows (recorded locally and its metadata stored), else
/// a new "udm:" conversation announced to the server. Refused in compliance mode, and with
/// kUnsecuredNotAccepted when the peer's reachability says it takes no unsecured DMs; a failed
/// reachability question is no refusal.
boost::asio::awaitable<CoreResult<std::string>> open_unsecured_dm(CoreState& state, std::string peer,
                                                                  std::string workspace_id);

/// Sends the user's consent to (`accept`) or refusal of the unsecured DM `conv` (client request 127) and
/// gives the consent text the server answers with, which also replaces the cached conversation's consent
/// and invitee. Nothing is written to the store.
boost::asio::awaitable<CoreResult<std::string>> accept_unsecured_dm(CoreState& state, std::string conv, bool accept);

}  // namespace api::conversations
}  // namespace velnor
