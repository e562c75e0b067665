// Arms of the messaging commands: the outgoing path and the actions on messages, the sealing of attachment
// blobs, the local history and the disappearing-message timer, and the application of the next inbound frame.

#include <span>
#include <utility>
#include <vector>

#include "core/api/inbound.h"
#include "core/api/message_actions.h"
#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace messaging = api::messaging;

namespace {

std::vector<RemovedMessage> removed_pairs(std::vector<ExpiredMessage> swept) {
  std::vector<RemovedMessage> out;
  out.reserve(swept.size());
  for (auto& s : swept) out.push_back({std::move(s.conv), std::move(s.id)});
  return out;
}

std::optional<CoreEvent> as_event(std::optional<CoreEvent::Message> message) {
  if (!message) return std::nullopt;
  return CoreEvent{std::move(*message)};
}

commands::SealedBlob sealed_as_text(velnor::SealedBlob blob) {
  return {std::move(blob.key), std::move(blob.nonce), crypto::base64_encode(std::span<const std::uint8_t>(blob.sealed))};
}

boost::asio::awaitable<void> encrypt_blob_arm(EncryptBlob& p, CoreState&) {
  answer_result(p, seal_blob(p.plaintext), sealed_as_text);
  return answered();
}

/// Opens a blob whose three parts arrive as Base64 text. A sealed text that is not Base64 cannot be the
/// sealed bytes: it fails as tampered ciphertext does, after the key and nonce checks.
boost::asio::awaitable<void> decrypt_blob_arm(DecryptBlob& p, CoreState&) {
  auto sealed = crypto::base64_decode(p.sealed);
  answer_result(p, open_blob(p.key, p.nonce,
                             sealed ? std::span<const std::uint8_t>(*sealed) : std::span<const std::uint8_t>()));
  return answered();
}

}  // namespace

constinit const AreaArms<CommandArea::messaging> kMessagingArms = area_arms<CommandArea::messaging>({
    row<SendMessage, &messaging::send_message>(),
    row<SendReply, &messaging::send_reply>(),
    row<SendAction, &messaging::send_action>(),
    row<React, &messaging::react>(),
    row<EditMessage, &messaging::edit_message>(),
    row<DeleteMessage, &messaging::delete_message>(),
    row<SetExpireTimer, &messaging::set_expire_timer>(),
    row<GetExpireTimer, &messaging::expire_timer>(),
    row<PurgeExpired, &messaging::purge_expired, &removed_pairs>(),
    row<SendAttachment, &messaging::send_attachment>(),
    row<SendLinkPreview, &messaging::send_link_preview>(),
    row<ForwardMessage, &messaging::forward_message>(),
    row<SendMeeting, &messaging::send_meeting>(),
    row<EncryptBlob, &encrypt_blob_arm>(),
    row<DecryptBlob, &decrypt_blob_arm>(),
    row<ListMessages, &messaging::messages>(),
    row<LocateLocal, &messaging::locate_local>(),
    row<MessagePage, &messaging::message_page>(),
    row<MessageWindow, &messaging::message_window>(),
    row<ListedMessage, &messaging::listed_message>(),
    row<SearchStored, &messaging::search_stored>(),
    row<SendDecorated, &messaging::send_decorated>(),
    row<ApplyInboundEvent, &messaging::apply_next_inbound, &as_event>(),
});

}  // namespace velnor::dispatch
