/*
 * Works out the decorations to show for one message of an open channel. It turns away records that
 * show none, copies the channel's settings out of conv_meta_cache, gets the parsed script through
 * decoration_cache and hands both to decorate_message. The two caches are visited one after the
 * other, never one inside the other's callback.
 */
#include "core/message_decorations.h"

#include <memory>
#include <utility>

#include "decorations/script_validation.h"
#include "decorations/selection.h"

namespace velnor {

namespace {

std::shared_ptr<const Script> parsed_script(CoreState& state, std::string_view conv, std::string script) {
  return state.decoration_cache.with([&](TextMap<DecorationCacheEntry>& cache) {
    auto [it, inserted] = cache.try_emplace(std::string(conv));
    DecorationCacheEntry& entry = it->second;
    // A script that fails validation is remembered as null, so the same text is not validated
    // again on the next message.
    if (inserted || entry.script != script) {
      auto valid = validate_decoration_script(script);
      entry.parsed = valid ? std::make_shared<const Script>(std::move(*valid)) : nullptr;
      entry.script = std::move(script);
    }
    // Shared ownership keeps this script alive for the caller even if a later call replaces the
    // entry.
    return entry.parsed;
  });
}

}  // namespace

std::optional<std::string> apply_message_decorations(CoreState& state, std::string_view conv, const WireMessage& m) {
  if (!conv.starts_with("open:")) return std::nullopt;
  if (m.react_target || m.edit_target || m.delete_target || m.system_action) return std::nullopt;

  EnabledKinds enabled;
  std::string script;
  const bool cached = state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) {
    auto it = cache.find(std::string(conv));
    if (it == cache.end() || it->second.decorations_enabled.empty()) return false;
    enabled = EnabledKinds(it->second.decorations_enabled);
    script = it->second.decoration_script;
    return true;
  });
  if (!cached) return std::nullopt;

  std::shared_ptr<const Script> parsed;
  // An empty script skips the cache and leaves the pointer null.
  if (!script.empty()) parsed = parsed_script(state, conv, std::move(script));

  const MessageFacts facts{m.body, m.sender_user, m.is_action, m.attachment.has_value(), m.reply_to.has_value()};
  std::optional<std::string_view> attached;
  if (m.decorations) attached = *m.decorations;
  return decorate_message(attached, parsed.get(), enabled, facts);
}

}  // namespace velnor
