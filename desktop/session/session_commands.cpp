/*
 * Stores, reads back and blanks the session text in the open profile's database, and marks that
 * profile signed out. The command handlers first fetch AppState and return its error if that
 * fails. Writes go through put_profile_meta, while load_mgmt_session and profile_signed_out fetch
 * the database handle and read for themselves. An empty stored value stands for no session, so
 * clearing overwrites the value instead of deleting it.
 */
#include "desktop/session/session_commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/text.h"
#include "crypto/secret.h"
#include "desktop/setup/setup_hooks.h"
#include "desktop/state/app_state.h"

namespace velnor::desktop {

struct SaveSessionArgs {
  std::string token;
};

}  // namespace velnor::desktop

// The key table that lets the command layer decode the arguments. It has to stand before
// kSessionRows, where the handler taking this type is named.
template <>
struct velnor::json::Record<velnor::desktop::SaveSessionArgs> {
  using T = velnor::desktop::SaveSessionArgs;
  static constexpr std::string_view expecting = "save_mgmt_session arguments";
  static constexpr Field<T> fields[] = {required<&T::token>("token")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;

// A view, not a copy: the text must outlive the returned span. Empty text gives an empty span,
// which is how a value is blanked.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Answers null for an absent key, an empty value and bytes that are not valid UTF-8, so the caller
// sees "no session" in these cases; an error means the state, the database or the read failed.
Result<shell::JsonText, std::string> load_mgmt_session(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto db = (*state)->core_handle();
  if (!db) return unexpected(std::move(db).error());
  auto got = native::meta_get(**db, kMgmtSessionKey);
  if (!got) return unexpected(core_error_text(std::move(got).error()));
  if (!*got) return shell::JsonText{"null"};
  std::vector<std::uint8_t>& value = **got;
  const std::string_view text(reinterpret_cast<const char*>(value.data()), value.size());
  shell::JsonText out{"null"};
  // The stored text is opaque, so it is encoded as one JSON string and not passed on as JSON of
  // its own. Stored bytes {"a":1} come back as a quoted, escaped string.
  if (!text.empty() && is_valid_utf8(text)) out.json = json::to_text(std::string(text));
  // The wipe has to follow the encoding, because text is a view into this buffer.
  crypto::secure_wipe(value.data(), value.size());
  return out;
}

Result<void, std::string> save_mgmt_session(CommandContext& ctx, SaveSessionArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  auto put = put_profile_meta(**state, kMgmtSessionKey, args.token);
  // The outcome is kept in put first, so the token is wiped whether the write worked or not.
  crypto::wipe_string(args.token);
  return put;
}

Result<void, std::string> clear_mgmt_session(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  return put_profile_meta(**state, kMgmtSessionKey, "");
}

// The cache and the assistant go first, whatever happens to the writes.
Result<void, std::string> sign_out(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) return unexpected(std::move(state).error());
  (*state)->clear_snapshot();
  stop_assistant_for_account_change(ctx.app);
  // The marker goes before the session text and decides the result: if it cannot be written, the
  // error is returned and the stored session stays untouched.
  if (auto marked = put_profile_meta(**state, kSignedOutKey, "1"); !marked) return marked;
  (void)put_profile_meta(**state, kMgmtSessionKey, "");
  return {};
}

constexpr shell::CommandRow kSessionRows[] = {
    shell::main_command<&load_mgmt_session>("load_mgmt_session"),
    shell::main_command<&save_mgmt_session>("save_mgmt_session"),
    shell::main_command<&clear_mgmt_session>("clear_mgmt_session"),
    shell::main_command<&sign_out>("sign_out"),
};

}  // namespace

std::span<const shell::CommandRow> session_command_rows() { return kSessionRows; }

Result<void, std::string> put_profile_meta(AppState& state, std::string_view key, std::string_view value) {
  auto db = state.core_handle();
  if (!db) return unexpected(std::move(db).error());
  auto put = native::meta_put(**db, key, bytes_of(value));
  if (!put) return unexpected(core_error_text(std::move(put).error()));
  return {};
}

Result<bool, std::string> profile_signed_out(AppState& state) {
  auto db = state.core_handle();
  if (!db) return unexpected(std::move(db).error());
  auto got = native::meta_get(**db, kSignedOutKey);
  if (!got) return unexpected(core_error_text(std::move(got).error()));
  // An absent key gives false, not an error. The whole value is compared, so "1" followed by a
  // newline does not count as signed out.
  return *got && **got == std::vector<std::uint8_t>{'1'};
}

}  // namespace velnor::desktop
