#include "desktop/views/view_records.h"

namespace velnor::json {

void encode(Writer& w, const desktop::MessageList& list) {
  // The views go through their own writer, straight into the writer's buffer.
  std::string text;
  desktop::message_view_list_serialize(list.items, text);
  w.raw(text);
}

}  // namespace velnor::json
