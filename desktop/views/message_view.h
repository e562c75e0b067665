#pragma once
// Message views: how a conversation entry reaches the web interface. A view holds exactly the fields of a
// WireMessage and is written under camelCase keys, with "body" just before "sentAt". Views are only written.

#include <string>
#include <vector>

#include "core/wire_message.h"

namespace velnor::desktop {

/// The interface's form of a WireMessage. It is the same record, so converting a list moves nothing and
/// copies no text.
using MessageView = WireMessage;

/// A search hit in the open channels: the conversation that holds the message, and the message.
struct OpenSearchHit {
  std::string conversation;
  MessageView message;
};

/// The views of `records`, in order, reusing their storage.
std::vector<MessageView> to_message_views(std::vector<WireMessage>&& records) noexcept;

/// Appends the 26 entries of `v` to an object being written. `after_entries` says whether the object
/// already holds entries, in which case a comma goes first. Neither opens nor closes the object.
void wire_message_camel_serialize(const MessageView& v, std::string& out, bool after_entries);

/// Appends `v` as a JSON object.
void message_view_serialize(const MessageView& v, std::string& out);

/// Appends `hit` as one flat object: "conversation", then the 26 entries of its view.
void open_search_hit_serialize(const OpenSearchHit& hit, std::string& out);

/// Appends a JSON array of views; an empty list gives "[]".
void message_view_list_serialize(const std::vector<MessageView>& views, std::string& out);

/// Appends a JSON array of hits.
void open_search_hit_list_serialize(const std::vector<OpenSearchHit>& hits, std::string& out);

/// A whole list result as JSON text, in a buffer that starts with room for kListResultReserve bytes.
inline constexpr std::size_t kListResultReserve = 128;
std::string message_view_list_json(const std::vector<MessageView>& views);
std::string open_search_hit_list_json(const std::vector<OpenSearchHit>& hits);

}  // namespace velnor::desktop
