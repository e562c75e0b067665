// The server's search over open channels, folded as the channels' pages are (core/open_fold.h). The server
// matches the text of every post it keeps, acting records included, and knows nothing of who may edit a
// message: an edit record's text is found as a post of its own under its sender's name, and a message is
// found by a text it no longer shows. Each hit is therefore folded by its channel's fold, which is first
// brought to reach from the channel's oldest hit to its newest post.

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/open_channel.h"
#include "core/api/open_fold_reads.h"
#include "core/api/open_history.h"
#include "core/api/open_posts.h"
#include "core/api/request.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"
#include "proto/client_frame.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// The posts the context of an edited message asks for on each side: the message itself is what counts.
constexpr std::uint32_t kEditedHitRadius = 1;

struct ChannelHit {
  std::string conv;
  SeqPost post;
};

bool shows_query(const WireMessage& m, const std::string& wanted) {
  return search_text(m.body).find(wanted) != std::string::npos;
}

/// The message `id` of `conv` as a reader sees it, when it is edited by an edit that applies and shows
/// `wanted`; none otherwise, also when it cannot be read.
boost::asio::awaitable<std::optional<WireMessage>> edited_message(CoreState& state, const std::string& conv,
                                                                  const std::string& id,
                                                                  const std::string& wanted) {
  using Out = std::optional<WireMessage>;
  auto context = co_await messaging::open_context(state, conv, id, kEditedHitRadius);
  if (!context) co_return Out();
  for (std::size_t i = 0; i < context->messages.size(); ++i) {
    WireMessage& m = context->messages[i];
    if (m.id == id && context->marks[i].edited && shows_query(m, wanted)) co_return Out(std::move(m));
  }
  co_return Out();
}

}  // namespace

Op<std::vector<SearchHit>> search_open(CoreState& state, std::string query, std::optional<std::string> conv) {
  const std::string wanted = search_text(query);
  // The search's limit (field 2) is the server's own: the client never sets it.
  proto::ClientFrame request = client_frame(proto::OpenSearchRequest{std::move(query), 0, conv.value_or("")});
  auto reply =
      co_await request_reply(state, std::move(request), "open search", match_kind<proto::OpenSearchResults>);
  if (!reply) co_return unexpected(std::move(reply).error());

  std::vector<ChannelHit> hits;
  hits.reserve(reply->results.size());
  for (proto::OpenPost& post : reply->results) {
    if (!takes_open_post(state, post.conv)) continue;
    std::string channel = post.conv;
    std::vector<proto::OpenPost> one;
    one.push_back(std::move(post));
    SeqPost p = std::move(seq_posts(std::move(one)).front());
    // Hits may span channels: each is decorated as a post of its own channel.
    p.message.decorations = apply_message_decorations(state, channel, p.message);
    hits.push_back(ChannelHit{std::move(channel), std::move(p)});
  }

  // Each channel's fold reaches from its oldest hit to the newest post.
  std::map<std::string, std::vector<SeqPost>> by_channel;
  for (const ChannelHit& h : hits) by_channel[h.conv].push_back(h.post);
  for (const auto& [channel, posts] : by_channel) {
    auto done = co_await reach_from_oldest(state, channel, posts);
    if (!done) co_return unexpected(std::move(done).error());
  }

  std::vector<SearchHit> out;
  std::set<std::pair<std::string, std::string>> given;  // (channel, message id), each hit once
  for (ChannelHit& h : hits) {
    std::optional<WireMessage> found;
    if (is_visible_message(h.post.message)) {
      FoldedPosts folded = fold_posts(state, h.conv, {h.post});
      if (folded.messages.empty()) continue;  // deleted
      if (folded.marks.front().edited && !shows_query(folded.messages.front(), wanted)) continue;
      found = std::move(folded.messages.front());
    } else if (h.post.message.edit_target) {
      found = co_await edited_message(state, h.conv, *h.post.message.edit_target, wanted);
    }
    if (!found || !given.emplace(h.conv, found->id).second) continue;
    out.push_back(SearchHit{std::move(h.conv), std::move(*found)});
  }
  co_return out;
}

}  // namespace velnor::api::open_channel
