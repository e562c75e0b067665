#include <utility>

#include "core/api/local_state.h"
#include "core/api/message_history.h"
#include "core/api/open_channel.h"
#include "core/api/open_channel_replies.h"
#include "core/api/open_fold_reads.h"
#include "core/api/open_posts.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<std::vector<WireMessage>> list_pinned(CoreState& state, std::string conv) {
  auto match = reply_about<proto::PinnedMessages>(conv);
  proto::ClientFrame request = client_frame(proto::ListPinnedRequest{conv});
  auto reply = co_await request_checked<proto::PinnedMessages>(state, std::move(request), "list pinned", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  // A conversation of this device's groups: the server names the pinned ids, and what is shown of each is
  // this device's own copy, as its history folds it (none when it holds none, or the message is deleted);
  // the server's text for it is never taken.
  std::vector<std::string> pinned_ids;
  if (!is_open_or_unsecured_conv(conv)) {
    for (const proto::OpenPost& post : reply->posts) pinned_ids.push_back(post.id);
  }
  keep_posts_of(state, conv, reply->posts);
  if (!pinned_ids.empty()) {
    std::vector<WireMessage> out;
    for (std::string& id : pinned_ids) {
      auto window = co_await messaging::message_window(state, conv, id, 0);
      if (!window) co_return unexpected(std::move(window).error());
      if (!*window) continue;
      for (WireMessage& m : (*window)->messages) {
        if (m.id == id) out.push_back(std::move(m));
      }
    }
    co_return out;
  }
  std::vector<SeqPost> posts = seq_posts(std::move(reply->posts));
  // Decorated as posts of the channel asked about, whatever channel the reply names; folded as its pages
  // are, so a pin shows its author's latest words and a deleted post is no pin.
  decorate_posts(state, conv, posts);
  auto folded = co_await folded_scattered(state, conv, posts);
  if (!folded) co_return unexpected(std::move(folded).error());
  co_return std::move(folded->messages);
}

Op<void> pin_message(CoreState& state, std::string conv, std::string message_id) {
  auto match = reply_about_message<proto::MessagePinned>(conv, message_id);
  proto::ClientFrame request = client_frame(proto::PinMessageRequest{std::move(conv), std::move(message_id)});
  auto done = co_await request_acknowledged<proto::MessagePinned>(state, std::move(request), "pin message", match);
  co_return done;
}

Op<void> unpin_message(CoreState& state, std::string conv, std::string message_id) {
  auto match = reply_about_message<proto::MessagePinned>(conv, message_id);
  proto::ClientFrame request = client_frame(proto::UnpinMessageRequest{std::move(conv), std::move(message_id)});
  auto done = co_await request_acknowledged<proto::MessagePinned>(state, std::move(request), "unpin message", match);
  co_return done;
}

Op<MergeResult> merge_channels(CoreState& state, std::string conv, std::string to_conv, std::string name,
                               std::string note) {
  const std::string asked = conv, asked_to = to_conv;  // their folds are forgotten once the server moved posts
  auto match = reply_about<proto::ChannelsMerged>(conv);
  proto::ClientFrame request = client_frame(
      proto::MergeChannelsRequest{std::move(conv), std::move(to_conv), std::move(name), std::move(note)});
  auto reply = co_await request_checked<proto::ChannelsMerged>(state, std::move(request), "merge channels", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  forget_fold(state, asked);
  forget_fold(state, asked_to);
  co_return MergeResult{std::move(reply->name), reply->moved, reply->members_added};
}

Op<RerouteResult> reroute_messages(CoreState& state, std::string conv, std::string to_conv,
                                   std::vector<std::string> message_ids, std::string note, std::string to_reply_to,
                                   bool as_thread) {
  const std::string asked = conv, asked_to = to_conv;  // their folds are forgotten once the server moved posts
  auto match = reply_about<proto::MessagesRerouted>(conv);
  proto::ClientFrame request =
      client_frame(proto::RerouteMessagesRequest{std::move(conv), std::move(to_conv), std::move(message_ids),
                                                 std::move(note), std::move(to_reply_to), as_thread});
  auto reply =
      co_await request_checked<proto::MessagesRerouted>(state, std::move(request), "reroute messages", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  forget_fold(state, asked);
  forget_fold(state, asked_to);
  co_return RerouteResult{std::move(reply->moved_ids), reply->moved, std::move(reply->root_id)};
}

Op<ConsolidateResult> consolidate_thread(CoreState& state, std::string conv, std::vector<std::string> message_ids,
                                         std::string root_id, std::string note) {
  const std::string asked = conv;  // its fold is forgotten once the server moved its posts
  auto match = reply_about<proto::ThreadConsolidated>(conv);
  proto::ClientFrame request = client_frame(
      proto::ConsolidateThreadRequest{std::move(conv), std::move(message_ids), std::move(root_id), std::move(note)});
  auto reply =
      co_await request_checked<proto::ThreadConsolidated>(state, std::move(request), "consolidate thread", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  forget_fold(state, asked);
  co_return ConsolidateResult{std::move(reply->root_id), std::move(reply->folded_ids), reply->folded};
}

Op<void> set_focus_mode(CoreState& state, std::string conv, bool focus_mode) {
  auto match = reply_about<proto::FocusModeSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetFocusModeRequest{std::move(conv), focus_mode});
  auto done = co_await request_acknowledged<proto::FocusModeSet>(state, std::move(request), "set focus mode", match);
  co_return done;
}

Op<std::uint32_t> release_focus_thread(CoreState& state, std::string conv, std::string root_id) {
  const std::string asked = conv;  // its fold is forgotten once the server moved its posts
  auto match = match_kind_if<proto::FocusThreadReleased>([conv, root_id](const proto::FocusThreadReleased& r) {
    return !names_another(r.conv, conv) && !names_another(r.root_id, root_id);
  });
  proto::ClientFrame request = client_frame(proto::ReleaseFocusThreadRequest{std::move(conv), std::move(root_id)});
  auto reply = co_await request_checked<proto::FocusThreadReleased>(state, std::move(request),
                                                                    "release focus thread", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  forget_fold(state, asked);
  co_return reply->released;
}

}  // namespace velnor::api::open_channel
