#include "core/api/open_history.h"

#include <tuple>
#include <utility>
#include <vector>

#include "core/api/open_channel_replies.h"
#include "core/api/open_fold_reads.h"
#include "core/api/open_posts.h"
#include "core/open_post_message.h"

namespace velnor::api::messaging {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// The posts a context read for one post (a thread's root, a post read for its author) asks for on each
/// side: the post itself is what counts.
constexpr std::uint32_t kOnePostRadius = 1;

/// The sequence numbers of the first and the last post as received; 0 and 0 without posts.
std::pair<std::uint64_t, std::uint64_t> seq_bounds(const std::vector<SeqPost>& posts) {
  if (posts.empty()) return {0, 0};
  return {posts.front().seq, posts.back().seq};
}

}  // namespace

boost::asio::awaitable<CoreResult<HistoryPage>> open_history_page(CoreState& state, std::string conv,
                                                                  std::uint64_t before, std::uint64_t after,
                                                                  std::uint32_t limit) {
  auto reply = co_await open_channel::request_history_page(state, conv, before, after, limit);
  if (!reply) co_return unexpected(std::move(reply).error());
  HistoryPage page;
  page.has_more = reply->has_more;
  std::vector<SeqPost> posts = open_channel::seq_posts(std::move(reply->posts));
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(posts);
  // The newest page is what the channel keeps locally, every post as it came; older and newer pages are
  // never stored, nor is an empty newest page (it would wipe what was kept).
  if (before == 0 && after == 0 && !posts.empty()) {
    std::vector<WireMessage> all;
    all.reserve(posts.size());
    for (const SeqPost& p : posts) all.push_back(p.message);
    auto replaced = co_await state.store->replace_conversation_messages(conv, all);
    if (!replaced) co_return unexpected(std::move(replaced).error());
  }
  open_channel::decorate_posts(state, conv, posts);
  const PageRun read = run_of_page(before, after, posts, page.has_more);
  auto folded = co_await open_channel::folded_read(state, conv, read, posts);
  if (!folded) co_return unexpected(std::move(folded).error());
  page.messages = std::move(folded->messages);
  page.marks = std::move(folded->marks);
  co_return page;
}

boost::asio::awaitable<CoreResult<HistoryPage>> open_history(CoreState& state, std::string conv, std::uint64_t before,
                                                             std::uint32_t limit) {
  auto page = co_await open_history_page(state, std::move(conv), before, 0, limit);
  co_return page;
}

boost::asio::awaitable<CoreResult<HistoryPage>> open_history_after(CoreState& state, std::string conv,
                                                                   std::uint64_t after, std::uint32_t limit) {
  auto page = co_await open_history_page(state, std::move(conv), 0, after, limit);
  co_return page;
}

boost::asio::awaitable<CoreResult<HistoryPage>> open_attachments(CoreState& state, std::string conv,
                                                                 std::uint64_t before, std::uint32_t limit) {
  auto match = open_channel::page_of<proto::OpenAttachments>(conv);
  proto::ClientFrame request = client_frame(proto::OpenAttachmentsRequest{conv, before, limit});
  auto reply = co_await request_reply(state, std::move(request), "open attachments", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  open_channel::keep_posts_of(state, conv, reply->posts);
  HistoryPage page;
  page.has_more = reply->has_more;
  std::vector<SeqPost> posts = open_channel::seq_posts(std::move(reply->posts));
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(posts);
  // Only the posts with a file: the page says nothing of the others, so its posts are folded one by one.
  auto folded = co_await open_channel::folded_scattered(state, conv, posts);
  if (!folded) co_return unexpected(std::move(folded).error());
  page.messages = std::move(folded->messages);
  page.marks = std::move(folded->marks);
  co_return page;
}

boost::asio::awaitable<CoreResult<ContextPage>> open_context(CoreState& state, std::string conv, std::string anchor_id,
                                                             std::uint32_t radius) {
  auto match = open_channel::page_of<proto::OpenContext>(conv);
  proto::ClientFrame request = client_frame(proto::OpenContextRequest{conv, std::move(anchor_id), radius});
  auto reply = co_await request_reply(state, std::move(request), "open context", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  open_channel::keep_posts_of(state, conv, reply->posts);
  ContextPage page;
  page.anchor_id = std::move(reply->anchor_id);
  page.has_more_before = reply->has_more_before;
  page.has_more_after = reply->has_more_after;
  std::vector<SeqPost> posts = open_channel::seq_posts(std::move(reply->posts));
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(posts);
  open_channel::decorate_posts(state, conv, posts);
  const PageRun read = run_of_context(posts, page.has_more_before, page.has_more_after);
  auto folded = co_await open_channel::folded_read(state, conv, read, posts);
  if (!folded) co_return unexpected(std::move(folded).error());
  page.messages = std::move(folded->messages);
  page.marks = std::move(folded->marks);
  co_return page;
}

boost::asio::awaitable<CoreResult<std::optional<WireMessage>>> read_open_post(CoreState& state, std::string conv,
                                                                              std::string id) {
  using Out = std::optional<WireMessage>;
  auto match = open_channel::page_of<proto::OpenContext>(conv);
  proto::ClientFrame request = client_frame(proto::OpenContextRequest{conv, id, kOnePostRadius});
  auto reply = co_await request_reply(state, std::move(request), "open context", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  for (proto::OpenPost& post : reply->posts) {
    if (post.id == id) co_return Out(open_post_to_wire_message(std::move(post)));
  }
  co_return Out();
}

boost::asio::awaitable<CoreResult<ThreadPage>> open_thread(CoreState& state, std::string conv, std::string root_id) {
  // The context around the root, folded, brings the fold from the root to the newest post, where every
  // reply to it stands.
  auto context = co_await open_context(state, conv, root_id, kOnePostRadius);
  if (!context) co_return unexpected(std::move(context).error());
  ThreadPage thread;
  for (std::size_t i = 0; i < context->messages.size(); ++i) {
    if (context->messages[i].id != root_id) continue;
    thread.root = std::move(context->messages[i]);
    thread.root_marks = std::move(context->marks[i]);
    break;
  }
  FoldedPosts replies = open_channel::fold_thread(state, conv, root_id);
  thread.replies = std::move(replies.messages);
  thread.marks = std::move(replies.marks);
  co_return thread;
}

}  // namespace velnor::api::messaging
