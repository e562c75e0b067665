/*
 * Puts the two lists of user ids into one outer vector, dropped before invited, so that the
 * generic encoder writes nested arrays.
 */
#include "desktop/views/open_channel_admin_views.h"

#include <utility>
#include <vector>

#include "json/record.h"

namespace velnor::desktop {

std::string transfer_result_json(commands::TransferResult&& result) {
  const std::vector<std::vector<std::string>> pair = {std::move(result.dropped), std::move(result.invited)};
  return json::to_text(pair);
}

}  // namespace velnor::desktop
