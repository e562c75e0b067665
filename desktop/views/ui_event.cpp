/*
 * Turns core events into UiEvents and writes UiEvents as JSON. Conversion visits the core variant
 * and moves the held alternative across by its type; writing visits the UiEvent variant, puts the
 * kind text first and then walks the key table of that kind. Tables, kind texts and conversions
 * are picked per type while compiling, so a core kind with no counterpart stops the build instead
 * of failing at run time. Calls share no state.
 */
#include "desktop/views/ui_event.h"

#include <array>
#include <cstddef>
#include <type_traits>

#include "json/writer.h"

namespace velnor::desktop {
namespace {

using json::Field;
using json::Writer;

/// A key of a written-only record, its value written by the rules of the member's type.
template <auto M, class C>
constexpr Field<C> out(std::string_view key) {
  // The plus turns the lambda into a plain function pointer, which a constexpr table can hold.
  // That works only for a lambda without captures, so the member comes in as the template argument
  // M.
  return Field<C>{key, false, nullptr, nullptr, +[](Writer& w, const C& c) { json::encode(w, c.*M); }};
}

/// A key of the message kind that carries a field of its WireMessage.
template <auto M>
constexpr Field<CoreEvent::Message> msg(std::string_view key) {
  // Reaches through `c.message`, so the wire fields stand beside the event's own keys in one flat
  // object and not under a "message" key.
  return Field<CoreEvent::Message>{key, false, nullptr, nullptr,
                                   +[](Writer& w, const CoreEvent::Message& c) { json::encode(w, c.message.*M); }};
}

// The keys of each kind after "kind", in order. Kinds without data have no table.
template <class K>
struct Keys;

// Mixes both helpers: `msg` reads the nested message, `out` the event around it, as with
// "conversation" between "id" and "sender". C is spelled out for `out` because the key argument
// gives nothing to deduce it from.
template <>
struct Keys<CoreEvent::Message> {
  using C = CoreEvent::Message;
  using W = WireMessage;
  // Row order is output order, so moving a row changes the written text.
  static constexpr Field<C> fields[] = {
      msg<&W::id>("id"),
      out<&C::conversation, C>("conversation"),
      msg<&W::sender>("sender"),
      msg<&W::sender_user>("senderUser"),
      msg<&W::reply_to>("replyTo"),
      msg<&W::react_target>("reactTarget"),
      msg<&W::react_remove>("reactRemove"),
      msg<&W::edit_target>("editTarget"),
      msg<&W::delete_target>("deleteTarget"),
      msg<&W::attachment>("attachment"),
      msg<&W::meeting>("meeting"),
      msg<&W::link_preview>("linkPreview"),
      msg<&W::is_action>("isAction"),
      msg<&W::forwarded_from>("forwardedFrom"),
      msg<&W::system_action>("systemAction"),
      msg<&W::system_actor>("systemActor"),
      msg<&W::reroute>("reroute"),
      msg<&W::focus>("focus"),
      msg<&W::expire_at>("expireAt"),
      msg<&W::expire_timer_ms>("expireTimerMs"),
      msg<&W::body>("body"),
      msg<&W::sent_at>("sentAt"),
      out<&C::undecryptable, C>("undecryptable"),
      out<&C::mentions_self, C>("mentionsSelf"),
      msg<&W::decorations>("decorations"),
      msg<&W::poll>("poll"),
      msg<&W::note>("note"),
      msg<&W::artifact>("artifact"),
      msg<&W::imported>("imported"),
      msg<&W::unverified>("unverified"),
  };
};

template <>
struct Keys<CoreEvent::Approval> {
  using C = CoreEvent::Approval;
  static constexpr Field<C> fields[] = {
      out<&C::request_id, C>("requestId"), out<&C::device_id, C>("deviceId"), out<&C::device_name, C>("deviceName"),
      out<&C::near, C>("near"),           out<&C::fingerprint, C>("fingerprint"),
  };
};

template <>
struct Keys<CoreEvent::Membership> {
  using C = CoreEvent::Membership;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::user, C>("user"), out<&C::actor, C>("actor"),
      out<&C::action, C>("action"),             out<&C::at_ms, C>("atMs"),
  };
};

template <>
struct Keys<CoreEvent::Decorations> {
  using C = CoreEvent::Decorations;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::message_id, C>("messageId"),
      out<&C::decorations, C>("decorations"),   out<&C::actor, C>("actor"),
  };
};

template <>
struct Keys<CoreEvent::Typing> {
  using C = CoreEvent::Typing;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::user, C>("user"), out<&C::at_ms, C>("atMs"),
  };
};

template <>
struct Keys<CoreEvent::PluginSignal> {
  using C = CoreEvent::PluginSignal;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::plugin_id, C>("pluginId"), out<&C::from_user, C>("fromUser"),
      out<&C::payload, C>("payload"),           out<&C::at_ms, C>("atMs"),
  };
};

template <>
struct Keys<CoreEvent::ReadReceipt> {
  using C = CoreEvent::ReadReceipt;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::user, C>("user"), out<&C::last_read_ms, C>("lastReadMs"),
  };
};

template <>
struct Keys<CoreEvent::Delivered> {
  using C = CoreEvent::Delivered;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::message_id, C>("messageId"), out<&C::user, C>("user"),
      out<&C::at_ms, C>("atMs"),
  };
};

template <>
struct Keys<CoreEvent::Sent> {
  using C = CoreEvent::Sent;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::message_id, C>("messageId"), out<&C::at_ms, C>("atMs"),
  };
};

template <>
struct Keys<CoreEvent::NotDelivered> {
  using C = CoreEvent::NotDelivered;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::message_id, C>("messageId"), out<&C::reason, C>("reason"),
  };
};

// Starts with the device and then the request, the reverse of Approval. The tables are
// independent, so a change to one does not reach the other.
template <>
struct Keys<CoreEvent::ApprovalResolved> {
  using C = CoreEvent::ApprovalResolved;
  static constexpr Field<C> fields[] = {
      out<&C::device_id, C>("deviceId"),         out<&C::request_id, C>("requestId"),
      out<&C::approved, C>("approved"),          out<&C::self_approved, C>("selfApproved"),
      out<&C::device_name, C>("deviceName"),
  };
};

template <>
struct Keys<CoreEvent::Deleted> {
  using C = CoreEvent::Deleted;
  static constexpr Field<C> fields[] = {out<&C::conversation, C>("conversation")};
};

// The keys of ReadReceipt without "user", so a reader must go by "kind" and not by which keys it
// finds.
template <>
struct Keys<CoreEvent::ReadCursor> {
  using C = CoreEvent::ReadCursor;
  static constexpr Field<C> fields[] = {out<&C::conversation, C>("conversation"),
                                        out<&C::last_read_ms, C>("lastReadMs")};
};

template <>
struct Keys<CoreEvent::ConversationArchived> {
  using C = CoreEvent::ConversationArchived;
  static constexpr Field<C> fields[] = {out<&C::conversation, C>("conversation"), out<&C::archived, C>("archived")};
};

template <>
struct Keys<CoreEvent::Trust> {
  using C = CoreEvent::Trust;
  static constexpr Field<C> fields[] = {
      out<&C::conversation, C>("conversation"), out<&C::user, C>("user"), out<&C::device, C>("device"),
      out<&C::action, C>("action"),             out<&C::at_ms, C>("atMs"),
  };
};

// The view is written as one object under "settings", not spread out beside "kind".
template <>
struct Keys<UiEvent::OrgSettings> {
  using C = UiEvent::OrgSettings;
  static constexpr Field<C> fields[] = {out<&C::settings, C>("settings")};
};

template <>
struct Keys<CoreEvent::WorkspaceMembership> {
  using C = CoreEvent::WorkspaceMembership;
  static constexpr Field<C> fields[] = {
      out<&C::workspace_id, C>("workspaceId"), out<&C::is_member, C>("isMember"), out<&C::role, C>("role"),
  };
};

template <>
struct Keys<UiEvent::LocalState> {
  using C = UiEvent::LocalState;
  static constexpr Field<C> fields[] = {out<&C::scope, C>("scope")};
};

// False for a kind whose Keys is declared but not defined, such as CoreEvent::Settings. A kind
// added without a table therefore still compiles and is written with its "kind" alone.
// Specialisations must stand above the first use of this test.
template <class K>
concept HasKeys = requires { Keys<K>::fields; };

/// The index of K among the alternatives of V.
template <class K, class V, std::size_t I = 0>
constexpr std::size_t alternative_index() {
  // Ends the recursion with a readable error once every alternative has been tried.
  static_assert(I < std::variant_size_v<V>, "not an alternative");
  if constexpr (std::is_same_v<K, std::variant_alternative_t<I, V>>) return I;
  else return alternative_index<K, V, I + 1>();
}

template <class K>
std::string_view kind_text() {
  // LocalState is not a core event, so looking it up in the core variant would trip the assertion
  // above; its text is given here instead.
  if constexpr (std::is_same_v<K, UiEvent::LocalState>) {
    return "localState";
  } else {
    using Core = std::conditional_t<std::is_same_v<K, UiEvent::OrgSettings>, CoreEvent::OrgSettings, K>;
    // The place in CoreEvent::Value is cast straight to a CoreEventKind, so the enumerators must
    // run from zero in the same order as that variant. UiEvent::OrgSettings is looked up under the
    // core's type of that name, because the view type is not in the core variant.
    return core_event_kind_text(static_cast<CoreEventKind>(alternative_index<Core, CoreEvent::Value>()));
  }
}

}  // namespace

OrgSettingsView org_settings_view(OrgSettingsEntry&& e) {
  OrgSettingsView v;
  v.giphy_enabled = e.giphy_enabled;
  v.reporting_enabled = e.reporting_enabled;
  v.link_previews_enabled = e.link_previews_enabled;
  v.giphy_keyed = e.giphy_keyed;
  v.blob_retention_days = e.blob_retention_days;
  v.private_presence_enabled = e.private_presence_enabled;
  v.read_receipts_enabled = e.read_receipts_enabled;
  v.typing_indicators_enabled = e.typing_indicators_enabled;
  // The one member that changes its name on the way: `read_only_enabled` in the entry,
  // `is_read_only` in the view.
  v.is_read_only = e.read_only_enabled;
  // Only this text is moved out of the entry; the other members are copied.
  v.read_only_reason = std::move(e.read_only_reason);
  v.message_backup_enabled = e.message_backup_enabled;
  return v;
}

UiEvent to_ui_event(CoreEvent event) {
  return std::visit(
      [](auto&& kind) -> UiEvent {
        using K = std::decay_t<decltype(kind)>;
        // The one kind whose payload changes type, so it is rebuilt from its view and not handed
        // over whole.
        if constexpr (std::is_same_v<K, CoreEvent::OrgSettings>) {
          return UiEvent{UiEvent::OrgSettings{org_settings_view(std::move(kind))}};
        } else {
          // alternative_index already refuses a K that UiEvent::Value lacks, so a new core kind
          // has to be added to that variant before this compiles.
          static_assert(std::is_same_v<K, std::variant_alternative_t<alternative_index<K, UiEvent::Value>(),
                                                                      UiEvent::Value>>);
          // Choosing by type stays right when either variant is reordered. It needs each type to
          // be listed just once in UiEvent::Value.
          return UiEvent{UiEvent::Value(std::in_place_type<K>, std::move(kind))};
        }
      },
      std::move(event.value));
}

std::string_view ui_event_kind(const UiEvent& event) noexcept {
  // Uses the type of the alternative and none of its data.
  return std::visit([](const auto& kind) { return kind_text<std::decay_t<decltype(kind)>>(); }, event.value);
}

void ui_event_serialize(const UiEvent& event, std::string& out) {
  std::visit(
      [&out](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        Writer w(out);
        w.begin_object().key("kind").string(kind_text<K>());
        // LocalState with scope "drafts" gives {"kind":"localState","scope":"drafts"}; a kind
        // without a table skips the loop and closes after "kind".
        if constexpr (HasKeys<K>) {
          for (const auto& f : Keys<K>::fields) {
            w.key(f.key);
            f.write(w, kind);
          }
        }
        w.end_object();
      },
      event.value);
}

std::string ui_event_json(const std::optional<UiEvent>& event) {
  std::string out;
  out.reserve(kResultReserve);
  // Without an event the answer is the bare word null, which still parses as JSON where an empty
  // text would not.
  if (event) ui_event_serialize(*event, out);
  else out += "null";
  return out;
}

}  // namespace velnor::desktop
