#pragma once
// The small records carried as JSON texts inside a message's content: the plugin signal envelope (`plugin`),
// the history transfer bundle (`history_sync`, also the plaintext of a message backup), the history request
// (`history_request`) and the forward origin (`forwarded_from`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/wire_message.h"
#include "json/error.h"

namespace velnor {

struct PluginEnvelope {
  std::string id;       // the plugin id
  std::string to;       // user id of the addressee; empty: everyone
  std::string payload;  // the plugin's own payload, opaque to the core
  friend bool operator==(const PluginEnvelope&, const PluginEnvelope&) = default;
};

struct HistoryBundle {
  std::string conv;
  std::vector<WireMessage> messages;  // oldest first
  friend bool operator==(const HistoryBundle&, const HistoryBundle&) = default;
};

struct HistoryRequest {
  std::optional<std::string> conv;  // absent: every shared conversation
  friend bool operator==(const HistoryRequest&, const HistoryRequest&) = default;
};

/// How many Unicode scalar values of a forward's origin name the record keeps.
inline constexpr std::size_t kForwardOriginNameScalars = 64;

struct ForwardOrigin {
  std::optional<std::string> origin;  // the origin's name; trimmed and cut when written, left out when blank
  std::string sender;                 // who first sent the forwarded message
  std::int64_t sent_at = 0;           // when it was first sent, ms since the Unix epoch
  friend bool operator==(const ForwardOrigin&, const ForwardOrigin&) = default;
};

/// {"id":..,"payload":..,"to":..}: all three always, keys in byte order.
std::string write_plugin_envelope(const PluginEnvelope& env);
/// Object or positional array (id, to, payload); a missing member is the empty text, null is an error.
Result<PluginEnvelope, json::Error> read_plugin_envelope(std::string_view text);

/// Appends {"conv":..,"messages":[..]}, each message in its WireMessage JSON form, straight into `out`.
void message_bundle_serialize(const HistoryBundle& bundle, std::string& out);
/// The bundle's JSON text (a history transfer's `history_sync`, or a message backup's plaintext).
std::string backup_bundle_to_json(const HistoryBundle& bundle);
/// Object or positional array (conv, messages); both required.
Result<HistoryBundle, json::Error> read_history_bundle(std::string_view text);

/// {"conv":..} or {"conv":null}: the member is always written.
std::string conv_payload_serialize(const HistoryRequest& req);
/// Object or positional array; a missing or null `conv` is absent.
Result<HistoryRequest, json::Error> read_history_request(std::string_view text);

/// {"origin":..,"sender":..,"sent_at":..}, keys in byte order; "origin" only when its trimmed name is not
/// empty, then cut to its first kForwardOriginNameScalars scalar values (never inside one).
std::string write_forward_origin(const ForwardOrigin& fwd);

}  // namespace velnor
