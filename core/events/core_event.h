#pragma once
// CoreEvent: one thing the core has to tell the interface, handed out by the event poll one at a time.
// The 22 kinds are numbered in the order of `CoreEventKind`; the variant's alternatives stand in the same
// order, so `kind()` is the variant's index. Queued kinds reuse the queue entries of core/state/ as they
// are; the field order of each kind is the order in which the interface receives its fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/state/event_entries.h"
#include "core/wire_message.h"

namespace velnor {

/// The kinds of CoreEvent in their numbering. Also the variant index of CoreEvent::Value.
enum class CoreEventKind : std::uint8_t {
  Message = 0,
  Approval = 1,
  Settings = 2,
  Membership = 3,
  Decorations = 4,
  Typing = 5,
  PluginSignal = 6,
  ReadReceipt = 7,
  Delivered = 8,
  Sent = 9,
  Approved = 10,
  ApprovalResolved = 11,
  History = 12,
  Scheduled = 13,
  Deleted = 14,
  ReadCursor = 15,
  ConversationArchived = 16,
  OrgSettings = 17,
  WorkspaceMembership = 18,
  Trust = 19,
  TrustDoc = 20,
  NotDelivered = 21,
};

inline constexpr std::size_t kCoreEventKindCount = 22;

struct CoreEvent {
  /// A message applied by the poll that answers it. `message` is the record as stored, except that its
  /// `decorations` are those the decoration step gives for display.
  struct Message {
    std::string conversation;
    WireMessage message;
    bool undecryptable = false;
    bool mentions_self = false;
    friend bool operator==(const Message&, const Message&) = default;
  };
  /// The newest request of a new own device waiting for approval.
  struct Approval {
    std::string request_id;
    std::string device_id;
    std::string device_name;
    std::string near;
    std::string fingerprint;
    friend bool operator==(const Approval&, const Approval&) = default;
  };
  struct Settings {
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  using Membership = MembershipEntry;
  using Decorations = DecorationsEntry;
  using Typing = TypingEntry;
  using PluginSignal = PluginSignalEntry;
  using ReadReceipt = ReadReceiptEntry;
  using Delivered = DeliveredEntry;
  using Sent = SentEntry;
  struct Approved {
    friend bool operator==(const Approved&, const Approved&) = default;
  };
  using ApprovalResolved = ApprovalResolvedEntry;
  struct History {
    friend bool operator==(const History&, const History&) = default;
  };
  struct Scheduled {
    friend bool operator==(const Scheduled&, const Scheduled&) = default;
  };
  struct Deleted {
    std::string conversation;
    friend bool operator==(const Deleted&, const Deleted&) = default;
  };
  using ReadCursor = ReadCursorEntry;
  using ConversationArchived = ArchivedEntry;
  using OrgSettings = OrgSettingsEntry;
  using WorkspaceMembership = WorkspaceMembershipEntry;
  using Trust = TrustChange;
  struct TrustDoc {
    friend bool operator==(const TrustDoc&, const TrustDoc&) = default;
  };
  using NotDelivered = NotDeliveredEntry;

  using Value = std::variant<Message, Approval, Settings, Membership, Decorations, Typing, PluginSignal, ReadReceipt,
                             Delivered, Sent, Approved, ApprovalResolved, History, Scheduled, Deleted, ReadCursor,
                             ConversationArchived, OrgSettings, WorkspaceMembership, Trust, TrustDoc, NotDelivered>;

  Value value;

  CoreEventKind kind() const noexcept { return static_cast<CoreEventKind>(value.index()); }

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  friend bool operator==(const CoreEvent&, const CoreEvent&) = default;
};

static_assert(std::variant_size_v<CoreEvent::Value> == kCoreEventKindCount);

/// The `kind` text under which the interface receives an event of this kind ("message", "pluginSignal",
/// "read_receipt", ...).
std::string_view core_event_kind_text(CoreEventKind kind) noexcept;

}  // namespace velnor
