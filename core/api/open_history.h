#pragma once
// Pages of an open channel's posts, which the server keeps with a sequence number each: the newest page,
// pages before or after a sequence number, the posts around one message, and the pages of posts that
// carry attachments. Each is one request answered by the page of that very channel; pages of another
// channel stay in the stash. Only the newest page is stored, replacing what the channel kept. A page of a
// conversation that carries no posts (open_posts.h) is taken as empty, its posts counted as unsupported.
// History, context and attachment pages are folded (core/open_fold.h): they give the messages a reader sees, with
// their marks, after the reads the channel's fold still needs (core/api/open_fold_reads.h).
//
// Threading: core actor thread, one command at a time.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/records/open_channel_records.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// A page of messages before `before` (0: the newest page) and after `after` (0: no lower bound), as
/// many as `limit` lets the server send. The newest page, when it holds a post, replaces the stored
/// messages of `conv` (all its posts, as they came); a store failure is the result. The messages are the
/// fold of the page's posts, with the decorations they show and their marks; a failed read of the fold
/// is the result.
boost::asio::awaitable<CoreResult<HistoryPage>> open_history_page(CoreState& state, std::string conv,
                                                                  std::uint64_t before, std::uint64_t after,
                                                                  std::uint32_t limit);
/// open_history_page before `before`.
boost::asio::awaitable<CoreResult<HistoryPage>> open_history(CoreState& state, std::string conv, std::uint64_t before,
                                                             std::uint32_t limit);
/// open_history_page after `after`.
boost::asio::awaitable<CoreResult<HistoryPage>> open_history_after(CoreState& state, std::string conv,
                                                                   std::uint64_t after, std::uint32_t limit);
/// A page of the posts with attachments before `before` (0: the newest), undecorated, folded one by one
/// (an attachment deleted is left out, an edited one has its latest body); nothing is stored.
boost::asio::awaitable<CoreResult<HistoryPage>> open_attachments(CoreState& state, std::string conv,
                                                                 std::uint64_t before, std::uint32_t limit);
/// The posts around message `anchor_id`, `radius` to each side as the server reads it, folded as history
/// pages are; nothing is stored.
boost::asio::awaitable<CoreResult<ContextPage>> open_context(CoreState& state, std::string conv, std::string anchor_id,
                                                             std::uint32_t radius);

/// Post `id` of `conv` as the server keeps it (its own record, unfolded: who posted it), read from the
/// context around it; none when that context does not hold it. Nothing is stored or folded.
boost::asio::awaitable<CoreResult<std::optional<WireMessage>>> read_open_post(CoreState& state, std::string conv,
                                                                              std::string id);

/// The thread of `root_id`: the root as the context around it shows it (the fold reaching from it to the
/// newest post), and the replies to it the channel's fold knows, folded. A root the server does not know
/// fails as the context does.
boost::asio::awaitable<CoreResult<ThreadPage>> open_thread(CoreState& state, std::string conv, std::string root_id);

}  // namespace velnor::api::messaging
