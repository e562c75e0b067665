#pragma once
// The fold of an open channel: what the records that act on other posts (edits, deletions, reactions) say
// of each message. The server keeps an open channel and the client reads it page by page, but a page alone
// cannot tell whether a later post edits, deletes or reacts to one of its messages: such a record comes
// after its message, often pages later. So the core keeps, for each channel it has read, the acting records
// of one run of sequence numbers within which it has seen every post, and folds a page once that run
// reaches from the page to the channel's newest post (core/api/open_fold_reads.h reads what is missing).
//
// A message's replies are kept too, by the message they answer: a thread is the replies to its root, and
// a page's marks count them.
//
// Who may change a message is the one rule of core/message_authorship.h, as for every other history: an
// edit applies only when it comes from the message's author, a deletion the server relays in an open
// channel stands whoever it names, and a reaction is taken back only by its own sender.
//
// Threading: none of its own; CoreState::open_folds holds one per channel, on the core actor thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/records/message_page_records.h"
#include "core/wire_message.h"

namespace velnor {

/// A post of an open channel, with the sequence number the server gave it.
struct SeqPost {
  std::uint64_t seq = 0;
  WireMessage message;
};

/// The sequence numbers from `low` to `high`, both included, among which every post of a channel was
/// seen; empty when `low > high`. A run can be empty and still say something: a read that found no post
/// above `high` knows there is none.
struct SeqRun {
  std::uint64_t low = 1;
  std::uint64_t high = 0;
  friend bool operator==(const SeqRun&, const SeqRun&) = default;
};

/// What one read of a channel's posts saw whole: its run, and whether that run reaches the channel's
/// newest post as it stood when the server answered.
struct PageRun {
  SeqRun run;
  bool to_newest = false;
  friend bool operator==(const PageRun&, const PageRun&) = default;
};

/// The run a page read saw whole: the read asked for the posts below `before` (none: 0) and above `after`
/// (none: 0), and the server answered `posts` (ascending) and whether more match beyond the page's far
/// end. A page taken from the newer end (a `before`, or neither bound) sees up to `before` − 1, or up to
/// the newest post when it has no `before`; one taken from the older end (`after` alone) sees from
/// `after` + 1, and up to the newest post when nothing more matches. Its far end is its last post when
/// more match, the bound when none do.
PageRun run_of_page(std::uint64_t before, std::uint64_t after, const std::vector<SeqPost>& posts,
                    bool has_more);

/// The run a read of the posts around one message saw whole: from its first post (from the first post
/// of the channel when none come before) to its last, which is the newest when none come after. A read
/// with no post saw nothing.
PageRun run_of_context(const std::vector<SeqPost>& posts, bool has_more_before, bool has_more_after);

/// Messages folded from a channel's posts, with the marks of each at the same place.
struct FoldedPosts {
  std::vector<WireMessage> messages;
  std::vector<MessageMarks> marks;
};

/// The acting records of one run of a channel's posts, by the message they name.
class OpenFold {
 public:
  /// The run whose every post this fold has seen (empty at first).
  const SeqRun& run() const { return run_; }
  /// Whether this fold has taken any read.
  bool started() const { return started_; }

  /// Whether `run` meets or overlaps this fold's run, so that the two make one run without a gap; an
  /// unstarted fold meets any.
  bool meets(const SeqRun& run) const;

  /// Takes the acting records of `posts`, which a read saw as every post of `run`. When `run` meets this
  /// fold's run the two become one; otherwise this fold starts again from `run` alone, and what it knew
  /// apart from it is dropped. A record seen twice (by its sequence number) is kept once.
  void take(const SeqRun& run, const std::vector<SeqPost>& posts);
  /// take() of every record and the run of `other`.
  void take(const OpenFold& other);

  /// Whether the run reaches from `seq` to `high`.
  bool reaches(std::uint64_t seq, std::uint64_t high) const { return run_.low <= seq && run_.high >= high; }

  /// The messages of `posts` (posts of `conv`, in order) that a reader sees, by what this fold knows of
  /// them: no event record (is_event_record), no message a deletion that applies names; a message takes
  /// the body of its latest edit that applies, and its marks say whether one does, which reactions it
  /// shows (fold_reactions, `mine` where `self_user` shows one) and how many replies to it a reader sees.
  /// Right only when the fold reaches from the posts to the channel's newest post.
  FoldedPosts fold(std::string_view conv, const std::vector<SeqPost>& posts,
                   std::string_view self_user) const;

  /// The replies to `root_id` a reader sees (the messages whose `reply_to` names it, folded as fold()
  /// folds), oldest first. Right only when the fold reaches from the root to the channel's newest post.
  FoldedPosts thread(std::string_view conv, std::string_view root_id, std::string_view self_user) const;

 private:
  /// The records of one kind that name one message, ascending by sequence number.
  struct Records {
    std::vector<std::uint64_t> seqs;
    std::vector<WireMessage> records;
    void add(std::uint64_t seq, const WireMessage& m);
  };
  /// What names one message: the records acting on it, and the messages replying to it.
  struct Acting {
    Records edits, deletions, reactions, replies;
  };
  void add(std::uint64_t seq, const WireMessage& m);
  bool deleted(std::string_view conv, const WireMessage& m) const;

  bool started_ = false;
  SeqRun run_;
  std::unordered_map<std::string, Acting> by_target_;  // by the id of the message they name (or answer)
};

}  // namespace velnor
