/*
 * Filters the proposal queue in one pass; a set of leaves already being removed, seeded from the
 * commit's own proposals, settles duplicates.
 */
#include "native/mls_engine/commit_choice.h"

#include <set>
#include <variant>

namespace velnor::native {

CommitChoice choose_queued_proposals(const mls::Group& group, const std::vector<mls::Proposal>& by_value) {
  CommitChoice out;
  std::set<mls::LeafIndex> removed;
  for (const mls::Proposal& p : by_value)
    if (const auto* removal = std::get_if<mls::Remove>(&p.value)) removed.insert(removal->removed);
  for (const mls::QueuedProposal& q : group.queued_proposals()) {
    const auto* removal = std::get_if<mls::Remove>(&q.proposal.value);
    // Must precede the sender test, which this device's own leave proposal would pass.
    if (removal && removal->removed == group.own_leaf()) continue;
    const bool member = q.sender.sender_type == mls::SenderType::kMember;
    const bool own = member && q.sender.index == group.own_leaf();
    const bool leaving = member && removal && removal->removed == q.sender.index;
    if (!own && !leaving) {
      ++out.left_out;
      continue;
    }
    // Reached only by accepted senders: another member's refused removal of leaf 3 does not claim
    // it, so leaf 3's own later leave is still taken.
    if (removal && !removed.insert(removal->removed).second) continue;
    out.taken.push_back(q.ref);
  }
  return out;
}

}  // namespace velnor::native
