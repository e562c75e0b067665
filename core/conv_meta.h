#pragma once
// ConvMeta: what the profile database keeps about one conversation.

#include <string>

namespace velnor {

struct ConvMeta {
  std::string workspace_id;
};

}  // namespace velnor
