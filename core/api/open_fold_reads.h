#pragma once
// Folding what an open channel's reads give (core/open_fold.h): before the posts of a page, of the context
// around a message or of a search are folded, the channel's fold must reach from them to the channel's
// newest post. What it lacks is read from the server, forward, in pages of kFoldReadLimit posts: from the
// read up to the run the fold already holds, then from that run's end to the newest post. A page read
// after the newest one, or after the one before, so costs one request more, which finds the posts that
// came since; a jump into older history reads once what lies between it and what the fold holds, and
// later pages of that stretch cost nothing more. Nothing the fold reads of its own is stored.
//
// Threading: core actor thread, one command at a time.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/open_fold.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::open_channel {

/// The posts asked for by each read the fold makes of its own.
inline constexpr std::uint32_t kFoldReadLimit = 500;

/// One history page of `conv` from the server, as open_history asks for it (label "open history"):
/// the page naming that very channel; its posts dropped when `conv` takes none (open_posts.h).
boost::asio::awaitable<CoreResult<proto::OpenHistory>> request_history_page(CoreState& state,
                                                                            const std::string& conv,
                                                                            std::uint64_t before,
                                                                            std::uint64_t after,
                                                                            std::uint32_t limit);

/// `posts` as messages with their sequence numbers, in order.
std::vector<SeqPost> seq_posts(std::vector<proto::OpenPost> posts);

/// Forgets what the fold of `conv` knows: the server moved its posts (a reroute, a merge, a thread
/// gathered or released), so the run it held no longer says what the channel holds. The next read starts
/// it again.
void forget_fold(CoreState& state, std::string_view conv);

/// Gives each of `posts` the decorations it shows in `conv` (what its sender attached, then the channel's
/// script), before the fold gives an edited one its latest body, as the stored histories do.
void decorate_posts(CoreState& state, const std::string& conv, std::vector<SeqPost>& posts);

/// Takes `posts`, which a read of `conv` saw as every post of `read`, into the channel's fold, and reads
/// what the fold then lacks to reach from them to the newest post. A failed read is the result; what was
/// taken stays.
boost::asio::awaitable<CoreResult<void>> reach_newest(CoreState& state, const std::string& conv, PageRun read,
                                                      const std::vector<SeqPost>& posts);

/// Brings the fold of `conv` to reach from the oldest of `posts` (posts found anywhere in the channel: its
/// pins, a page of its attachments, its search hits), each seen alone, to the newest post. Nothing is read
/// for no posts.
boost::asio::awaitable<CoreResult<void>> reach_from_oldest(CoreState& state, const std::string& conv,
                                                           const std::vector<SeqPost>& posts);

/// reach_from_oldest(), then fold_posts(): the messages a reader sees of posts found anywhere in the
/// channel. Nothing is read when none of them is a message to show.
boost::asio::awaitable<CoreResult<FoldedPosts>> folded_scattered(CoreState& state, const std::string& conv,
                                                                 const std::vector<SeqPost>& posts);

/// The fold of `posts` by what the channel's fold knows (OpenFold::fold), `mine` for the signed-in user.
/// Call after reach_newest() for the same posts.
FoldedPosts fold_posts(CoreState& state, const std::string& conv, const std::vector<SeqPost>& posts);

/// The replies to `root_id` the channel's fold knows, folded (OpenFold::thread). Call after the fold was
/// brought to reach from the root to the newest post.
FoldedPosts fold_thread(CoreState& state, const std::string& conv, const std::string& root_id);

/// reach_newest(), then fold_posts(): the messages a reader sees of a read that saw `read` whole. A read
/// with no message to show reads nothing more; its records join the fold only where they meet its run.
boost::asio::awaitable<CoreResult<FoldedPosts>> folded_read(CoreState& state, const std::string& conv,
                                                            PageRun read, const std::vector<SeqPost>& posts);

}  // namespace velnor::api::open_channel
