#pragma once
// Which of the proposals queued in a group a commit of this device covers.
//
// A commit goes out under its committer's rights: the members take what it covers as the committer's
// doing. So a commit of ours covers only what this device decided to commit: its own proposals, and a
// member's removal of its own leaf (any member may leave, and none can commit its own leaving). Any other
// proposal a member sent (the removal of another member, an addition, an update) is its sender's to
// commit, and this system's clients send none: ours leaves it out, as RFC 9420 §12.4 lets a committer do
// with a proposal it holds invalid, and it lapses with the epoch. Of several removals of one leaf only
// one is covered (§12.2): the one the commit makes itself, else the first queued.

#include <cstddef>
#include <vector>

#include "mls/group.h"

namespace velnor::native {

struct CommitChoice {
  std::vector<mls::ProposalRef> taken;  // by reference, in the queue's order
  std::size_t left_out = 0;             // proposals of other members that are not taken
};

/// The queued proposals of `group` that a commit of this member covers beside `by_value`, the proposals
/// the commit makes itself. This member's own removal is neither taken nor counted: it waits for another
/// member's commit.
CommitChoice choose_queued_proposals(const mls::Group& group, const std::vector<mls::Proposal>& by_value);

}  // namespace velnor::native
