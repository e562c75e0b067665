#pragma once
// Which frame answers an open-channel request. Most reply kinds of these requests are also what the server
// pushes when someone else changes a channel, so the first frame of the awaited kind is not necessarily
// the answer: a reply is the answer only when the channel it names (and the member or message, for the
// requests that name one) is the one asked about. A frame about another target stays in the stash, in
// place, and is applied as a push later. A reply that leaves a target empty names none and is taken.

#include <optional>
#include <string>
#include <string_view>

#include "core/api/checked_reply.h"

namespace velnor::api::open_channel {

/// A matcher of `Reply` frames about channel `conv`.
template <class Reply>
auto reply_about(std::string conv) {
  return match_kind_if<Reply>([conv = std::move(conv)](const Reply& r) { return !names_another(r.conv, conv); });
}

/// A matcher of `Reply` frames about member `user` of channel `conv`.
template <class Reply>
auto reply_about_member(std::string conv, std::string user) {
  return match_kind_if<Reply>([conv = std::move(conv), user = std::move(user)](const Reply& r) {
    return !names_another(r.conv, conv) && !names_another(r.user_id, user);
  });
}

/// A matcher of `Reply` frames about message `message_id` of channel `conv`.
template <class Reply>
auto reply_about_message(std::string conv, std::string message_id) {
  return match_kind_if<Reply>([conv = std::move(conv), id = std::move(message_id)](const Reply& r) {
    return !names_another(r.conv, conv) && !names_another(r.message_id, id);
  });
}

/// A matcher of pages of `conv` alone: the page's channel must equal it byte for byte, an empty one
/// included, since a page of another channel must never be shown or stored as this one's.
template <class Page>
auto page_of(std::string conv) {
  return match_kind_if<Page>([conv = std::move(conv)](const Page& p) { return p.conv == conv; });
}

}  // namespace velnor::api::open_channel
