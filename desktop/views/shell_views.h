#pragma once
// Records the shell answers the interface with: reading state (drafts, bookmarks, read cursors and
// receipts, archives, scheduled messages), sign-in, push, the assistant's probe and test, notification
// decisions, device trust, location, window chrome, GIF search, backup export and sealed blobs; and the
// two permalink commands. Every record is written compactly, keys in table order; the few keys that are
// left out when absent are said so beside their field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/notification_rules.h"
#include "json/record.h"
#include "json/value.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

// The server's own records, answered as they arrive.
using Bookmark = proto::Bookmark;
using Draft = proto::Draft;
using ReadCursor = proto::ReadCursor;
// The core's decision, written by its own table under snake_case keys.
using ::velnor::NotificationDecision;

// The core commands' own replies, written as the core answers them.
using ReadReceiptView = commands::ReadReceiptView;
using ArchivedView = commands::ArchivedConversationView;
using ScheduledView = commands::ScheduledEntry;

/// Carries tokens: it goes to the interface only, never into a log or a file.
struct OidcLoginResult {
  std::string access_token;
  std::string email;
  std::optional<std::string> refresh_token;  // key left out when absent
  std::optional<std::int64_t> expires_in;    // seconds, as the identity provider gave it; left out when absent
};

struct PushRegistration {
  std::string platform;
  std::string token;
};

/// The assistant's self-test of its command-line program.
struct CliTestResult {
  bool is_ok = false;
  std::string model;   // the model that answered; empty when none is reported
  std::string detail;  // always set
  friend bool operator==(const CliTestResult&, const CliTestResult&) = default;
};

/// Where the assistant's command-line program was found.
struct CliProbe {
  std::string path;     // the candidate that answered; empty when none did
  std::string version;  // its trimmed "--version" output
  bool is_found = false;
  std::string source;  // "the path set in Preferences", "found automatically", or empty
  std::string detail;  // empty when found; otherwise why nothing was
  friend bool operator==(const CliProbe&, const CliProbe&) = default;
};

struct RestartNotice {
  bool needs_restart = false;
};

// The reply of members_of, one entry per device.
using DeviceTrust = commands::MemberDevice;

/// A value that is not finite is written as null.
struct LocationFix {
  double latitude = 0;
  double longitude = 0;
  double accuracy_m = 0;
  std::optional<double> heading_deg;  // key left out when absent
  std::optional<double> speed_mps;    // key left out when absent
  std::int64_t at_ms = 0;
};

/// How the interface draws the window's title bar.
struct WindowChrome {
  std::string platform;
  std::vector<std::string> controls_left;
  std::vector<std::string> controls_right;
  std::string double_click_action;
};

struct GifResult {
  std::string id;
  std::string url;
  std::string preview;
  std::string title;
};

/// The code unlocks the backup and is shown to the user once; it goes nowhere else.
struct BackupExport {
  std::string path;
  std::string code;
};

struct SealedBlob {
  std::string key;
  std::string nonce;
  std::string ciphertext_b64;
};

/// The answer of `desktop_info`: the same on every call.
WindowChrome desktop_info();

/// One result for each entry of the server's `gifs` list that holds texts under "id", "url" and
/// "preview", in list order; "title" is taken when it is a text and is empty otherwise. Anything that is
/// not such a list gives no results.
std::vector<GifResult> gif_results(const json::Value& gifs);

/// The message link of `conv` (at `anchor` when given), for `host` and `workspace`.
std::string permalink_for(std::string_view conv, std::string_view host, std::string_view workspace,
                          const std::optional<std::string>& anchor);

/// The channel link of `conv` for `host` and `workspace`.
std::string channel_permalink_for(std::string_view conv, std::string_view host, std::string_view workspace);

void encode(json::Writer& w, const OidcLoginResult& v);
void encode(json::Writer& w, const LocationFix& v);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::proto::Bookmark> {
  using T = velnor::proto::Bookmark;
  static constexpr std::string_view expecting = "struct Bookmark";
  static constexpr Field<T> fields[] = {
      field<&T::conversation>("conversation"),
      field<&T::message_id>("messageId"),
      field<&T::saved_at_ms>("savedAtMs"),
      field<&T::note>("note"),
  };
};

template <>
struct velnor::json::Record<velnor::proto::Draft> {
  using T = velnor::proto::Draft;
  static constexpr std::string_view expecting = "struct Draft";
  static constexpr Field<T> fields[] = {
      field<&T::conversation>("conversation"),
      field<&T::text>("text"),
      field<&T::reply_to>("replyTo"),
      field<&T::saved_at_ms>("savedAtMs"),
  };
};

template <>
struct velnor::json::Record<velnor::proto::ReadCursor> {
  using T = velnor::proto::ReadCursor;
  static constexpr std::string_view expecting = "struct ReadCursor";
  static constexpr Field<T> fields[] = {
      field<&T::conversation>("conversation"),
      field<&T::last_read_ms>("lastReadMs"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::ReadReceiptView> {
  using T = velnor::desktop::ReadReceiptView;
  static constexpr std::string_view expecting = "struct ReadReceiptView";
  static constexpr Field<T> fields[] = {
      field<&T::user>("user"),
      field<&T::last_read_ms>("lastReadMs"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::ArchivedView> {
  using T = velnor::desktop::ArchivedView;
  static constexpr std::string_view expecting = "struct ArchivedView";
  static constexpr Field<T> fields[] = {
      field<&T::conversation>("conversation"),
      field<&T::archived_at_ms>("archivedAtMs"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::ScheduledView> {
  using T = velnor::desktop::ScheduledView;
  static constexpr std::string_view expecting = "struct ScheduledView";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::conversation>("conversation"),
      field<&T::text>("text"),
      field<&T::reply_to>("replyTo"),
      field<&T::send_at_ms>("sendAtMs"),
      field<&T::created_at_ms>("createdAtMs"),
      field<&T::server_held>("serverHeld"),
      field<&T::recurrence_ms>("recurrenceMs"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::PushRegistration> {
  using T = velnor::desktop::PushRegistration;
  static constexpr std::string_view expecting = "struct PushRegistration";
  static constexpr Field<T> fields[] = {
      field<&T::platform>("platform"),
      field<&T::token>("token"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::CliTestResult> {
  using T = velnor::desktop::CliTestResult;
  static constexpr std::string_view expecting = "struct CliTestResult";
  static constexpr Field<T> fields[] = {
      field<&T::is_ok>("isOk"),
      field<&T::model>("model"),
      field<&T::detail>("detail"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::CliProbe> {
  using T = velnor::desktop::CliProbe;
  static constexpr std::string_view expecting = "struct CliProbe";
  static constexpr Field<T> fields[] = {
      field<&T::path>("path"),
      field<&T::version>("version"),
      field<&T::is_found>("isFound"),
      field<&T::source>("source"),
      field<&T::detail>("detail"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::RestartNotice> {
  using T = velnor::desktop::RestartNotice;
  static constexpr std::string_view expecting = "struct RestartNotice";
  static constexpr Field<T> fields[] = {
      field<&T::needs_restart>("needsRestart"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::DeviceTrust> {
  using T = velnor::desktop::DeviceTrust;
  static constexpr std::string_view expecting = "struct DeviceTrust";
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::fingerprint>("fingerprint"),
      field<&T::verified>("verified"),
      field<&T::changed>("changed"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::WindowChrome> {
  using T = velnor::desktop::WindowChrome;
  static constexpr std::string_view expecting = "struct WindowChrome";
  static constexpr Field<T> fields[] = {
      field<&T::platform>("platform"),
      field<&T::controls_left>("controlsLeft"),
      field<&T::controls_right>("controlsRight"),
      field<&T::double_click_action>("doubleClickAction"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::GifResult> {
  using T = velnor::desktop::GifResult;
  static constexpr std::string_view expecting = "struct GifResult";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::url>("url"),
      field<&T::preview>("preview"),
      field<&T::title>("title"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::BackupExport> {
  using T = velnor::desktop::BackupExport;
  static constexpr std::string_view expecting = "struct BackupExport";
  static constexpr Field<T> fields[] = {
      field<&T::path>("path"),
      field<&T::code>("code"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::SealedBlob> {
  using T = velnor::desktop::SealedBlob;
  static constexpr std::string_view expecting = "struct SealedBlob";
  static constexpr Field<T> fields[] = {
      field<&T::key>("key"),
      field<&T::nonce>("nonce"),
      field<&T::ciphertext_b64>("ciphertextB64"),
  };
};
