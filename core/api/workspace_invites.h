#pragma once
// Invite tokens: minted for a workspace with a lifetime, a limit on uses and an admit mode, listed per
// workspace, previewed, redeemed and revoked. The server issues, stores and counts them; each operation is
// one request and one reply (checked_reply.h) and the core keeps nothing of them.
//
// A token is a secret of its holder: no operation writes one to a diagnostic line.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/workspace.h"
#include "core/records/workspace_admin_records.h"

namespace velnor::api::workspace {

/// How an invite whose admit mode is empty admits its holder.
inline constexpr std::string_view kDefaultAdmitMode = "join";
/// The maximum uses of an invite whose maximum is 0.
inline constexpr std::int32_t kDefaultMaxUses = 1;
/// The status of a redemption whose status is empty.
inline constexpr std::string_view kJoinedStatus = "joined";

/// The invite read defaults: an empty admit mode reads kDefaultAdmitMode, a maximum of 0 kDefaultMaxUses.
void apply_invite_defaults(std::string& admit_mode, std::int32_t& max_uses);

/// Mints a token; values of 0 or empty go out as absent fields, a negative maximum sign-extended.
Op<InviteToken> mint_invite(CoreState& state, std::string workspace_id, std::int64_t ttl_seconds,
                            std::int32_t max_uses, std::string admit_mode);
/// The workspace's tokens, in the server's order, with the read defaults applied. A list whose entries
/// name another workspace is not the answer.
Op<std::vector<proto::Invite>> list_invites(CoreState& state, std::string workspace_id);
Op<InvitePreviewView> preview_invite(CoreState& state, std::string token);
/// Redeems a token; nothing is written locally whatever the status.
Op<JoinRequestStatus> redeem_invite(CoreState& state, std::string token);
Op<void> revoke_invite(CoreState& state, std::string token);

}  // namespace velnor::api::workspace
