#include "core/api/open_history.h"

#include <tuple>
#include <utility>
#include <vector>

#include "core/api/open_channel_replies.h"
#include "core/api/open_posts.h"
#include "core/open_post_message.h"

namespace velnor::api::messaging {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// The sequence numbers of the first and the last post as received; 0 and 0 without posts.
std::pair<std::uint64_t, std::uint64_t> seq_bounds(const std::vector<proto::OpenPost>& posts) {
  if (posts.empty()) return {0, 0};
  return {posts.front().seq, posts.back().seq};
}

std::vector<WireMessage> converted(std::vector<proto::OpenPost>& posts) {
  std::vector<WireMessage> out;
  out.reserve(posts.size());
  for (proto::OpenPost& post : posts) out.push_back(open_post_to_wire_message(std::move(post)));
  return out;
}

/// The messages the interface shows of `all`, as messages of `conv`.
std::vector<WireMessage> shown(CoreState& state, const std::string& conv, std::vector<WireMessage> all) {
  std::vector<WireMessage> out;
  out.reserve(all.size());
  for (WireMessage& m : all) {
    if (auto s = open_channel::shown_message(state, conv, std::move(m))) out.push_back(std::move(*s));
  }
  return out;
}

}  // namespace

boost::asio::awaitable<CoreResult<HistoryPage>> open_history_page(CoreState& state, std::string conv,
                                                                  std::uint64_t before, std::uint64_t after,
                                                                  std::uint32_t limit) {
  auto match = open_channel::page_of<proto::OpenHistory>(conv);
  proto::ClientFrame request = client_frame(proto::OpenHistoryRequest{conv, before, limit, after});
  auto reply = co_await request_reply(state, std::move(request), "open history", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  open_channel::keep_posts_of(state, conv, reply->posts);
  HistoryPage page;
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(reply->posts);
  page.has_more = reply->has_more;
  std::vector<WireMessage> all = converted(reply->posts);
  // The newest page is what the channel keeps locally; older and newer pages are never stored, nor is an
  // empty newest page (it would wipe what was kept).
  if (before == 0 && after == 0 && !all.empty()) {
    auto replaced = co_await state.store->replace_conversation_messages(conv, all);
    if (!replaced) co_return unexpected(std::move(replaced).error());
  }
  page.messages = shown(state, conv, std::move(all));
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
  std::tie(page.oldest_seq, page.newest_seq) = seq_bounds(reply->posts);
  page.anchor_id = std::move(reply->anchor_id);
  page.has_more_before = reply->has_more_before;
  page.has_more_after = reply->has_more_after;
  page.messages = shown(state, conv, converted(reply->posts));
  co_return page;
}

}  // namespace velnor::api::messaging
