#include "core/api/inbound.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/group_changes.h"
#include "core/api/inbound_sender.h"
#include "core/api/local_state.h"
#include "core/api/message_history.h"
#include "core/api/messaging.h"
#include "core/api/request.h"
#include "core/api/self_group.h"
#include "core/api/settings_ops.h"
#include "core/api/trust.h"
#include "core/content/signature_key_pair.h"
#include "core/content/wire_content.h"
#include "core/events/server_push.h"
#include "core/ids.h"
#include "core/message_filters.h"
#include "core/settings/settings_changes.h"
#include "core/trust/trust_doc.h"
#include "core/trust_change.h"

namespace velnor::api::messaging {

namespace {

using Outcome = CoreResult<std::optional<CoreEvent::Message>>;

Outcome no_event() { return Outcome(std::nullopt); }

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

/// The conversations whose bodies are read strictly: a body there that is not a sound record may be
/// anything an own device sent (the account's private key included), so it is never shown as text.
bool reads_strictly(const CoreState& state, const std::string& conv) {
  return conv.starts_with(device::kSelfGroupPrefix) || state.self_group_id.get() == conv;
}

Outcome undecryptable_placeholder(const proto::MlsMessage& m) {
  auto id = new_random_id("undec:");
  if (!id) return unexpected(std::move(id).error());
  CoreEvent::Message event;
  event.conversation = m.group_id;
  event.message.id = std::move(*id);
  event.message.sender = m.sender_device;
  event.message.sender_user = m.sender_user;
  event.message.sent_at = m.sent_at;
  event.undecryptable = true;
  return Outcome(std::move(event));
}

/// The identity fingerprint of the public key of an identity handed over; empty when it does not read.
std::string provision_fingerprint(const std::vector<std::uint8_t>& secret) {
  auto pair = read_signature_key_pair(text_of(secret));
  return pair ? fmt_identity_fingerprint(pair->public_key) : std::string();
}

/// Whether the own devices' fingerprint of the account identity is that of `secret`'s public key: every
/// member of the own-devices group but this device's own leaf is an attested own device with that identity
/// fingerprint (a leaf of another key naming this device's id is not this device).
boost::asio::awaitable<bool> provision_matches_own_devices(CoreState& state, const std::string& self_group,
                                                           const std::vector<std::uint8_t>& secret) {
  const std::string fp = provision_fingerprint(secret);
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(self_group)); });
  if (!members || fp.empty()) co_return false;
  const KnownOwners owners = co_await known_owners(state);
  bool any = false;
  for (const auto& m : *members) {
    if (m.own) continue;
    if (!is_attested_own_member(owners, m) || owners.rows.at(m.identity).identity_fp != fp) co_return false;
    any = true;
  }
  co_return any;
}

/// The id the message is stored under, or none for a copy of a message already stored from this sender.
/// A content id another sender's stored message has is never taken over.
boost::asio::awaitable<CoreResult<std::optional<std::string>>> inbound_id(CoreState& state, const std::string& conv,
                                                                          const std::optional<std::string>& wanted,
                                                                          const std::string& sender) {
  using R = CoreResult<std::optional<std::string>>;
  if (wanted) {
    auto stored = co_await state.store->find_messages(conv, *wanted);
    if (!stored) co_return R(unexpected(std::move(stored).error()));
    bool taken = false;
    for (const auto& [idx, m] : *stored) {
      if (m.id != *wanted) continue;
      if (m.sender == sender) co_return R(std::nullopt);
      taken = true;
    }
    if (!taken) co_return R(*wanted);
  }
  auto fresh = new_random_id("msg:");
  if (!fresh) co_return R(unexpected(std::move(fresh).error()));
  co_return R(std::move(*fresh));
}

boost::asio::awaitable<Outcome> ordinary_message(CoreState& state, const proto::MlsMessage& m, const InboundSender& sender,
                                                 DecodedContent c) {
  const std::string& conv = m.group_id;
  std::optional<std::int64_t> expire_at;
  if (c.expire_after_ms && *c.expire_after_ms >= 1) {
    expire_at = saturating_add(m.sent_at, *c.expire_after_ms);
    auto timer = co_await state.store->get_conversation_expiry(conv);
    if (!timer) co_return Outcome(unexpected(std::move(timer).error()));
    if (!*timer) {
      auto set = co_await state.store->set_conversation_expiry(conv, *c.expire_after_ms);
      if (!set) co_return Outcome(unexpected(std::move(set).error()));
    }
  }
  auto id = co_await inbound_id(state, conv, c.id, sender.device);
  if (!id) co_return Outcome(unexpected(std::move(id).error()));
  if (!*id) co_return no_event();  // a redelivery

  WireMessage w;
  w.id = std::move(**id);
  w.sender = sender.device;
  w.sender_user = sender.user;
  w.body = std::move(c.text);
  w.reply_to = std::move(c.reply_to);
  w.react_target = std::move(c.react_target);
  w.react_remove = c.react_remove;
  w.edit_target = std::move(c.edit_target);
  w.delete_target = std::move(c.delete_target);
  w.attachment = std::move(c.attachment);
  w.meeting = std::move(c.meeting);
  w.link_preview = std::move(c.link_preview);
  w.is_action = c.is_action;
  w.forwarded_from = std::move(c.forwarded_from);
  w.poll = std::move(c.poll);
  w.note = std::move(c.note);
  w.artifact = std::move(c.artifact);
  w.expire_at = expire_at;
  w.expire_timer_ms = c.expire_timer_ms;
  w.sent_at = m.sent_at;
  w.unverified = !sender.attested;
  auto inserted = co_await state.store->insert_message(conv, w);
  if (!inserted) co_return Outcome(unexpected(std::move(inserted).error()));
  (void)mark_for_backup(state, conv);
  if (!is_listed_message(w)) {
    state.message_counters.unsupported.fetch_add(1);
    co_return no_event();
  }
  // Kept as it came, but someone else's edit or deletion of a message changes nothing: no event tells of it.
  auto applies = co_await changes_its_target(state, conv, w);
  if (!applies) co_return Outcome(unexpected(std::move(applies).error()));
  if (!*applies) co_return no_event();
  CoreEvent::Message event;
  event.conversation = conv;
  event.mentions_self = notify_decision(state, conv, w.body);
  event.message = std::move(w);
  co_return Outcome(std::move(event));
}

boost::asio::awaitable<Outcome> application_message(CoreState& state, const proto::MlsMessage& m) {
  const std::string& conv = m.group_id;
  auto decrypted = with_engine(state, [&](MlsEngine& engine) { return engine.decrypt(mls_bytes(conv), m.payload); });
  // Read but not kept (the store refused the ratchet's step): the message is not lost to a placeholder,
  // it fails, and is read again when the store takes writes.
  if (!decrypted && decrypted.error().kind == CoreError::Kind::Storage) co_return Outcome(unexpected(std::move(decrypted).error()));
  if (!decrypted) {
    if (m.ephemeral) co_return no_event();
    state.message_counters.undecryptable.fetch_add(1);
    co_return undecryptable_placeholder(m);
  }
  state.message_counters.messages_processed.fetch_add(1);

  auto sender = co_await authenticate_sender(state, conv, std::move(decrypted->sender), decrypted->sender_key,
                                             m.sender_device, m.sender_user);
  if (!sender) {
    state.message_counters.unsupported.fetch_add(1);
    co_return no_event();
  }
  DecodedContent c;
  if (reads_strictly(state, conv)) {
    auto strict = parse_wire_content_json(text_of(decrypted->plaintext));
    if (!strict) {
      state.message_counters.unsupported.fetch_add(1);
      co_return no_event();
    }
    c = decoded_content(std::move(*strict));
  } else {
    c = parse_wire_content(decrypted->plaintext);
  }

  const std::string self_user = core_self_user_id(state);
  const std::optional<std::string> self_group = state.self_group_id.get();
  // What only the account's own devices may send acts in the own-devices group, from an attested own device.
  const bool from_own_device = self_group == conv && sender->is_self;

  if (c.typing) {
    if (!sender->is_self) state.typing_queue.push(TypingEntry{conv, sender->user, m.sent_at});
    co_return no_event();
  }
  if (c.plugin) {
    auto env = read_plugin_envelope(*c.plugin);
    // A device that is not an own one has no user when its envelope names the signed-in user: that claim
    // alone drops the signal.
    const bool claims_self = !self_user.empty() && m.sender_user == self_user && !sender->is_self;
    if (env && !env->id.empty() && (env->to.empty() || env->to == self_user) && !claims_self)
      state.plugin_signal_queue.push(
          PluginSignalEntry{conv, std::move(env->id), sender->user, std::move(env->payload), m.sent_at});
    co_return no_event();
  }
  if (c.settings_sync) {
    if (from_own_device) {
      const UserSettings received = parse_user_settings(*c.settings_sync);
      state.user_settings.with([&](UserSettings& local) { merge_user_settings(local, received); });
      state.settings_event_pending.store(true);
      co_await keep_user_settings(state);
    }
    co_return no_event();
  }
  if (c.trust_sync) {
    if (from_own_device) {
      const TrustDoc received = parse_trust_doc(std::string_view(*c.trust_sync));
      trust_api::merge_received_trust(state, received);
      state.trustdoc_event_pending.store(true);
      record_trust_change(state, {}, {}, {}, "trust_changed");
      co_await trust_api::save_trust(state);
    }
    co_return no_event();
  }
  if (c.identity_provision) {
    if (from_own_device) {
      auto taken = co_await take_identity(state, conv, sender->device, *c.identity_provision);
      if (!taken) co_return Outcome(unexpected(std::move(taken).error()));
    } else if (conv.starts_with(device::kSelfGroupPrefix) && self_group != conv) {
      // The approving device hands the identity over right after its Welcome, usually before the
      // attestations that settle this group's adoption have come: keep it for that moment.
      HeldIdentityProvision held{
          conv, sender->device,
          crypto::SecretBytes(c.identity_provision->begin(), c.identity_provision->end())};
      crypto::secure_wipe(*c.identity_provision);
      state.held_identity_provision.set(std::move(held));
    }
    co_return no_event();
  }
  if (c.history_sync) {
    if (from_own_device) {
      auto bundle = read_history_bundle(*c.history_sync);
      if (bundle) (void)co_await import_history(state, std::move(*bundle), false);
    }
    co_return no_event();
  }
  if (c.history_request) {
    if (from_own_device && sender->device != core_device_id(state)) {
      auto request = read_history_request(*c.history_request);
      push_back_locked(state.history_requests,
                       PendingHistoryRequest{sender->device, request ? std::move(*request) : HistoryRequest{}});
    }
    co_return no_event();
  }
  if (c.expire_timer_ms) {
    auto set = co_await state.store->set_conversation_expiry(conv, std::max<std::int64_t>(*c.expire_timer_ms, 0));
    if (!set) co_return Outcome(unexpected(std::move(set).error()));
  }
  auto outcome = co_await ordinary_message(state, m, *sender, std::move(c));
  co_return outcome;
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> take_identity(CoreState& state, const std::string& self_group,
                                                       const std::string& from_device,
                                                       const std::vector<std::uint8_t>& provision) {
  // Taking the identity ends with requests to the server, which no write batch may wait on: the frame's
  // writes so far are committed first, and the identity's own are stored one by one.
  if (auto settled = state.store->commit_batch(); !settled) co_return unexpected(std::move(settled).error());
  auto stored = co_await state.store->get_identity_secret();
  if (!stored) co_return unexpected(std::move(stored).error());
  if (*stored) {
    if (**stored != provision) record_trust_change(state, {}, core_self_user_id(state), {}, "identity_conflict");
    co_return CoreResult<void>{};
  }
  // Only a device the account's devices approved takes the identity from them: one that was never
  // approved has no business holding the account's key, whoever offers it.
  if (!core_is_approved(state)) {
    core_diagnostic(state, "identity hand-over refused: this device has not been approved");
    co_return CoreResult<void>{};
  }
  // A device that knows the account key by other means (a trust document of its own user) takes no
  // other key, whoever hands it over.
  const std::optional<std::string> anchor = co_await trust_api::account_anchor_fingerprint(state);
  const std::string provided = provision_fingerprint(provision);
  if (anchor && !provided.empty() && *anchor != provided) {
    record_trust_change(state, {}, core_self_user_id(state), from_device, "identity_conflict");
    core_diagnostic(state, "identity hand-over refused: its key is not the account key this device knows");
    co_return CoreResult<void>{};
  }
  if (!(co_await provision_matches_own_devices(state, self_group, provision))) {
    core_diagnostic(state, "identity hand-over refused: its key is not the one the own devices attest");
    co_return CoreResult<void>{};
  }
  auto loaded = with_engine(state, [&](MlsEngine& engine) { return engine.load_identity_backup(provision); });
  if (!loaded) co_return unexpected(std::move(loaded).error());
  auto kept = co_await state.store->set_identity_secret(provision);
  if (!kept) co_return unexpected(std::move(kept).error());
  state.backup_restore_pending.store(true);
  auto published = co_await device::publish_key_packages(state, 5);
  if (!published) co_return unexpected(std::move(published).error());
  // The user is told which device's word the identity was taken on, to compare the fingerprint that
  // `fingerprint` now gives with the one that device shows.
  record_trust_change(state, self_group, core_self_user_id(state), from_device,
                      std::string(kIdentityAdopted));
  state.trustdoc_event_pending.store(true);
  record_trust_change(state, {}, {}, {}, "trust_changed");
  co_return CoreResult<void>{};
}

InboundOutcome process_inbound_message(CoreState& state, const proto::MlsMessage& message) {
  switch (message.content_type) {
    case static_cast<std::int32_t>(device::kContentWelcome): {
      auto done = co_await apply_welcome(state, message);
      if (!done) co_return Outcome(unexpected(std::move(done).error()));
      co_return no_event();
    }
    case static_cast<std::int32_t>(device::kContentCommit): {
      auto done = co_await apply_commit(state, message);
      if (!done) co_return Outcome(unexpected(std::move(done).error()));
      co_return no_event();
    }
    case static_cast<std::int32_t>(device::kContentProposal): {
      auto done = co_await apply_proposal(state, message);
      if (!done) co_return Outcome(unexpected(std::move(done).error()));
      co_return no_event();
    }
    case static_cast<std::int32_t>(device::kContentApplication): {
      auto outcome = co_await application_message(state, message);
      co_return outcome;
    }
    default:
      co_return no_event();
  }
}

InboundOutcome apply_next_inbound(CoreState& state) {
  if (std::optional<CoreEvent::Message> held = pop_front_locked(state.held_messages)) co_return Outcome(std::move(held));
  auto frame = co_await next_inbound_frame(state);
  if (!frame) co_return no_event();
  auto applied = co_await apply_server_events(state, std::move(*frame));
  co_return applied;
}

boost::asio::awaitable<std::uint32_t> import_history(CoreState& state, HistoryBundle bundle, bool from_backup) {
  const auto now = static_cast<std::int64_t>(core_now_ms(state));
  auto added = co_await state.store->add_conversation(bundle.conv);
  (void)added;
  // A message is skipped when its id was stored before the import began; ids this import wrote do not
  // count, so a bundle that holds an id twice writes both, as it holds them. A failed lookup counts as
  // not stored.
  std::unordered_set<std::string> written;
  std::uint32_t count = 0;
  for (const auto& m : bundle.messages) {
    if (m.expire_at && *m.expire_at <= now) continue;
    if (!written.contains(m.id)) {
      auto stored = co_await state.store->find_messages(bundle.conv, m.id);
      if (stored && !stored->empty()) continue;
    }
    auto inserted = co_await state.store->insert_message(bundle.conv, m);
    if (!inserted) continue;
    ++count;
    written.insert(m.id);
  }
  if (count > 0) {
    if (!from_backup) (void)mark_for_backup(state, bundle.conv);
    state.history_event_pending.store(true);
  }
  co_return count;
}

}  // namespace velnor::api::messaging
