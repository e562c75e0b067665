/*
 * Each setter builds a matcher for its channel or message, sends the request and waits for the
 * matching reply. What the server confirmed, not what was asked for, is then applied locally. The
 * two channel settings share update_cached_decoration_meta, a message's decorations go through the
 * step used for server pushes, and the public view is only returned.
 */
#include <utility>

#include "core/api/open_channel.h"
#include "core/api/open_channel_replies.h"
#include "core/events/server_push.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

// Reading and setting the public view are answered by the same reply type, so one helper serves
// both and only the request and the label differ. The matcher takes conv over, so the request must
// already hold its own copy.
Op<PublicView> public_view(CoreState& state, proto::ClientFrame request, std::string conv, std::string_view label) {
  auto match = reply_about<proto::PublicViewState>(std::move(conv));
  auto reply = co_await request_checked<proto::PublicViewState>(state, std::move(request), label, match);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return PublicView{reply->enabled, std::move(reply->token)};
}

}  // namespace

Op<PublicView> get_public_view(CoreState& state, std::string conv) {
  proto::ClientFrame request = client_frame(proto::GetPublicViewRequest{conv});
  auto view = co_await public_view(state, std::move(request), std::move(conv), "get public view");
  co_return view;
}

Op<PublicView> set_public_view(CoreState& state, std::string conv, bool enabled) {
  proto::ClientFrame request = client_frame(proto::SetPublicViewRequest{conv, enabled});
  auto view = co_await public_view(state, std::move(request), std::move(conv), "set public view");
  co_return view;
}

Op<void> set_channel_decorations(CoreState& state, std::string conv, std::vector<std::string> enabled_kinds) {
  // conv is copied into the matcher and the request because it is needed again after the reply, to
  // find the cached entry.
  auto match = reply_about<proto::ChannelDecorationsSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetChannelDecorationsRequest{conv, std::move(enabled_kinds)});
  auto reply = co_await request_checked<proto::ChannelDecorationsSet>(state, std::move(request),
                                                                      "set channel decorations", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The kinds as the server confirmed them, which may differ from those sent.
  std::optional<std::vector<std::string>> confirmed(std::move(reply->enabled_kinds));
  // The absent second value leaves the cached script alone. If two kinds were sent and the server
  // confirmed one, the cache and the store end up with that one.
  auto updated = co_await update_cached_decoration_meta(state, conv, std::move(confirmed), std::nullopt);
  co_return updated;
}

Op<void> set_channel_decoration_script(CoreState& state, std::string conv, std::string script_json) {
  auto match = reply_about<proto::ChannelDecorationScriptSet>(conv);
  proto::ClientFrame request = client_frame(proto::SetChannelDecorationScriptRequest{conv, std::move(script_json)});
  auto reply = co_await request_checked<proto::ChannelDecorationScriptSet>(state, std::move(request),
                                                                           "set channel decoration script", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  std::optional<std::string> confirmed(std::move(reply->script_json));
  auto updated = co_await update_cached_decoration_meta(state, conv, std::nullopt, std::move(confirmed));
  co_return updated;
}

Op<void> set_message_decorations(CoreState& state, std::string conv, std::string message_id,
                                 std::string decorations_json) {
  // Built first, because the next statement moves both ids into the request.
  auto match = reply_about_message<proto::MessageDecorationsSet>(conv, message_id);
  proto::ClientFrame request = client_frame(
      proto::SetMessageDecorationsRequest{std::move(conv), std::move(message_id), std::move(decorations_json)});
  auto reply = co_await request_checked<proto::MessageDecorationsSet>(state, std::move(request),
                                                                      "set message decorations", match);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The same local step as the server's push of such a change, so the interface sees one kind of event.
  co_await apply_message_decorations_set(state, std::move(*reply));
  // Reached only after the server confirmed the change; the local step gives no result that could
  // turn this into a failure.
  co_return CoreResult<void>{};
}

// conv is a reference held by a coroutine, so the caller's string must live until the await ends.
// The setters above await at once with a string in their own frame.
Op<void> update_cached_decoration_meta(CoreState& state, const std::string& conv,
                                       std::optional<std::vector<std::string>> kinds,
                                       std::optional<std::string> script) {
  // The entry is changed and copied in one access to the cache. The wait on the store below then
  // works on the copy, and no reference into the cache outlives the callback.
  std::optional<ConvMeta> updated = state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) -> std::optional<ConvMeta> {
    auto it = cache.find(conv);
    if (it == cache.end()) return std::nullopt;
    // Only an absent value means "leave as is". A present but empty list is assigned like any
    // other and clears the cached kinds; the same goes for an empty script.
    if (kinds) it->second.decorations_enabled = std::move(*kinds);
    if (script) it->second.decoration_script = std::move(*script);
    return it->second;
  });
  if (!updated) co_return CoreResult<void>{};
  // The whole entry is written, including fields this call did not touch, so the stored record
  // also takes earlier changes made only in the cache, such as a new name from rename_channel.
  auto stored = co_await state.store->put_conv_meta(*updated);
  co_return stored;
}

}  // namespace velnor::api::open_channel
