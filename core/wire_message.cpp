/*
 * Turns WireMessage into JSON and back through one field table, which the writer, the decoder and
 * the key lookup share. The list readers build on the single-record reader: one opens the array
 * and checks the end of the text, the other loops over the elements. The first error ends the work
 * and is passed up unchanged.
 */
#include "core/wire_message.h"

#include "json/record.h"

namespace velnor {
using M = WireMessage;
}

template <>
struct velnor::json::Record<velnor::WireMessage> {
  static constexpr std::string_view expecting = "struct WireMessage";
  // The order is part of the format: keys are written in it, the positional array form is read by
  // it, and field numbers are the index plus one. An entry inserted in the middle would shift all
  // later ones.
  static constexpr Field<M> fields[] = {
      required<&M::id>("id"),
      required<&M::sender>("sender"),
      field<&M::sender_user>("sender_user"),
      field<&M::body>("body"),
      field<&M::reply_to>("reply_to"),
      field<&M::react_target>("react_target"),
      field<&M::react_remove>("react_remove"),
      field<&M::edit_target>("edit_target"),
      field<&M::delete_target>("delete_target"),
      field<&M::attachment>("attachment"),
      field<&M::meeting>("meeting"),
      field<&M::link_preview>("link_preview"),
      field<&M::is_action>("is_action"),
      field<&M::forwarded_from>("forwarded_from"),
      field<&M::system_action>("system_action"),
      field<&M::system_actor>("system_actor"),
      field<&M::reroute>("reroute"),
      field<&M::focus>("focus"),
      field<&M::expire_at>("expire_at"),
      field<&M::expire_timer_ms>("expire_timer_ms"),
      field<&M::decorations>("decorations"),
      field<&M::poll>("poll"),
      field<&M::note>("note"),
      field<&M::artifact>("artifact"),
      field<&M::imported>("imported"),
      field<&M::sent_at>("sent_at"),
      field<&M::unverified>("unverified"),
  };
};

namespace velnor {

// Stops the build when the table's length changes, as the documented field numbers end at 27. It
// does not compare the table with the struct's members.
static_assert(std::size(json::Record<WireMessage>::fields) == 27);

void wire_message_serialize(const WireMessage& m, std::string& out) { json::write(out, m); }

Result<WireMessage, json::Error> wire_message_deserialize(json::Reader& reader) {
  WireMessage m;
  if (auto r = json::decode(reader, m); !r) return unexpected(std::move(r).error());
  return m;
}

std::optional<int> wire_message_field(std::string_view key) noexcept {
  const std::size_t i = json::field_index<WireMessage>(key);
  // An index past the table means an unknown key. "id" has index 0 and gives 1; "unverified" has
  // index 26 and gives 27.
  if (i >= std::size(json::Record<WireMessage>::fields)) return std::nullopt;
  return static_cast<int>(i) + 1;
}

Result<std::vector<WireMessage>, json::Error> wire_message_list_deserialize(json::Reader& reader) {
  std::vector<WireMessage> list;
  for (;;) {
    auto more = reader.next_element();
    if (!more) return unexpected(std::move(more).error());
    // False means the closing bracket was consumed, so an empty array returns an empty list on the
    // first pass.
    if (!*more) return list;
    auto m = wire_message_deserialize(reader);
    if (!m) return unexpected(std::move(m).error());
    list.push_back(std::move(*m));
  }
}

Result<std::vector<WireMessage>, json::Error> wire_message_list_from_json(std::string_view text) {
  json::Reader reader(text, json::kRecordMaxDepth);
  if (auto b = reader.begin_array(); !b) return unexpected(std::move(b).error());
  auto list = wire_message_list_deserialize(reader);
  if (!list) return list;
  // Without this, text following the closing bracket would go unnoticed.
  if (auto e = reader.finish(); !e) return unexpected(std::move(e).error());
  return list;
}

}  // namespace velnor
