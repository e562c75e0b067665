#include "core/api/leave_and_delete.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/api/conversation_list.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/forget_conversation.h"
#include "core/api/local_state.h"
#include "core/api/offboard.h"

namespace velnor::api::conversations {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

bool is_unarchived_personal_channel(CoreState& state, const std::string& conv) {
  return state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) {
    auto it = cache.find(conv);
    return it != cache.end() && it->second.kind == kPersonalKind && !it->second.archived;
  });
}

/// Takes the user's other devices that are members out of the group of `conv`; a commit lost to a
/// concurrent one is no failure.
boost::asio::awaitable<CoreResult<void>> offboard_other_devices(CoreState& state, const std::string& conv,
                                                                const std::string& own_device) {
  auto listed = co_await device::my_device_ids(state);
  std::vector<proto::DeviceInfo> devices;
  if (listed) devices = std::move(*listed);
  const MlsBytes group = mls_bytes(conv);
  for (const proto::DeviceInfo& d : devices) {
    if (d.device_id == own_device) continue;
    auto leaf = with_engine(state, [&](MlsEngine& engine) { return engine.find_member(group, mls_bytes(d.device_id)); });
    if (!leaf && leaf.error().kind != CoreError::Kind::NotFound) co_return unexpected(std::move(leaf).error());
    if (!leaf || !*leaf) continue;
    auto removed = co_await try_offboard(state, conv, d.device_id);
    if (!removed) co_return unexpected(std::move(removed).error());
  }
  co_return CoreResult<void>{};
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> leave_channel(CoreState& state, std::string conv) {
  if (is_unarchived_personal_channel(state, conv)) {
    co_return unexpected(CoreError::other(std::string(kPersonalChannelLeaveText)));
  }
  const std::optional<std::string> own_device = core_device_id(state);
  if (!own_device) co_return unexpected(CoreError::unauthorized());
  auto others_out = co_await offboard_other_devices(state, conv, *own_device);
  if (!others_out) co_return others_out;

  auto error = co_await ask_to_remove(state, conv, false, "leave channel");
  if (!error) co_return unexpected(std::move(error).error());
  if (*error == "not_last_member") {
    auto proposed = co_await device::propose_self_removal(state, conv);
    // Without a group there is nothing to propose; the conversation is still forgotten.
    if (!proposed && proposed.error().kind != CoreError::Kind::NotFound) co_return proposed;
  } else if (!error->empty() && *error != "not_a_member" && *error != "unknown_conversation") {
    co_return unexpected(CoreError::transport("leave channel failed: " + *error));
  }
  auto forgotten = co_await forget_conversation_locally(state, std::move(conv));
  co_return forgotten;
}

}  // namespace velnor::api::conversations
