#include "core/api/open_history.h"

#include <tuple>
#include <utility>
#include <vector>

#include "core/api/open_channel_replies.h"
#include "core/api/open_fold_reads.h"
#include "core/api/open_posts.h"
#include "core/message_decorations.h"
#include "core/open_post_message.h"

namespace velnor::api::messaging {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// The sequence numbers of the first and the last post as received; 0 and 0 without posts.
template <class Post>
std::pair<std::uint64_t, std::uint64_t> seq_bounds(const std::vector<Post>& posts) {
  if (posts.empty()) return {0, 0};
  return {posts.front().seq, posts.back().seq};
}

std::vector<WireMessage> converted(std::vector<proto::OpenPost>& posts) {
  std::vector<WireMessage> out;
  out.reserve(posts.size());
  for (proto::OpenPost& post : posts) out.push_back(open_post_to_wire_message(std::move(post)));
  return out;
}

/// Gives each post the decorations it shows in `conv` (what its sender attached, then the channel's
/// script), before the fold gives an edited one its latest body, as the stored histories do.
void decorate(CoreState& state, const std::string& conv, std::vector<SeqPost>& posts) {
  for (SeqPost& p : posts) p.message.decorations = apply_message_decorations(state, conv, p.message);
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
  decorate(state, conv, posts);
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
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(reply->posts);
  page.has_more = reply->has_more;
  page.messages = converted(reply->posts);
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
  decorate(state, conv, posts);
  const PageRun read = run_of_context(posts, page.has_more_before, page.has_more_after);
  auto folded = co_await open_channel::folded_read(state, conv, read, posts);
  if (!folded) co_return unexpected(std::move(folded).error());
  page.messages = std::move(folded->messages);
  page.marks = std::move(folded->marks);
  co_return page;
}

}  // namespace velnor::api::messaging
