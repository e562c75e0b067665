/*
 * Converts the server's description of a conversation into the record the core keeps, and carries
 * out the steps that start a new conversation. Incoming records pass through one converter, then
 * the cache, then the store. A new secure conversation goes the other way: group in the engine, id
 * in the stored order, announcement over the transport. Failures come back as values, and nothing
 * already done is rolled back.
 */
#include "core/api/conversations.h"

#include <utility>

#include "core/api/engine_call.h"
#include "proto/client_frame.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_conversation_order(CoreState& state) {
  auto ids = co_await state.store->list_conversations();
  co_return ids;
}

// Copies field by field, so a field added to both record types is lost silently until it is also
// copied here.
ConvMeta conv_meta_of(const proto::ConversationMeta& meta) {
  ConvMeta out;
  out.id = meta.id;
  out.kind = meta.kind;
  out.name = meta.name;
  out.topic = meta.topic;
  out.member_users = meta.member_users;
  out.workspace_id = meta.workspace_id;
  out.owner_user_id = meta.owner_user_id;
  out.archived = meta.archived;
  out.admission = meta.admission;
  out.channel_admins = meta.channel_admins;
  out.moderators = meta.moderators;
  out.mods_only = meta.mods_only;
  out.thread_only = meta.thread_only;
  out.slow_mode_secs = meta.slow_mode_secs;
  out.meeting_gated = meta.meeting_gated;
  out.decorations_enabled = meta.decorations_enabled;
  out.decoration_script = meta.decoration_script;
  out.has_public_view = meta.has_public_view;
  out.plugin_policies.reserve(meta.plugin_policies.size());
  for (const proto::PluginPolicy& p : meta.plugin_policies)
    out.plugin_policies.push_back(PluginPolicy{p.plugin_id, p.enabled, p.create_scope, p.edit_scope});
  out.focus_mode = meta.focus_mode;
  out.focus_viewers = meta.focus_viewers;
  out.unsecured_consent = meta.unsecured_consent;
  out.unsecured_invitee = meta.unsecured_invitee;
  return out;
}

boost::asio::awaitable<CoreResult<ConvMeta>> store_conversation_meta(CoreState& state,
                                                                      const proto::ConversationMeta& meta) {
  // The server record is read only here, before the first wait; everything after works on the
  // converted copy.
  ConvMeta record = conv_meta_of(meta);
  // The cache gets its own copy because the record is still needed for the store and the return
  // value. The cache access ends before the store is awaited.
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache.insert_or_assign(record.id, record); });
  auto stored = co_await state.store->put_conv_meta(record);
  if (!stored) co_return unexpected(std::move(stored).error());
  co_return record;
}

boost::asio::awaitable<CoreResult<void>> send_create_conversation(CoreState& state, std::string id, std::string kind,
                                                                   std::string name, std::string peer,
                                                                   std::string workspace_id) {
  proto::CreateConversationRequest body;
  body.id = std::move(id);
  body.kind = std::move(kind);
  body.name = std::move(name);
  body.peer = std::move(peer);
  body.workspace_id = std::move(workspace_id);
  proto::ClientFrame frame;
  frame.request.emplace(std::move(body));
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> create_secure_conversation(CoreState& state, std::string id,
                                                                     std::string kind, std::string name,
                                                                     std::string peer, std::string workspace_id) {
  // The group comes first: if the engine refuses, the id is neither stored nor announced. If
  // storing the id fails, the group exists but the server has heard nothing.
  auto created = with_engine(state, [&](MlsEngine& engine) { return engine.create_group(mls_bytes(id)); });
  if (!created) co_return unexpected(std::move(created).error());
  auto added = co_await state.store->add_conversation(id);
  if (!added) co_return unexpected(std::move(added).error());
  // The id may be moved only in this last step, since the group and the stored order both needed
  // it.
  auto sent = co_await send_create_conversation(state, std::move(id), std::move(kind), std::move(name),
                                                std::move(peer), std::move(workspace_id));
  co_return sent;
}

}  // namespace velnor::api::conversations
