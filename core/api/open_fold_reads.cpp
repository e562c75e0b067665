#include "core/api/open_fold_reads.h"

#include <algorithm>
#include <utility>

#include "core/api/local_state.h"
#include "core/api/open_channel_replies.h"
#include "core/api/open_posts.h"
#include "core/api/request.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"
#include "core/open_post_message.h"
#include "proto/client_frame.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// A forward read of `conv` above `after`, as its posts and the run it saw.
struct ForwardRead {
  std::vector<SeqPost> posts;
  PageRun run;
};

boost::asio::awaitable<CoreResult<ForwardRead>> read_after(CoreState& state, const std::string& conv,
                                                           std::uint64_t after) {
  auto page = co_await request_history_page(state, conv, 0, after, kFoldReadLimit);
  if (!page) co_return unexpected(std::move(page).error());
  ForwardRead out;
  out.posts = seq_posts(std::move(page->posts));
  out.run = run_of_page(0, after, out.posts, page->has_more);
  // A server that says more follow but gives nothing beyond `after` would be read for ever: what it gave
  // is taken as all there is.
  if (!out.run.to_newest && (out.posts.empty() || out.posts.back().seq <= after)) out.run.to_newest = true;
  co_return out;
}

/// Whether the channel's fold took `walk`: it meets the fold's run, or it reaches the newest post (and
/// then what the fold knew apart from it is dropped).
bool joined(CoreState& state, const std::string& conv, const OpenFold& walk, bool walk_to_newest) {
  return state.open_folds.with([&](TextMap<OpenFold>& folds) {
    OpenFold& fold = folds[conv];
    if (!fold.meets(walk.run()) && !walk_to_newest) return false;
    fold.take(walk);
    return true;
  });
}

}  // namespace

boost::asio::awaitable<CoreResult<proto::OpenHistory>> request_history_page(CoreState& state,
                                                                            const std::string& conv,
                                                                            std::uint64_t before,
                                                                            std::uint64_t after,
                                                                            std::uint32_t limit) {
  auto match = page_of<proto::OpenHistory>(conv);
  proto::ClientFrame request = client_frame(proto::OpenHistoryRequest{conv, before, limit, after});
  auto reply = co_await request_reply(state, std::move(request), "open history", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  keep_posts_of(state, conv, reply->posts);
  co_return std::move(*reply);
}

std::vector<SeqPost> seq_posts(std::vector<proto::OpenPost> posts) {
  std::vector<SeqPost> out;
  out.reserve(posts.size());
  for (proto::OpenPost& post : posts) {
    const std::uint64_t seq = post.seq;
    out.push_back(SeqPost{seq, open_post_to_wire_message(std::move(post))});
  }
  return out;
}

void forget_fold(CoreState& state, std::string_view conv) {
  state.open_folds.with([&](TextMap<OpenFold>& folds) { folds.erase(std::string(conv)); });
}

void decorate_posts(CoreState& state, const std::string& conv, std::vector<SeqPost>& posts) {
  for (SeqPost& p : posts) p.message.decorations = apply_message_decorations(state, conv, p.message);
}

boost::asio::awaitable<CoreResult<void>> reach_newest(CoreState& state, const std::string& conv, PageRun read,
                                                      const std::vector<SeqPost>& posts) {
  // First forward from the read until it meets what the fold holds (or reaches the newest post).
  OpenFold walk;
  walk.take(read.run, posts);
  bool to_newest = read.to_newest;
  while (!joined(state, conv, walk, to_newest)) {
    auto next = co_await read_after(state, conv, walk.run().high);
    if (!next) co_return unexpected(std::move(next).error());
    walk.take(next->run.run, next->posts);
    to_newest = next->run.to_newest;
  }
  // Then from the end of the fold's run to the newest post.
  while (!to_newest) {
    const std::uint64_t high =
        state.open_folds.with([&](TextMap<OpenFold>& folds) { return folds[conv].run().high; });
    auto next = co_await read_after(state, conv, high);
    if (!next) co_return unexpected(std::move(next).error());
    state.open_folds.with([&](TextMap<OpenFold>& folds) { folds[conv].take(next->run.run, next->posts); });
    to_newest = next->run.to_newest;
  }
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> reach_from_oldest(CoreState& state, const std::string& conv,
                                                           const std::vector<SeqPost>& posts) {
  if (posts.empty()) co_return CoreResult<void>{};
  const auto oldest = std::min_element(posts.begin(), posts.end(),
                                       [](const SeqPost& a, const SeqPost& b) { return a.seq < b.seq; });
  const PageRun read{SeqRun{oldest->seq, oldest->seq}, false};
  const std::vector<SeqPost> seen{*oldest};
  auto reached = co_await reach_newest(state, conv, read, seen);
  co_return reached;
}

boost::asio::awaitable<CoreResult<FoldedPosts>> folded_scattered(CoreState& state, const std::string& conv,
                                                                 const std::vector<SeqPost>& posts) {
  if (std::none_of(posts.begin(), posts.end(), [](const SeqPost& p) { return is_visible_message(p.message); })) {
    co_return FoldedPosts{};
  }
  auto reached = co_await reach_from_oldest(state, conv, posts);
  if (!reached) co_return unexpected(std::move(reached).error());
  co_return fold_posts(state, conv, posts);
}

FoldedPosts fold_posts(CoreState& state, const std::string& conv, const std::vector<SeqPost>& posts) {
  const std::string self_user = core_self_user_id(state);
  return state.open_folds.with(
      [&](TextMap<OpenFold>& folds) { return folds[conv].fold(conv, posts, self_user); });
}

FoldedPosts fold_thread(CoreState& state, const std::string& conv, const std::string& root_id) {
  const std::string self_user = core_self_user_id(state);
  return state.open_folds.with(
      [&](TextMap<OpenFold>& folds) { return folds[conv].thread(conv, root_id, self_user); });
}

boost::asio::awaitable<CoreResult<FoldedPosts>> folded_read(CoreState& state, const std::string& conv,
                                                            PageRun read, const std::vector<SeqPost>& posts) {
  // A read with nothing to show needs no fold: it is taken only where it adds to the run held.
  if (std::none_of(posts.begin(), posts.end(),
                   [](const SeqPost& p) { return is_visible_message(p.message); })) {
    state.open_folds.with([&](TextMap<OpenFold>& folds) {
      const auto it = folds.find(conv);
      if (it != folds.end() && it->second.meets(read.run)) it->second.take(read.run, posts);
    });
    co_return FoldedPosts{};
  }
  auto reached = co_await reach_newest(state, conv, read, posts);
  if (!reached) co_return unexpected(std::move(reached).error());
  co_return fold_posts(state, conv, posts);
}

}  // namespace velnor::api::open_channel
