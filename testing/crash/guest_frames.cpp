/*
 * Keeps a log of the application messages streamed to one guest and answers from it whether an
 * undecryptable one was to be expected. see() must get the frames in streaming order, because the
 * Welcome flag it sets decides how later entries are marked; both queries look entries up by
 * sender and stamp under the same mutex.
 */
#include "testing/crash/guest_frames.h"

#include <variant>

#include "mls/codec.h"
#include "mls/messages.h"

namespace velnor::crash {

namespace {

// Content types of the protocol's MlsMessage.
constexpr std::int32_t kWelcomeContent = 1;
constexpr std::int32_t kApplicationContent = 4;

/// The epoch an encoded MLSMessage names, for a public or a private message.
std::optional<std::uint64_t> framed_epoch(const std::vector<std::uint8_t>& bytes) {
  // Only the framing is decoded: MLS leaves the epoch outside the encryption, so no group keys are
  // needed.
  auto decoded = mls::decode<mls::MlsMessage>(mls::BytesView(bytes));
  if (!decoded) return std::nullopt;
  if (const auto* m = std::get_if<mls::PrivateMessage>(&decoded->message)) return m->epoch;
  if (const auto* m = std::get_if<mls::PublicMessage>(&decoded->message)) return m->content.epoch;
  return std::nullopt;
}

}  // namespace

void GuestFrames::see(const proto::StreamFrame& frame) {
  if (!frame.payload) return;
  const auto* m = frame.payload->get_if<proto::MlsMessage>();
  if (m == nullptr || m->group_id != group_) return;
  std::lock_guard lock(mutex_);
  if (m->content_type == kWelcomeContent) {
    welcomed_ = true;
    return;
  }
  if (m->content_type != kApplicationContent) return;
  // A message streamed twice keeps both entries, so one copy from before the Welcome is enough for
  // expected_unreadable().
  seen_.emplace(std::make_pair(m->sender_device, m->sent_at), Seen{framed_epoch(m->payload), !welcomed_});
}

bool GuestFrames::expected_unreadable(const std::string& sender, std::int64_t sent_at,
                                      std::optional<std::uint64_t> joined) const {
  std::lock_guard lock(mutex_);
  auto [from, to] = seen_.equal_range({sender, sent_at});
  for (auto it = from; it != to; ++it) {
    const Seen& s = it->second;
    // With `joined` 5, epoch 4 is excused and epoch 5 is not; if either is unknown, only the
    // Welcome counts.
    if (s.before_welcome || (joined && s.epoch && *s.epoch < *joined)) return true;
  }
  return false;
}

std::string GuestFrames::describe(const std::string& sender, std::int64_t sent_at) const {
  std::lock_guard lock(mutex_);
  std::string out;
  auto [from, to] = seen_.equal_range({sender, sent_at});
  for (auto it = from; it != to; ++it) {
    if (!out.empty()) out += ", ";
    out += it->second.epoch ? "epoch " + std::to_string(*it->second.epoch) : std::string("an unreadable framing");
    if (it->second.before_welcome) out += " before the Welcome";
  }
  return out.empty() ? std::string("never streamed to it") : out;
}

}  // namespace velnor::crash
