/*
 * Works out which sequence numbers a server read covered, then gathers edits, deletions, reactions
 * and replies under the id of the message they name. Both take() overloads join or replace the
 * known run before filing records, and fold() later looks up each post's id to decide what is
 * shown. Posts given to fold() are not filed, so their reads must be taken first. thread() passes
 * the stored replies through fold().
 */
#include "core/open_fold.h"

#include <algorithm>
#include <limits>

#include "core/message_authorship.h"
#include "core/message_filters.h"
#include "core/message_reactions.h"

namespace velnor {

namespace {

constexpr std::uint64_t kLastSeq = std::numeric_limits<std::uint64_t>::max();

// Stops at the top value, since wrapping to 0 would make the comparisons in meets() fail.
std::uint64_t next_of(std::uint64_t seq) { return seq == kLastSeq ? kLastSeq : seq + 1; }

}  // namespace

PageRun run_of_page(std::uint64_t before, std::uint64_t after, const std::vector<SeqPost>& posts,
                    bool has_more) {
  PageRun out;
  if (before != 0 || after == 0) {
    // Taken from the newer end.
    out.to_newest = before == 0;
    // With before 50, after 20 and nothing more to read, the run is 21 to 49 even if no post came
    // back.
    out.run.high = before != 0 ? before - 1 : (posts.empty() ? 0 : posts.back().seq);
    if (!has_more) {
      out.run.low = after == 0 ? 0 : next_of(after);
    } else {
      // More matches but no posts prove nothing, so low goes just past high and the run is empty.
      out.run.low = posts.empty() ? next_of(out.run.high) : posts.front().seq;
    }
    return out;
  }
  // Taken from the older end, above `after`.
  out.run.low = next_of(after);
  // With after 20 and no posts the run is 21 to 20: empty, yet it still meets a run ending at 20.
  out.run.high = posts.empty() ? after : std::max(after, posts.back().seq);
  out.to_newest = !has_more;
  return out;
}

PageRun run_of_context(const std::vector<SeqPost>& posts, bool has_more_before, bool has_more_after) {
  PageRun out;
  // The default run is empty and to_newest stays false, whatever the two flags say.
  if (posts.empty()) return out;
  out.run.low = has_more_before ? posts.front().seq : 0;
  out.run.high = posts.back().seq;
  out.to_newest = !has_more_after;
  return out;
}

bool OpenFold::meets(const SeqRun& run) const {
  if (!started_) return true;
  // Adjacent runs count as meeting: 10 to 20 meets 21 to 30, but not 22 to 30, because post 21 was
  // never seen.
  return run.low <= next_of(run_.high) && run_.low <= next_of(run.high);
}

void OpenFold::take(const SeqRun& run, const std::vector<SeqPost>& posts) {
  // meets() is also true before the first read, so started_ is tested too; merging 40 to 60 into
  // the default run would claim 1 to 60.
  if (meets(run) && started_) {
    run_.low = std::min(run_.low, run.low);
    run_.high = std::max(run_.high, run.high);
  } else {
    by_target_.clear();
    run_ = run;
  }
  started_ = true;
  for (const SeqPost& p : posts) add(p.seq, p.message);
}

void OpenFold::take(const OpenFold& other) {
  if (!other.started_) return;
  std::vector<SeqPost> none;
  // The run goes first, because a run that does not meet this one clears by_target_ and would wipe
  // records copied earlier.
  take(other.run_, none);
  for (const auto& [target, acting] : other.by_target_) {
    Acting& mine = by_target_[target];
    for (Records Acting::*kind : {&Acting::edits, &Acting::deletions, &Acting::reactions, &Acting::replies}) {
      const Records& from = acting.*kind;
      for (std::size_t i = 0; i < from.seqs.size(); ++i) (mine.*kind).add(from.seqs[i], from.records[i]);
    }
  }
}

void OpenFold::Records::add(std::uint64_t seq, const WireMessage& m) {
  const auto at = std::lower_bound(seqs.begin(), seqs.end(), seq);
  if (at != seqs.end() && *at == seq) {
    records[static_cast<std::size_t>(at - seqs.begin())] = m;  // read again: as the server has it now
    return;
  }
  // The index is computed before the inserts, which invalidate `at`; both vectors must grow at the
  // same place to stay paired.
  const auto index = at - seqs.begin();
  seqs.insert(at, seq);
  records.insert(records.begin() + index, m);
}

void OpenFold::add(std::uint64_t seq, const WireMessage& m) {
  if (m.edit_target) by_target_[*m.edit_target].edits.add(seq, m);
  if (m.delete_target) by_target_[*m.delete_target].deletions.add(seq, m);
  if (m.react_target) by_target_[*m.react_target].reactions.add(seq, m);
  // Only visible replies are filed, so an acting record that also names a reply_to is not counted
  // as an answer.
  if (m.reply_to && is_visible_message(m)) by_target_[*m.reply_to].replies.add(seq, m);
}

bool OpenFold::deleted(std::string_view conv, const WireMessage& m) const {
  const auto acting = by_target_.find(m.id);
  return acting != by_target_.end() && deleted_by_any(conv, m, acting->second.deletions.records);
}

FoldedPosts OpenFold::fold(std::string_view conv, const std::vector<SeqPost>& posts, std::string_view self_user) const {
  FoldedPosts out;
  for (const SeqPost& p : posts) {
    const WireMessage& m = p.message;
    if (!is_visible_message(m)) continue;
    const auto acting = by_target_.find(m.id);
    if (acting == by_target_.end()) {
      out.messages.push_back(m);
      out.marks.emplace_back();
      continue;
    }
    const Acting& on = acting->second;
    if (deleted_by_any(conv, m, on.deletions.records)) continue;
    const WireMessage* edit = latest_applied_edit(m, on.edits.records);
    out.messages.push_back(m);
    if (edit != nullptr) take_edit(out.messages.back(), *edit);
    // A reply counts unless a stored deletion of it applies: three replies with one deleted give
    // 2.
    const auto replies = std::count_if(on.replies.records.begin(), on.replies.records.end(),
                                       [&](const WireMessage& r) { return !deleted(conv, r); });
    out.marks.push_back(MessageMarks{edit != nullptr, fold_reactions(on.reactions.records, self_user),
                                     static_cast<std::uint32_t>(replies)});
  }
  return out;
}

FoldedPosts OpenFold::thread(std::string_view conv, std::string_view root_id, std::string_view self_user) const {
  const auto acting = by_target_.find(std::string(root_id));
  if (acting == by_target_.end()) return {};
  const Records& replies = acting->second.replies;
  std::vector<SeqPost> posts;
  posts.reserve(replies.records.size());
  // Stored replies ascend by sequence number, which gives the oldest-first order; the root itself
  // is not among them.
  for (std::size_t i = 0; i < replies.records.size(); ++i) posts.push_back(SeqPost{replies.seqs[i], replies.records[i]});
  return fold(conv, posts, self_user);
}

}  // namespace velnor
