/*
 * Describes the protocol's messages as compile-time data, so that generic code can read and write
 * them without a function per message. A message's C++ type selects a specialisation of one class
 * template, which holds the message name and a tuple of rows. A plain row joins a field number and
 * a name to a pointer to member; a oneof row has no number and leads to a separate tag array. Rows
 * refer to members and not to an object, so the tables hold no changing state and need no setup
 * call. A type with no table is declared but not defined, and asking for its rows does not
 * compile.
 */
#pragma once
// The field tables of the protocol: for every message, its protocol name and one row per field (number,
// protocol name, member). The generic codec in proto/codec.h walks these rows; no message has code of its
// own. Rows are in ascending field number, which is also the order the encoder writes them in.

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "proto/client_frame.h"
#include "proto/messages.h"
#include "proto/requests.h"
#include "proto/stream_frame.h"

namespace velnor::proto::schema {

/// One field of message T held in member M.
template <class T, class M>
struct Field {
  // Written out in the row and not taken from the row's position, so a table may skip numbers: the
  // fourth row of OrgSettings has number 6. A number has meaning within one message; the same
  // number stands for another field in another table.
  std::uint32_t number;
  // A view does not own its characters. The rows below pass string literals, which live as long as
  // the program, so the view stays valid wherever a row is copied. The name is separate from the
  // C++ member name, and the two may differ, as in DeleteConversationRequest.
  std::string_view name;
  // Names a place within T and not an object, so one row serves all messages of type T. It is
  // applied with the .* operator, to read from a const message or to write into a mutable one. M
  // is the member's declared type, which lets generic code choose its handling at compile time.
  M T::*member;
};

// Deduces T and M from the member pointer, so that a row need not spell them. For
// &StreamFrame::stream_id, T is StreamFrame and M is the type declared for stream_id; if that type
// changes, the row's type follows with no edit here. The compiler checks that the member exists,
// but it cannot check that the number and the name belong to it.
template <class T, class M>
constexpr Field<T, M> field(std::uint32_t number, std::string_view name, M T::*member) {
  // Fills the struct by position, so the three values must stay in the order in which Field
  // declares its members.
  return {number, name, member};
}

/// A oneof of message T held as std::optional<V>, V a oneof class whose alternatives are declared in
/// tag order; `Tags<V>::tags` gives each alternative's field number.
template <class T, class V>
struct Oneof {
  // Names the group as a whole. There is no number next to it because a oneof has none of its own:
  // the alternatives are numbered one by one in Tags.
  std::string_view name;
  // An empty optional means that no alternative is set. That keeps the unset case apart from an
  // alternative that is present but holds nothing except default values.
  std::optional<V> T::*member;
};

// Matches members declared as std::optional<V> and takes V from inside the optional. A member that
// holds V directly does not match, so such a row fails to compile. The deduced V is also the key
// by which the alternatives' numbers are found in Tags.
template <class T, class V>
constexpr Oneof<T, V> oneof(std::string_view name, std::optional<V> T::*member) {
  return {name, member};
}

// Has no general definition. A oneof class without a specialisation of its own therefore stops the
// build at the point where its tags are looked up, instead of passing with no numbers. A new oneof
// needs both a row in its message's table and a specialisation here.
template <class V>
struct Tags;
// Position links the two sides: the first entry of kPayloadTags belongs to the first alternative
// of Payload, the second to the second, and so on. Adding, removing or moving an alternative needs
// the matching change in the array, or the alternatives after it take the wrong numbers.
template <>
struct Tags<Payload> {
  // A reference, so this is the array itself and not a second copy. The numbers are edited in one
  // place, where kPayloadTags is defined.
  static constexpr const auto& tags = kPayloadTags;
};
// Pairs the alternatives of Request with kRequestTags by position, as for Payload. Many requests
// below have identical rows or none, so the tag is what tells them apart: swapping two entries
// would turn one request into another without a build error.
template <>
struct Tags<Request> {
  static constexpr const auto& tags = kRequestTags;
};

/// One entry of a map field: the key in field 1, the value in field 2. Entries add no context of their own
/// to a decode error; the map field's owner names the map.
template <class V>
struct MapEntry {
  // The key type is fixed and the value type is open, so this entry serves maps with string keys.
  // A map keyed by something else would need an entry type and a table of its own.
  std::string key;
  // The empty braces value-initialise V: a number starts at zero and a bool at false. An entry
  // whose value is never filled in thus holds a defined value and not an indeterminate one.
  V value{};
};

/// The table of message T; specialised for every message below.
template <class T>
struct Fields;

// The one partial specialisation in this header: it leaves V open, so a map with a new value type
// needs no further table. The other tables are each written for one fixed message type.
template <class V>
struct Fields<MapEntry<V>> {
  static constexpr std::string_view name = {};
  // The ordinary message tables do not declare this constant, so generic code that reads it must
  // allow for its absence and supply a default. Naming it directly on the table of StreamFrame,
  // for example, would not compile.
  static constexpr bool adds_context = false;
  // The tuple's element types are deduced from the rows. They differ from row to row, since Field
  // depends on the member's type, which is why the rows sit in a tuple and not in an array.
  // Walking them takes a compile-time expansion such as std::apply and not an ordinary loop.
  static constexpr std::tuple list{field(1, "key", &MapEntry<V>::key), field(2, "value", &MapEntry<V>::value)};
};

// The alternatives of the oneof are fields of the frame itself and share its number space. Since
// the oneof comes after 1 and 2, the ascending order holds as long as every payload tag is above
// 2; a tag of 1 or 2 would also collide with stream_id or seq.
template <>
struct Fields<StreamFrame> {
  static constexpr std::string_view name = "StreamFrame";
  static constexpr std::tuple list{field(1, "stream_id", &StreamFrame::stream_id),
                                   field(2, "seq", &StreamFrame::seq),
                                   oneof("payload", &StreamFrame::payload)};
};

// The oneof is the only row, so no number is taken by an ordinary field and the request tags need
// to be distinct only among themselves. A plain field added here later would need a number that
// kRequestTags does not use, and a place that keeps the order.
template <>
struct Fields<ClientFrame> {
  static constexpr std::string_view name = "ClientFrame";
  static constexpr std::tuple list{oneof("request", &ClientFrame::request)};
};

// Numbers 1 and 2 agree with HelloRequest, so both sides state protocol_version and min_supported
// in the same way. From 3 on the tables part: accepted here is device_id there.
template <>
struct Fields<ServerHello> {
  static constexpr std::string_view name = "ServerHello";
  static constexpr std::tuple list{
      field(1, "protocol_version", &ServerHello::protocol_version),
      field(2, "min_supported", &ServerHello::min_supported),
      field(3, "accepted", &ServerHello::accepted),
      field(4, "reason", &ServerHello::reason),
      field(5, "posture", &ServerHello::posture)
  };
};

// The error row is not the last one, since first_device follows it as 4. A further field takes the
// next free number, 5, wherever error stands. Moving error to the end would renumber first_device,
// and a peer that still used the old numbers would read the wrong field.
template <>
struct Fields<DeviceRegistered> {
  static constexpr std::string_view name = "DeviceRegistered";
  static constexpr std::tuple list{
      field(1, "device_id", &DeviceRegistered::device_id),
      field(2, "user_id", &DeviceRegistered::user_id),
      field(3, "error", &DeviceRegistered::error),
      field(4, "first_device", &DeviceRegistered::first_device)
  };
};

// Shares several field names with OrgDevice but not their numbers: platform is 7 here and 4 there,
// last_seen_ms 4 against 6, online 5 against 7, and approved 6 against 9. Rows must not be copied
// from one table to the other without renumbering.
template <>
struct Fields<DeviceInfo> {
  static constexpr std::string_view name = "DeviceInfo";
  static constexpr std::tuple list{
      field(1, "device_id", &DeviceInfo::device_id),
      field(2, "name", &DeviceInfo::name),
      field(3, "current", &DeviceInfo::current),
      field(4, "last_seen_ms", &DeviceInfo::last_seen_ms),
      field(5, "online", &DeviceInfo::online),
      field(6, "approved", &DeviceInfo::approved),
      field(7, "platform", &DeviceInfo::platform),
      field(8, "self_group", &DeviceInfo::self_group),
      field(9, "self_group_size", &DeviceInfo::self_group_size)
  };
};

// self_groups_known belongs to the reply as a whole, whereas self_group and self_group_size are
// rows 8 and 9 of DeviceInfo. The flag is thus stated once per list and not once per device.
template <>
struct Fields<MyDeviceList> {
  static constexpr std::string_view name = "MyDeviceList";
  static constexpr std::tuple list{
      field(1, "devices", &MyDeviceList::devices),
      field(2, "self_groups_known", &MyDeviceList::self_groups_known)
  };
};

template <>
struct Fields<DeviceApproved> {
  static constexpr std::string_view name = "DeviceApproved";
  static constexpr std::tuple list{
      field(1, "device_id", &DeviceApproved::device_id)
  };
};

// Its row has the same number and name as that of DeviceApproved. Nothing inside the table except
// the message name says which event took place, so the two must be told apart by what encloses
// them.
template <>
struct Fields<DeviceDeregistered> {
  static constexpr std::string_view name = "DeviceDeregistered";
  static constexpr std::tuple list{
      field(1, "device_id", &DeviceDeregistered::device_id)
  };
};

// request_id comes first and device_id last, at 6. RequestApprovalRequest carries device_name and
// fingerprint as 1 and 2, which become 2 and 4 here, so the rows of the request cannot be reused
// for this message.
template <>
struct Fields<ApprovalRequest> {
  static constexpr std::string_view name = "ApprovalRequest";
  static constexpr std::tuple list{
      field(1, "request_id", &ApprovalRequest::request_id),
      field(2, "device_name", &ApprovalRequest::device_name),
      field(3, "near", &ApprovalRequest::near),
      field(4, "fingerprint", &ApprovalRequest::fingerprint),
      field(5, "requested_at", &ApprovalRequest::requested_at),
      field(6, "device_id", &ApprovalRequest::device_id)
  };
};

// Starts with device_id and puts request_id second, whereas ApprovalRequest has request_id as 1
// and device_id as 6. The device_name moves as well, from 2 there to 5 here. Code that matches the
// two messages has to go by member and not by position.
template <>
struct Fields<ApprovalResolved> {
  static constexpr std::string_view name = "ApprovalResolved";
  static constexpr std::tuple list{
      field(1, "device_id", &ApprovalResolved::device_id),
      field(2, "request_id", &ApprovalResolved::request_id),
      field(3, "approved", &ApprovalResolved::approved),
      field(4, "self_approved", &ApprovalResolved::self_approved),
      field(5, "device_name", &ApprovalResolved::device_name)
  };
};

// The separate found flag lets a reader tell a missing backup from one whose ciphertext is empty.
// Without it, both would look like an empty byte field.
template <>
struct Fields<IdentityBackup> {
  static constexpr std::string_view name = "IdentityBackup";
  static constexpr std::tuple list{
      field(1, "ciphertext", &IdentityBackup::ciphertext),
      field(2, "found", &IdentityBackup::found)
  };
};

// The outcome is the whole content: no row names the device concerned. A receiver has to connect
// the result with its request by means other than the fields of this message.
template <>
struct Fields<SelfApproveResult> {
  static constexpr std::string_view name = "SelfApproveResult";
  static constexpr std::tuple list{
      field(1, "error", &SelfApproveResult::error)
  };
};

template <>
struct Fields<KeyPackage> {
  static constexpr std::string_view name = "KeyPackage";
  static constexpr std::tuple list{
      field(1, "data", &KeyPackage::data),
      field(2, "key_ref", &KeyPackage::key_ref)
  };
};

// The table fixes how the five values are carried, not which bytes the signature covers. Adding a
// row here changes the encoding of the message, but says nothing about whether the new value is
// signed.
template <>
struct Fields<DeviceAttestation> {
  static constexpr std::string_view name = "DeviceAttestation";
  static constexpr std::tuple list{
      field(1, "identity_key", &DeviceAttestation::identity_key),
      field(2, "user_id", &DeviceAttestation::user_id),
      field(3, "device_id", &DeviceAttestation::device_id),
      field(4, "leaf_key", &DeviceAttestation::leaf_key),
      field(5, "signature", &DeviceAttestation::signature)
  };
};

// Here the attestation travels beside one key package. MemberAttestation also has it as number 3,
// but there number 2 is user_id and not key_package.
template <>
struct Fields<KeyPackageEntry> {
  static constexpr std::string_view name = "KeyPackageEntry";
  static constexpr std::tuple list{
      field(1, "device_id", &KeyPackageEntry::device_id),
      field(2, "key_package", &KeyPackageEntry::key_package),
      field(3, "attestation", &KeyPackageEntry::attestation)
  };
};

template <>
struct Fields<RevokedDevicesPurged> {
  static constexpr std::string_view name = "RevokedDevicesPurged";
  static constexpr std::tuple list{
      field(1, "purged_count", &RevokedDevicesPurged::purged_count),
      field(2, "error", &RevokedDevicesPurged::error)
  };
};

// Carries a reason and nothing that identifies the refused request. OpenPostRejected differs in
// that it names the conversation first, which moves its reason to 2.
template <>
struct Fields<RequestRejected> {
  static constexpr std::string_view name = "RequestRejected";
  static constexpr std::tuple list{
      field(1, "reason", &RequestRejected::reason)
  };
};

template <>
struct Fields<PushTokenRegistered> {
  static constexpr std::string_view name = "PushTokenRegistered";
  static constexpr std::tuple list{
      field(1, "error", &PushTokenRegistered::error)
  };
};

template <>
struct Fields<TestPushResult> {
  static constexpr std::string_view name = "TestPushResult";
  static constexpr std::tuple list{
      field(1, "error", &TestPushResult::error)
  };
};

// The sender is split over two distant rows, sender_device at 3 and sender_user at 10, so a reader
// who sees one should look for the other. client_tag is 12 here but 2 in both MessageSent and
// DeliveryReceipt, where it lets the sender recognise the message again.
template <>
struct Fields<MlsMessage> {
  static constexpr std::string_view name = "MlsMessage";
  static constexpr std::tuple list{
      field(1, "group_id", &MlsMessage::group_id),
      field(2, "epoch", &MlsMessage::epoch),
      field(3, "sender_device", &MlsMessage::sender_device),
      field(4, "content_type", &MlsMessage::content_type),
      field(5, "payload", &MlsMessage::payload),
      field(6, "recipient_devices", &MlsMessage::recipient_devices),
      field(7, "sent_at", &MlsMessage::sent_at),
      field(8, "added_devices", &MlsMessage::added_devices),
      field(9, "removed_devices", &MlsMessage::removed_devices),
      field(10, "sender_user", &MlsMessage::sender_user),
      field(11, "ephemeral", &MlsMessage::ephemeral),
      field(12, "client_tag", &MlsMessage::client_tag)
  };
};

template <>
struct Fields<MessageSent> {
  static constexpr std::string_view name = "MessageSent";
  static constexpr std::tuple list{
      field(1, "conv", &MessageSent::conv),
      field(2, "client_tag", &MessageSent::client_tag),
      field(3, "at_ms", &MessageSent::at_ms)
  };
};

// Begins like MessageSent, then gives number 3 to user, which moves at_ms to 4. Reading a receipt
// with the rows of MessageSent would take the user for the time.
template <>
struct Fields<DeliveryReceipt> {
  static constexpr std::string_view name = "DeliveryReceipt";
  static constexpr std::tuple list{
      field(1, "conv", &DeliveryReceipt::conv),
      field(2, "client_tag", &DeliveryReceipt::client_tag),
      field(3, "user", &DeliveryReceipt::user),
      field(4, "at_ms", &DeliveryReceipt::at_ms)
  };
};

template <>
struct Fields<CommitAccepted> {
  static constexpr std::string_view name = "CommitAccepted";
  static constexpr std::tuple list{
      field(1, "group_id", &CommitAccepted::group_id),
      field(2, "new_epoch", &CommitAccepted::new_epoch)
  };
};

// Mirrors CommitAccepted up to number 2, where the meaning changes: current_epoch here, new_epoch
// there. The extra reason has number 3.
template <>
struct Fields<CommitRejected> {
  static constexpr std::string_view name = "CommitRejected";
  static constexpr std::tuple list{
      field(1, "group_id", &CommitRejected::group_id),
      field(2, "current_epoch", &CommitRejected::current_epoch),
      field(3, "reason", &CommitRejected::reason)
  };
};

// The flag is called is_online here but online in DeviceInfo and OrgDevice. The strings are
// protocol names, so making them uniform would change the protocol and not just the spelling.
template <>
struct Fields<RekeyPendingDevice> {
  static constexpr std::string_view name = "RekeyPendingDevice";
  static constexpr std::tuple list{
      field(1, "device_id", &RekeyPendingDevice::device_id),
      field(2, "last_seen_ms", &RekeyPendingDevice::last_seen_ms),
      field(3, "is_online", &RekeyPendingDevice::is_online)
  };
};

// pending_self_devices is 4 and pending_devices is 5, and the two differ by a single word.
// Exchanging their member pointers would still compile, because the row type is deduced from
// whichever member is given, so the pairing has to be checked by eye.
template <>
struct Fields<RekeyProgress> {
  static constexpr std::string_view name = "RekeyProgress";
  static constexpr std::tuple list{
      field(1, "group_id", &RekeyProgress::group_id),
      field(2, "rekeyed", &RekeyProgress::rekeyed),
      field(3, "total", &RekeyProgress::total),
      field(4, "pending_self_devices", &RekeyProgress::pending_self_devices),
      field(5, "pending_devices", &RekeyProgress::pending_devices)
  };
};

// The revoked flag has a row of its own beside the attestation. An entry can therefore still carry
// the attestation of a device that is marked revoked, and a reader must look at both.
template <>
struct Fields<MemberAttestation> {
  static constexpr std::string_view name = "MemberAttestation";
  static constexpr std::tuple list{
      field(1, "device_id", &MemberAttestation::device_id),
      field(2, "user_id", &MemberAttestation::user_id),
      field(3, "attestation", &MemberAttestation::attestation),
      field(4, "revoked", &MemberAttestation::revoked)
  };
};

template <>
struct Fields<ConversationAttestations> {
  static constexpr std::string_view name = "ConversationAttestations";
  static constexpr std::tuple list{
      field(1, "conv", &ConversationAttestations::conv),
      field(2, "entries", &ConversationAttestations::entries)
  };
};

// Places conv first, so ciphertext and found are 2 and 3, one higher than in IdentityBackup. As
// there, found separates a missing backup from an empty one.
template <>
struct Fields<MessageBackup> {
  static constexpr std::string_view name = "MessageBackup";
  static constexpr std::tuple list{
      field(1, "conv", &MessageBackup::conv),
      field(2, "ciphertext", &MessageBackup::ciphertext),
      field(3, "found", &MessageBackup::found),
      field(4, "updated_at_ms", &MessageBackup::updated_at_ms)
  };
};

// Describes a backup without its content, as there is no ciphertext row. Number 2, the ciphertext
// in MessageBackup, is bytes here, and updated_at_ms is 3 instead of 4.
template <>
struct Fields<MessageBackupEntry> {
  static constexpr std::string_view name = "MessageBackupEntry";
  static constexpr std::tuple list{
      field(1, "conv", &MessageBackupEntry::conv),
      field(2, "bytes", &MessageBackupEntry::bytes),
      field(3, "updated_at_ms", &MessageBackupEntry::updated_at_ms)
  };
};

// enabled sits beside the entries, so an empty list with backups switched on can be told from an
// empty list with them switched off. The two byte limits are likewise stated once for the list and
// not per entry.
template <>
struct Fields<MessageBackupList> {
  static constexpr std::string_view name = "MessageBackupList";
  static constexpr std::tuple list{
      field(1, "entries", &MessageBackupList::entries),
      field(2, "enabled", &MessageBackupList::enabled),
      field(3, "quota_bytes", &MessageBackupList::quota_bytes),
      field(4, "max_bytes", &MessageBackupList::max_bytes)
  };
};

template <>
struct Fields<MessageBackupPutResult> {
  static constexpr std::string_view name = "MessageBackupPutResult";
  static constexpr std::tuple list{
      field(1, "error", &MessageBackupPutResult::error)
  };
};

// Agrees with SaveDraftRequest in every number and name. The rows are nevertheless written out
// twice, once per type, so a field added to one table has to be added to the other by hand if a
// saved draft is to come back whole.
template <>
struct Fields<Draft> {
  static constexpr std::string_view name = "Draft";
  static constexpr std::tuple list{
      field(1, "conversation", &Draft::conversation),
      field(2, "text", &Draft::text),
      field(3, "reply_to", &Draft::reply_to),
      field(4, "saved_at_ms", &Draft::saved_at_ms)
  };
};

// SetBookmarkRequest has the same fields plus the flag on as number 3. That moves saved_at_ms from
// 3 here to 4 there, and note from 4 to 5.
template <>
struct Fields<Bookmark> {
  static constexpr std::string_view name = "Bookmark";
  static constexpr std::tuple list{
      field(1, "conversation", &Bookmark::conversation),
      field(2, "message_id", &Bookmark::message_id),
      field(3, "saved_at_ms", &Bookmark::saved_at_ms),
      field(4, "note", &Bookmark::note)
  };
};

template <>
struct Fields<ReadCursor> {
  static constexpr std::string_view name = "ReadCursor";
  static constexpr std::tuple list{
      field(1, "conversation", &ReadCursor::conversation),
      field(2, "last_read_ms", &ReadCursor::last_read_ms)
  };
};

// Adds user as number 2 to the fields of ReadCursor, which moves last_read_ms to 3. A cursor says
// how far reading has got without saying whose it is; a receipt needs the user as well.
template <>
struct Fields<ReadReceipt> {
  static constexpr std::string_view name = "ReadReceipt";
  static constexpr std::tuple list{
      field(1, "conversation", &ReadReceipt::conversation),
      field(2, "user", &ReadReceipt::user),
      field(3, "last_read_ms", &ReadReceipt::last_read_ms)
  };
};

// The conversation is named here and again in the ReadReceipt table, as number 1 in both. A writer
// that fills the list has to keep the two in agreement, since the tables do not tie them together.
template <>
struct Fields<ReadReceiptList> {
  static constexpr std::string_view name = "ReadReceiptList";
  static constexpr std::tuple list{
      field(1, "conversation", &ReadReceiptList::conversation),
      field(2, "receipts", &ReadReceiptList::receipts)
  };
};

// The longest table in this header, with numbers 1 to 26 and no gap. A new field takes 27, even
// when it belongs in sense with an earlier group, because inserting it higher up would renumber
// the rows after it.
template <>
struct Fields<OpenPost> {
  static constexpr std::string_view name = "OpenPost";
  // react_target, edit_target and delete_target are ordinary rows and not a oneof, so the table
  // does not stop more than one from being set in the same post. The rows ending in _json are
  // treated like the others: their inner structure is not described here, and changing it needs no
  // new row.
  static constexpr std::tuple list{
      field(1, "conv", &OpenPost::conv),
      field(2, "id", &OpenPost::id),
      field(3, "sender_user", &OpenPost::sender_user),
      field(4, "sender_device", &OpenPost::sender_device),
      field(5, "text", &OpenPost::text),
      field(6, "reply_to", &OpenPost::reply_to),
      field(7, "react_target", &OpenPost::react_target),
      field(8, "react_remove", &OpenPost::react_remove),
      field(9, "edit_target", &OpenPost::edit_target),
      field(10, "delete_target", &OpenPost::delete_target),
      field(11, "sent_at", &OpenPost::sent_at),
      field(12, "seq", &OpenPost::seq),
      field(13, "attachment_json", &OpenPost::attachment_json),
      field(14, "meeting_json", &OpenPost::meeting_json),
      field(15, "link_preview_json", &OpenPost::link_preview_json),
      field(16, "system_action", &OpenPost::system_action),
      field(17, "system_actor", &OpenPost::system_actor),
      field(18, "is_action", &OpenPost::is_action),
      field(19, "forwarded_from", &OpenPost::forwarded_from),
      field(20, "decorations_json", &OpenPost::decorations_json),
      field(21, "poll_json", &OpenPost::poll_json),
      field(22, "reroute_json", &OpenPost::reroute_json),
      field(23, "focus_json", &OpenPost::focus_json),
      field(24, "note_json", &OpenPost::note_json),
      field(25, "import_json", &OpenPost::import_json),
      field(26, "artifact_json", &OpenPost::artifact_json)
  };
};

// post and send_at_ms have the numbers they have in SchedulePostRequest. created_at_ms exists only
// on this side, so a client has no field in which to state it when it schedules a post.
template <>
struct Fields<ScheduledPost> {
  static constexpr std::string_view name = "ScheduledPost";
  static constexpr std::tuple list{
      field(1, "post", &ScheduledPost::post),
      field(2, "send_at_ms", &ScheduledPost::send_at_ms),
      field(3, "created_at_ms", &ScheduledPost::created_at_ms)
  };
};

template <>
struct Fields<ScheduleResult> {
  static constexpr std::string_view name = "ScheduleResult";
  static constexpr std::tuple list{
      field(1, "id", &ScheduleResult::id),
      field(2, "error", &ScheduleResult::error)
  };
};

// Begins with id as ScheduleResult does, but conv comes next and moves error from 2 to 3. The
// conversation is named because the event stands apart from the request that scheduled the post.
template <>
struct Fields<ScheduledFired> {
  static constexpr std::string_view name = "ScheduledFired";
  static constexpr std::tuple list{
      field(1, "id", &ScheduledFired::id),
      field(2, "conv", &ScheduledFired::conv),
      field(3, "error", &ScheduledFired::error)
  };
};

// SendTypingRequest names the conversation and nothing else, so user and at_ms enter on this side.
// Number 2 is called user here and from_user in HuddleInviteNotice, whose numbering is otherwise
// the same.
template <>
struct Fields<TypingNotice> {
  static constexpr std::string_view name = "TypingNotice";
  static constexpr std::tuple list{
      field(1, "conv", &TypingNotice::conv),
      field(2, "user", &TypingNotice::user),
      field(3, "at_ms", &TypingNotice::at_ms)
  };
};

// state and snoozed are separate rows, so snoozing does not replace the state. snoozed is number 3
// here and 2 in SelfPresenceRequest, which has focused in place of a state.
template <>
struct Fields<UserPresence> {
  static constexpr std::string_view name = "UserPresence";
  static constexpr std::tuple list{
      field(1, "user", &UserPresence::user),
      field(2, "state", &UserPresence::state),
      field(3, "snoozed", &UserPresence::snoozed)
  };
};

// Both settings are read together but changed by separate requests: SetPresenceModeRequest carries
// mode, and SetAwayTimeoutRequest carries the timeout under the shorter name minutes. In each of
// those requests the value is number 1.
template <>
struct Fields<PresenceSettings> {
  static constexpr std::string_view name = "PresenceSettings";
  static constexpr std::tuple list{
      field(1, "mode", &PresenceSettings::mode),
      field(2, "away_after_minutes", &PresenceSettings::away_after_minutes)
  };
};

// is_known stands apart from the two capability flags. Without it, a false has_secure_device could
// mean either that the user has no such device or that nothing is known of the user.
template <>
struct Fields<UserReachability> {
  static constexpr std::string_view name = "UserReachability";
  static constexpr std::tuple list{
      field(1, "user_id", &UserReachability::user_id),
      field(2, "has_secure_device", &UserReachability::has_secure_device),
      field(3, "accepts_unsecured", &UserReachability::accepts_unsecured),
      field(4, "is_known", &UserReachability::is_known),
      field(5, "error", &UserReachability::error)
  };
};

template <>
struct Fields<HuddleInviteNotice> {
  static constexpr std::string_view name = "HuddleInviteNotice";
  static constexpr std::tuple list{
      field(1, "conv", &HuddleInviteNotice::conv),
      field(2, "from_user", &HuddleInviteNotice::from_user),
      field(3, "at_ms", &HuddleInviteNotice::at_ms)
  };
};

// Rows 1 to 4 line up with SendPluginSignalRequest except in direction: number 3 is from_user here
// and to_user in the request. at_ms, number 5, has no counterpart there.
template <>
struct Fields<PluginSignalNotice> {
  static constexpr std::string_view name = "PluginSignalNotice";
  static constexpr std::tuple list{
      field(1, "conv", &PluginSignalNotice::conv),
      field(2, "plugin_id", &PluginSignalNotice::plugin_id),
      field(3, "from_user", &PluginSignalNotice::from_user),
      field(4, "payload", &PluginSignalNotice::payload),
      field(5, "at_ms", &PluginSignalNotice::at_ms)
  };
};

// Repeats the three fields of SetMessageDecorationsRequest under the same numbers and adds actor
// and error. An earlier row must not be renumbered on one side only if the request and its echo
// are to stay aligned.
template <>
struct Fields<MessageDecorationsSet> {
  static constexpr std::string_view name = "MessageDecorationsSet";
  static constexpr std::tuple list{
      field(1, "conv", &MessageDecorationsSet::conv),
      field(2, "message_id", &MessageDecorationsSet::message_id),
      field(3, "decorations_json", &MessageDecorationsSet::decorations_json),
      field(4, "actor", &MessageDecorationsSet::actor),
      field(5, "error", &MessageDecorationsSet::error)
  };
};

// The flags do not all point the same way. contact_visible grants something when true, while
// not_findable, hide_read_receipts, not_in_directory and no_unsecured_dms withhold something when
// true. The last one has the opposite sense to accepts_unsecured in UserReachability, so copying
// one into the other needs a negation.
template <>
struct Fields<UserProfile> {
  static constexpr std::string_view name = "UserProfile";
  static constexpr std::tuple list{
      field(1, "status_emoji", &UserProfile::status_emoji),
      field(2, "status_text", &UserProfile::status_text),
      field(3, "timezone", &UserProfile::timezone),
      field(4, "phone", &UserProfile::phone),
      field(5, "contact_visible", &UserProfile::contact_visible),
      field(6, "avatar", &UserProfile::avatar),
      field(7, "not_findable", &UserProfile::not_findable),
      field(8, "hide_read_receipts", &UserProfile::hide_read_receipts),
      field(9, "not_in_directory", &UserProfile::not_in_directory),
      field(10, "title", &UserProfile::title),
      field(11, "no_unsecured_dms", &UserProfile::no_unsecured_dms)
  };
};

template <>
struct Fields<ProfileSet> {
  static constexpr std::string_view name = "ProfileSet";
  static constexpr std::tuple list{
      field(1, "error", &ProfileSet::error)
  };
};

template <>
struct Fields<DisplayNameSet> {
  static constexpr std::string_view name = "DisplayNameSet";
  static constexpr std::tuple list{
      field(1, "error", &DisplayNameSet::error)
  };
};

// avatar is number 3 here but 6 in UserProfile, and display_name is not a row of UserProfile at
// all. A match is built from more than the profile message.
template <>
struct Fields<UserMatch> {
  static constexpr std::string_view name = "UserMatch";
  static constexpr std::tuple list{
      field(1, "user_id", &UserMatch::user_id),
      field(2, "display_name", &UserMatch::display_name),
      field(3, "avatar", &UserMatch::avatar)
  };
};

template <>
struct Fields<UserSearchResult> {
  static constexpr std::string_view name = "UserSearchResult";
  static constexpr std::tuple list{
      field(1, "matches", &UserSearchResult::matches),
      field(2, "error", &UserSearchResult::error)
  };
};

// This layout is used where a policy is carried as a unit. SetChannelPluginPolicyRequest spells
// the same four fields out behind conv, so there they are numbered 2 to 5 instead of 1 to 4.
template <>
struct Fields<PluginPolicy> {
  static constexpr std::string_view name = "PluginPolicy";
  static constexpr std::tuple list{
      field(1, "plugin_id", &PluginPolicy::plugin_id),
      field(2, "enabled", &PluginPolicy::enabled),
      field(3, "create_scope", &PluginPolicy::create_scope),
      field(4, "edit_scope", &PluginPolicy::edit_scope)
  };
};

// Numbers 1 to 25 are in use, so the next field takes 26. Related rows are not always neighbours:
// missing_member_devices is 22 and evicted_member_devices is 25, with the two consent rows between
// them.
template <>
struct Fields<ConversationMeta> {
  static constexpr std::string_view name = "ConversationMeta";
  // The first four rows agree with CreateConversationRequest and WorkspaceChannel. Number 5 is
  // where they divide: member_users here, peer in the request and member_count in the channel
  // entry. The consent rows 23 and 24 correspond to consent and invitee, numbers 2 and 3, in
  // UnsecuredDmConsent.
  static constexpr std::tuple list{
      field(1, "id", &ConversationMeta::id),
      field(2, "kind", &ConversationMeta::kind),
      field(3, "name", &ConversationMeta::name),
      field(4, "topic", &ConversationMeta::topic),
      field(5, "member_users", &ConversationMeta::member_users),
      field(6, "workspace_id", &ConversationMeta::workspace_id),
      field(7, "owner_user_id", &ConversationMeta::owner_user_id),
      field(8, "archived", &ConversationMeta::archived),
      field(9, "admission", &ConversationMeta::admission),
      field(10, "channel_admins", &ConversationMeta::channel_admins),
      field(11, "moderators", &ConversationMeta::moderators),
      field(12, "mods_only", &ConversationMeta::mods_only),
      field(13, "thread_only", &ConversationMeta::thread_only),
      field(14, "slow_mode_secs", &ConversationMeta::slow_mode_secs),
      field(15, "meeting_gated", &ConversationMeta::meeting_gated),
      field(16, "decorations_enabled", &ConversationMeta::decorations_enabled),
      field(17, "decoration_script", &ConversationMeta::decoration_script),
      field(18, "has_public_view", &ConversationMeta::has_public_view),
      field(19, "plugin_policies", &ConversationMeta::plugin_policies),
      field(20, "focus_mode", &ConversationMeta::focus_mode),
      field(21, "focus_viewers", &ConversationMeta::focus_viewers),
      field(22, "missing_member_devices", &ConversationMeta::missing_member_devices),
      field(23, "unsecured_consent", &ConversationMeta::unsecured_consent),
      field(24, "unsecured_invitee", &ConversationMeta::unsecured_invitee),
      field(25, "evicted_member_devices", &ConversationMeta::evicted_member_devices)
  };
};

template <>
struct Fields<WorkspaceProfile> {
  static constexpr std::string_view name = "WorkspaceProfile";
  static constexpr std::tuple list{
      field(1, "display_name", &WorkspaceProfile::display_name),
      field(2, "profile", &WorkspaceProfile::profile)
  };
};

// profile is number 3 here, behind the two ids, but number 2 in WorkspaceProfile and in
// SetWorkspaceProfileRequest. The ids are needed because an entry can stand in a list that covers
// several workspaces and users.
template <>
struct Fields<WorkspaceProfileEntry> {
  static constexpr std::string_view name = "WorkspaceProfileEntry";
  static constexpr std::tuple list{
      field(1, "workspace_id", &WorkspaceProfileEntry::workspace_id),
      field(2, "user_id", &WorkspaceProfileEntry::user_id),
      field(3, "profile", &WorkspaceProfileEntry::profile)
  };
};

// The conversations are number 2, since self_user comes first; in ArchivedConversationList they
// are number 1. The remaining rows hold data about users and workspaces beside the conversations,
// so a change to how names or profiles are sent touches this message too.
template <>
struct Fields<ConversationList> {
  static constexpr std::string_view name = "ConversationList";
  static constexpr std::tuple list{
      field(1, "self_user", &ConversationList::self_user),
      field(2, "conversations", &ConversationList::conversations),
      field(3, "self_role", &ConversationList::self_role),
      field(4, "display_names", &ConversationList::display_names),
      field(5, "profiles", &ConversationList::profiles),
      field(6, "workspace_ids", &ConversationList::workspace_ids),
      field(7, "workspace_profiles", &ConversationList::workspace_profiles)
  };
};

// The id is called conversation_id here, whereas DeleteConversationRequest calls it conv. Both are
// number 1, so the difference is in the name alone.
template <>
struct Fields<ConversationDeleted> {
  static constexpr std::string_view name = "ConversationDeleted";
  static constexpr std::tuple list{
      field(1, "conversation_id", &ConversationDeleted::conversation_id),
      field(2, "error", &ConversationDeleted::error)
  };
};

// Has the same numbers and names as SetConversationArchivedRequest. The archived flag is a row of
// its own, so one message shape can state either direction.
template <>
struct Fields<ArchivedConversation> {
  static constexpr std::string_view name = "ArchivedConversation";
  static constexpr std::tuple list{
      field(1, "conversation", &ArchivedConversation::conversation),
      field(2, "archived", &ArchivedConversation::archived),
      field(3, "archived_at_ms", &ArchivedConversation::archived_at_ms)
  };
};

template <>
struct Fields<UnsecuredDmConsent> {
  static constexpr std::string_view name = "UnsecuredDmConsent";
  static constexpr std::tuple list{
      field(1, "conversation_id", &UnsecuredDmConsent::conversation_id),
      field(2, "consent", &UnsecuredDmConsent::consent),
      field(3, "invitee", &UnsecuredDmConsent::invitee),
      field(4, "error", &UnsecuredDmConsent::error)
  };
};

// The first three rows repeat UnsecuredDmConsent. The fourth, error, is missing because this
// message reports a change and has no failure to return.
template <>
struct Fields<UnsecuredDmConsentChanged> {
  static constexpr std::string_view name = "UnsecuredDmConsentChanged";
  static constexpr std::tuple list{
      field(1, "conversation_id", &UnsecuredDmConsentChanged::conversation_id),
      field(2, "consent", &UnsecuredDmConsentChanged::consent),
      field(3, "invitee", &UnsecuredDmConsentChanged::invitee)
  };
};

template <>
struct Fields<OpenPostRejected> {
  static constexpr std::string_view name = "OpenPostRejected";
  static constexpr std::tuple list{
      field(1, "conv", &OpenPostRejected::conv),
      field(2, "reason", &OpenPostRejected::reason)
  };
};

// A single has_more is enough for a page that runs in one direction. OpenContext reaches to both
// sides of an anchor and needs two such flags, numbers 4 and 5.
template <>
struct Fields<OpenHistory> {
  static constexpr std::string_view name = "OpenHistory";
  static constexpr std::tuple list{
      field(1, "conv", &OpenHistory::conv),
      field(2, "posts", &OpenHistory::posts),
      field(3, "has_more", &OpenHistory::has_more)
  };
};

// Inherits both the rows and the name, so the name found through OpenAttachments reads
// OpenHistory. The rows hold pointers to members of OpenHistory; they apply directly to an
// OpenAttachments object only if that class derives from OpenHistory. A field added to OpenHistory
// appears here as well, with no edit.
template <>
struct Fields<OpenAttachments> : Fields<OpenHistory> {};

// anchor_id takes number 3, which is has_more in OpenHistory, so the two page layouts agree only
// in conv and posts.
template <>
struct Fields<OpenContext> {
  static constexpr std::string_view name = "OpenContext";
  static constexpr std::tuple list{
      field(1, "conv", &OpenContext::conv),
      field(2, "posts", &OpenContext::posts),
      field(3, "anchor_id", &OpenContext::anchor_id),
      field(4, "has_more_before", &OpenContext::has_more_before),
      field(5, "has_more_after", &OpenContext::has_more_after)
  };
};

// Answers for both directions through the pinned flag, while the requests are two separate
// messages, PinMessageRequest and UnpinMessageRequest. A reader must look at pinned and not take
// the message name as proof that the message is now pinned.
template <>
struct Fields<MessagePinned> {
  static constexpr std::string_view name = "MessagePinned";
  static constexpr std::tuple list{
      field(1, "conv", &MessagePinned::conv),
      field(2, "message_id", &MessagePinned::message_id),
      field(3, "pinned", &MessagePinned::pinned),
      field(4, "error", &MessagePinned::error)
  };
};

// Number 3 is error here, but has_more in OpenHistory. There is no flag for further pages, and
// ListPinnedRequest likewise has no row for a limit.
template <>
struct Fields<PinnedMessages> {
  static constexpr std::string_view name = "PinnedMessages";
  static constexpr std::tuple list{
      field(1, "conv", &PinnedMessages::conv),
      field(2, "posts", &PinnedMessages::posts),
      field(3, "error", &PinnedMessages::error)
  };
};

// root_id is number 6, behind error at 5. In ThreadConsolidated it is number 2, so the two results
// cannot share row numbers although both report a root and a set of ids.
template <>
struct Fields<MessagesRerouted> {
  static constexpr std::string_view name = "MessagesRerouted";
  static constexpr std::tuple list{
      field(1, "conv", &MessagesRerouted::conv),
      field(2, "to_conv", &MessagesRerouted::to_conv),
      field(3, "moved_ids", &MessagesRerouted::moved_ids),
      field(4, "moved", &MessagesRerouted::moved),
      field(5, "error", &MessagesRerouted::error),
      field(6, "root_id", &MessagesRerouted::root_id)
  };
};

// The order is the reverse of the request's: root_id is 2 and folded_ids is 3 here, while
// ConsolidateThreadRequest has message_ids as 2 and root_id as 3. Copying the request's numbers
// would exchange the root and the list.
template <>
struct Fields<ThreadConsolidated> {
  static constexpr std::string_view name = "ThreadConsolidated";
  static constexpr std::tuple list{
      field(1, "conv", &ThreadConsolidated::conv),
      field(2, "root_id", &ThreadConsolidated::root_id),
      field(3, "folded_ids", &ThreadConsolidated::folded_ids),
      field(4, "folded", &ThreadConsolidated::folded),
      field(5, "error", &ThreadConsolidated::error)
  };
};

template <>
struct Fields<FocusModeSet> {
  static constexpr std::string_view name = "FocusModeSet";
  static constexpr std::tuple list{
      field(1, "conv", &FocusModeSet::conv),
      field(2, "focus_mode", &FocusModeSet::focus_mode),
      field(3, "error", &FocusModeSet::error)
  };
};

// Differs from FocusModeSet in number 3, which is actor here and error there. The first tells
// others who made the change; the second tells the requester whether it worked.
template <>
struct Fields<FocusModeChanged> {
  static constexpr std::string_view name = "FocusModeChanged";
  static constexpr std::tuple list{
      field(1, "conv", &FocusModeChanged::conv),
      field(2, "focus_mode", &FocusModeChanged::focus_mode),
      field(3, "actor", &FocusModeChanged::actor)
  };
};

template <>
struct Fields<FocusThreadReleased> {
  static constexpr std::string_view name = "FocusThreadReleased";
  static constexpr std::tuple list{
      field(1, "conv", &FocusThreadReleased::conv),
      field(2, "root_id", &FocusThreadReleased::root_id),
      field(3, "released", &FocusThreadReleased::released),
      field(4, "error", &FocusThreadReleased::error)
  };
};

// enabled also occurs in SetPublicViewRequest under the same number. token does not: a client can
// switch the view on or off, but has no field in which to propose a token.
template <>
struct Fields<PublicViewState> {
  static constexpr std::string_view name = "PublicViewState";
  static constexpr std::tuple list{
      field(1, "conv", &PublicViewState::conv),
      field(2, "enabled", &PublicViewState::enabled),
      field(3, "token", &PublicViewState::token),
      field(4, "error", &PublicViewState::error)
  };
};

// The first three rows agree with MergeChannelsRequest. At 4 they divide, moved here against note
// in the request, so the request's note is not echoed.
template <>
struct Fields<ChannelsMerged> {
  static constexpr std::string_view name = "ChannelsMerged";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelsMerged::conv),
      field(2, "to_conv", &ChannelsMerged::to_conv),
      field(3, "name", &ChannelsMerged::name),
      field(4, "moved", &ChannelsMerged::moved),
      field(5, "members_added", &ChannelsMerged::members_added),
      field(6, "error", &ChannelsMerged::error)
  };
};

// Gives the end of the mute as until_ms, number 4, whereas MuteMemberRequest gives its length as
// duration_secs, number 3. One is a point in time and the other a span, in different units, so the
// value cannot be copied across. Number 3 here is the muted flag, which also covers the unmute
// case.
template <>
struct Fields<MemberMuted> {
  static constexpr std::string_view name = "MemberMuted";
  static constexpr std::tuple list{
      field(1, "conv", &MemberMuted::conv),
      field(2, "user_id", &MemberMuted::user_id),
      field(3, "muted", &MemberMuted::muted),
      field(4, "until_ms", &MemberMuted::until_ms),
      field(5, "reason", &MemberMuted::reason),
      field(6, "error", &MemberMuted::error)
  };
};

// Repeats SetChannelModeRequest and adds error as 5. In ConversationMeta the same three flags are
// 12, 13 and 15, because slow_mode_secs takes 14 between them; here slow mode has a message of its
// own.
template <>
struct Fields<ChannelModeSet> {
  static constexpr std::string_view name = "ChannelModeSet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelModeSet::conv),
      field(2, "mods_only", &ChannelModeSet::mods_only),
      field(3, "thread_only", &ChannelModeSet::thread_only),
      field(4, "meeting_gated", &ChannelModeSet::meeting_gated),
      field(5, "error", &ChannelModeSet::error)
  };
};

template <>
struct Fields<ChannelSlowModeSet> {
  static constexpr std::string_view name = "ChannelSlowModeSet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelSlowModeSet::conv),
      field(2, "slow_mode_secs", &ChannelSlowModeSet::slow_mode_secs),
      field(3, "error", &ChannelSlowModeSet::error)
  };
};

template <>
struct Fields<ChannelRoleSet> {
  static constexpr std::string_view name = "ChannelRoleSet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelRoleSet::conv),
      field(2, "user_id", &ChannelRoleSet::user_id),
      field(3, "role", &ChannelRoleSet::role),
      field(4, "error", &ChannelRoleSet::error)
  };
};

template <>
struct Fields<ChannelRenamed> {
  static constexpr std::string_view name = "ChannelRenamed";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelRenamed::conv),
      field(2, "name", &ChannelRenamed::name),
      field(3, "error", &ChannelRenamed::error)
  };
};

// The field is called enabled_kinds here but decorations_enabled in ConversationMeta, where it is
// number 16. The script has a similar pair of names: script_json in ChannelDecorationScriptSet and
// decoration_script, number 17, in the metadata.
template <>
struct Fields<ChannelDecorationsSet> {
  static constexpr std::string_view name = "ChannelDecorationsSet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelDecorationsSet::conv),
      field(2, "enabled_kinds", &ChannelDecorationsSet::enabled_kinds),
      field(3, "error", &ChannelDecorationsSet::error)
  };
};

template <>
struct Fields<ChannelDecorationScriptSet> {
  static constexpr std::string_view name = "ChannelDecorationScriptSet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelDecorationScriptSet::conv),
      field(2, "script_json", &ChannelDecorationScriptSet::script_json),
      field(3, "error", &ChannelDecorationScriptSet::error)
  };
};

// Carries the policy as one nested field, while SetChannelPluginPolicyRequest spells it out in
// four rows. A new policy field therefore needs no row here, but it does need one in that request.
template <>
struct Fields<ChannelPluginPolicySet> {
  static constexpr std::string_view name = "ChannelPluginPolicySet";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelPluginPolicySet::conv),
      field(2, "policy", &ChannelPluginPolicySet::policy),
      field(3, "error", &ChannelPluginPolicySet::error)
  };
};

// previous_owner has no counterpart in TransferChannelOwnershipRequest and takes number 3. The
// request's retain_role, also 3, comes back as retained_role under number 4, so both the name and
// the number change.
template <>
struct Fields<ChannelOwnershipTransferred> {
  static constexpr std::string_view name = "ChannelOwnershipTransferred";
  static constexpr std::tuple list{
      field(1, "conv", &ChannelOwnershipTransferred::conv),
      field(2, "user_id", &ChannelOwnershipTransferred::user_id),
      field(3, "previous_owner", &ChannelOwnershipTransferred::previous_owner),
      field(4, "retained_role", &ChannelOwnershipTransferred::retained_role),
      field(5, "error", &ChannelOwnershipTransferred::error)
  };
};

template <>
struct Fields<OpenMemberAdded> {
  static constexpr std::string_view name = "OpenMemberAdded";
  static constexpr std::tuple list{
      field(1, "conv", &OpenMemberAdded::conv),
      field(2, "user_id", &OpenMemberAdded::user_id),
      field(3, "error", &OpenMemberAdded::error)
  };
};

// One result serves both BlockOpenMemberRequest and UnblockOpenMemberRequest, and blocked says
// which state now holds. OpenMemberAdded and OpenMemberRemoved have no such flag, which is why
// error is 3 there and 4 here.
template <>
struct Fields<OpenMemberBlocked> {
  static constexpr std::string_view name = "OpenMemberBlocked";
  static constexpr std::tuple list{
      field(1, "conv", &OpenMemberBlocked::conv),
      field(2, "user_id", &OpenMemberBlocked::user_id),
      field(3, "blocked", &OpenMemberBlocked::blocked),
      field(4, "error", &OpenMemberBlocked::error)
  };
};

template <>
struct Fields<OpenMemberRemoved> {
  static constexpr std::string_view name = "OpenMemberRemoved";
  static constexpr std::tuple list{
      field(1, "conv", &OpenMemberRemoved::conv),
      field(2, "user_id", &OpenMemberRemoved::user_id),
      field(3, "error", &OpenMemberRemoved::error)
  };
};

// One table covers the different kinds of change, and action says which one it is. user_id is the
// member concerned and actor_user the one who acted, and the two can be the same, so neither row
// can stand in for the other.
template <>
struct Fields<OpenMembershipChange> {
  static constexpr std::string_view name = "OpenMembershipChange";
  static constexpr std::tuple list{
      field(1, "conv", &OpenMembershipChange::conv),
      field(2, "user_id", &OpenMembershipChange::user_id),
      field(3, "actor_user", &OpenMembershipChange::actor_user),
      field(4, "action", &OpenMembershipChange::action),
      field(5, "at_ms", &OpenMembershipChange::at_ms)
  };
};

template <>
struct Fields<BlockedOpenMembers> {
  static constexpr std::string_view name = "BlockedOpenMembers";
  static constexpr std::tuple list{
      field(1, "conv", &BlockedOpenMembers::conv),
      field(2, "user_ids", &BlockedOpenMembers::user_ids),
      field(3, "error", &BlockedOpenMembers::error)
  };
};

template <>
struct Fields<OpenChannelArchivedSet> {
  static constexpr std::string_view name = "OpenChannelArchivedSet";
  static constexpr std::tuple list{
      field(1, "conv", &OpenChannelArchivedSet::conv),
      field(2, "archived", &OpenChannelArchivedSet::archived),
      field(3, "error", &OpenChannelArchivedSet::error)
  };
};

template <>
struct Fields<OpenChannelAutoJoinSet> {
  static constexpr std::string_view name = "OpenChannelAutoJoinSet";
  static constexpr std::tuple list{
      field(1, "conv", &OpenChannelAutoJoinSet::conv),
      field(2, "auto_join", &OpenChannelAutoJoinSet::auto_join),
      field(3, "error", &OpenChannelAutoJoinSet::error)
  };
};

// dropped and invited are separate rows, 3 and 4, so the effect of the transfer on members is
// reported in two parts. The request has a single member_policy as number 3.
template <>
struct Fields<OpenChannelTransferred> {
  static constexpr std::string_view name = "OpenChannelTransferred";
  static constexpr std::tuple list{
      field(1, "conv", &OpenChannelTransferred::conv),
      field(2, "workspace_id", &OpenChannelTransferred::workspace_id),
      field(3, "dropped", &OpenChannelTransferred::dropped),
      field(4, "invited", &OpenChannelTransferred::invited),
      field(5, "error", &OpenChannelTransferred::error)
  };
};

template <>
struct Fields<OpenChannelAdmissionSet> {
  static constexpr std::string_view name = "OpenChannelAdmissionSet";
  static constexpr std::tuple list{
      field(1, "conv", &OpenChannelAdmissionSet::conv),
      field(2, "admission", &OpenChannelAdmissionSet::admission),
      field(3, "error", &OpenChannelAdmissionSet::error)
  };
};

// The join settings are spread over the table: auto_join_domains is 10, auto_join_mode 11,
// join_policy 15 and auto_join_all_users 16. In SetWorkspaceJoinRulesRequest the same four are 3,
// 4, 5 and 2.
template <>
struct Fields<Workspace> {
  static constexpr std::string_view name = "Workspace";
  // The four restrict_create and restrict_invite rows are 5 to 8 here and 2 to 5 in
  // SetWorkspaceSettingsRequest, a shift of three. your_role is stated from the receiver's side,
  // so a Workspace built for one user must not be passed on to another unchanged.
  static constexpr std::tuple list{
      field(1, "id", &Workspace::id),
      field(2, "slug", &Workspace::slug),
      field(3, "name", &Workspace::name),
      field(4, "icon", &Workspace::icon),
      field(5, "restrict_create_public", &Workspace::restrict_create_public),
      field(6, "restrict_create_private", &Workspace::restrict_create_private),
      field(7, "restrict_invite_member", &Workspace::restrict_invite_member),
      field(8, "restrict_invite_guest", &Workspace::restrict_invite_guest),
      field(9, "your_role", &Workspace::your_role),
      field(10, "auto_join_domains", &Workspace::auto_join_domains),
      field(11, "auto_join_mode", &Workspace::auto_join_mode),
      field(12, "directory_enabled", &Workspace::directory_enabled),
      field(13, "restrict_directory_opt_out", &Workspace::restrict_directory_opt_out),
      field(14, "enabled_plugins", &Workspace::enabled_plugins),
      field(15, "join_policy", &Workspace::join_policy),
      field(16, "auto_join_all_users", &Workspace::auto_join_all_users)
  };
};

// Number 2 is active_id, while OrgWorkspaceList, which also begins with workspaces, has error
// there.
template <>
struct Fields<WorkspaceList> {
  static constexpr std::string_view name = "WorkspaceList";
  static constexpr std::tuple list{
      field(1, "workspaces", &WorkspaceList::workspaces),
      field(2, "active_id", &WorkspaceList::active_id)
  };
};

template <>
struct Fields<WorkspaceCreated> {
  static constexpr std::string_view name = "WorkspaceCreated";
  static constexpr std::tuple list{
      field(1, "id", &WorkspaceCreated::id),
      field(2, "error", &WorkspaceCreated::error)
  };
};

template <>
struct Fields<WorkspaceMember> {
  static constexpr std::string_view name = "WorkspaceMember";
  static constexpr std::tuple list{
      field(1, "user_id", &WorkspaceMember::user_id),
      field(2, "role", &WorkspaceMember::role),
      field(3, "joined_at", &WorkspaceMember::joined_at)
  };
};

// This table and the five that follow, up to WorkspaceProfileSet, hold error as number 1 and
// nothing else. They stay separate so that a reply keeps its own message name and one of them can
// gain fields without touching the others.
template <>
struct Fields<WorkspaceMemberAdded> {
  static constexpr std::string_view name = "WorkspaceMemberAdded";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceMemberAdded::error)
  };
};

template <>
struct Fields<WorkspaceRoleSet> {
  static constexpr std::string_view name = "WorkspaceRoleSet";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceRoleSet::error)
  };
};

template <>
struct Fields<WorkspaceSettingsSet> {
  static constexpr std::string_view name = "WorkspaceSettingsSet";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceSettingsSet::error)
  };
};

template <>
struct Fields<WorkspaceArchivedSet> {
  static constexpr std::string_view name = "WorkspaceArchivedSet";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceArchivedSet::error)
  };
};

template <>
struct Fields<WorkspaceJoinRulesSet> {
  static constexpr std::string_view name = "WorkspaceJoinRulesSet";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceJoinRulesSet::error)
  };
};

template <>
struct Fields<WorkspaceProfileSet> {
  static constexpr std::string_view name = "WorkspaceProfileSet";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceProfileSet::error)
  };
};

// Here error comes first and the counts follow as 2 to 4, so the results do not share one place
// for error: in RevokedDevicesPurged it is number 2, behind the count. Look the number up in the
// table of the message at hand.
template <>
struct Fields<WorkspaceMemberRemoved> {
  static constexpr std::string_view name = "WorkspaceMemberRemoved";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceMemberRemoved::error),
      field(2, "channels_left", &WorkspaceMemberRemoved::channels_left),
      field(3, "secure_pending", &WorkspaceMemberRemoved::secure_pending),
      field(4, "channels_owned", &WorkspaceMemberRemoved::channels_owned)
  };
};

// role has a row whether or not is_member is true, and the table cannot make one depend on the
// other. A reader should check is_member before it gives role a meaning.
template <>
struct Fields<WorkspaceMembershipChanged> {
  static constexpr std::string_view name = "WorkspaceMembershipChanged";
  static constexpr std::tuple list{
      field(1, "workspace_id", &WorkspaceMembershipChanged::workspace_id),
      field(2, "is_member", &WorkspaceMembershipChanged::is_member),
      field(3, "role", &WorkspaceMembershipChanged::role)
  };
};

// Gives the number of members and not their names. member_count takes number 5, which in
// ConversationMeta is the member list, and archived is 7 here against 8 there.
template <>
struct Fields<WorkspaceChannel> {
  static constexpr std::string_view name = "WorkspaceChannel";
  static constexpr std::tuple list{
      field(1, "id", &WorkspaceChannel::id),
      field(2, "kind", &WorkspaceChannel::kind),
      field(3, "name", &WorkspaceChannel::name),
      field(4, "topic", &WorkspaceChannel::topic),
      field(5, "member_count", &WorkspaceChannel::member_count),
      field(6, "auto_join", &WorkspaceChannel::auto_join),
      field(7, "archived", &WorkspaceChannel::archived)
  };
};

template <>
struct Fields<WorkspacePluginSet> {
  static constexpr std::string_view name = "WorkspacePluginSet";
  static constexpr std::tuple list{
      field(1, "workspace_id", &WorkspacePluginSet::workspace_id),
      field(2, "plugin_id", &WorkspacePluginSet::plugin_id),
      field(3, "enabled", &WorkspacePluginSet::enabled),
      field(4, "error", &WorkspacePluginSet::error)
  };
};

// workspace_id is the last row, 5, but it is number 1 in SetCustomEmojiRequest. That moves name
// from 1 here to 2 there, and image from 2 to 3.
template <>
struct Fields<CustomEmoji> {
  static constexpr std::string_view name = "CustomEmoji";
  static constexpr std::tuple list{
      field(1, "name", &CustomEmoji::name),
      field(2, "image", &CustomEmoji::image),
      field(3, "created_by", &CustomEmoji::created_by),
      field(4, "created_at", &CustomEmoji::created_at),
      field(5, "workspace_id", &CustomEmoji::workspace_id)
  };
};

// workspace_id follows error, as number 3. Since an emoji belongs to a workspace, name alone does
// not say which emoji was changed when two workspaces use the same one.
template <>
struct Fields<CustomEmojiSet> {
  static constexpr std::string_view name = "CustomEmojiSet";
  static constexpr std::tuple list{
      field(1, "name", &CustomEmojiSet::name),
      field(2, "error", &CustomEmojiSet::error),
      field(3, "workspace_id", &CustomEmojiSet::workspace_id)
  };
};

// The last three rows are easily confused with those of InvitePreview: max_uses, uses and
// admit_mode are 7, 8 and 9 here, while there admit_mode is 7 and the other two are 8 and 9. Both
// sets fill the same three numbers in a different order.
template <>
struct Fields<Invite> {
  static constexpr std::string_view name = "Invite";
  static constexpr std::tuple list{
      field(1, "token", &Invite::token),
      field(2, "workspace_id", &Invite::workspace_id),
      field(3, "created_by", &Invite::created_by),
      field(4, "expires_at", &Invite::expires_at),
      field(5, "redeemed", &Invite::redeemed),
      field(6, "revoked", &Invite::revoked),
      field(7, "max_uses", &Invite::max_uses),
      field(8, "uses", &Invite::uses),
      field(9, "admit_mode", &Invite::admit_mode)
  };
};

// Returns expires_at where MintInviteRequest gave ttl_seconds, so the span asked for comes back as
// a point in time. error at 3 moves max_uses to 4 and admit_mode to 5, each one higher than in the
// request.
template <>
struct Fields<InviteMinted> {
  static constexpr std::string_view name = "InviteMinted";
  static constexpr std::tuple list{
      field(1, "token", &InviteMinted::token),
      field(2, "expires_at", &InviteMinted::expires_at),
      field(3, "error", &InviteMinted::error),
      field(4, "max_uses", &InviteMinted::max_uses),
      field(5, "admit_mode", &InviteMinted::admit_mode)
  };
};

template <>
struct Fields<InviteRevoked> {
  static constexpr std::string_view name = "InviteRevoked";
  static constexpr std::tuple list{
      field(1, "error", &InviteRevoked::error)
  };
};

// Has no token row: the token goes out in PreviewInviteRequest and is not repeated. The
// workspace's name and icon are included, so the invite can be shown without a separate look-up of
// the workspace.
template <>
struct Fields<InvitePreview> {
  static constexpr std::string_view name = "InvitePreview";
  static constexpr std::tuple list{
      field(1, "workspace_id", &InvitePreview::workspace_id),
      field(2, "workspace_name", &InvitePreview::workspace_name),
      field(3, "workspace_icon", &InvitePreview::workspace_icon),
      field(4, "expires_at", &InvitePreview::expires_at),
      field(5, "status", &InvitePreview::status),
      field(6, "error", &InvitePreview::error),
      field(7, "admit_mode", &InvitePreview::admit_mode),
      field(8, "max_uses", &InvitePreview::max_uses),
      field(9, "uses", &InvitePreview::uses)
  };
};

// status and error are separate, so an outcome that is not a plain success need not be reported as
// an error. request_id is number 4 here and 1 in JoinRequestQueued and JoinRequestDecided.
template <>
struct Fields<InviteRedeemed> {
  static constexpr std::string_view name = "InviteRedeemed";
  static constexpr std::tuple list{
      field(1, "workspace_id", &InviteRedeemed::workspace_id),
      field(2, "error", &InviteRedeemed::error),
      field(3, "status", &InviteRedeemed::status),
      field(4, "request_id", &InviteRedeemed::request_id)
  };
};

// Carries workspace_name and workspace_icon beside the id, so the receiver can show the invitation
// without having the workspace. The message's own key is called id here, but invitation_id in the
// requests that answer or revoke it.
template <>
struct Fields<WorkspaceInvitation> {
  static constexpr std::string_view name = "WorkspaceInvitation";
  static constexpr std::tuple list{
      field(1, "id", &WorkspaceInvitation::id),
      field(2, "workspace_id", &WorkspaceInvitation::workspace_id),
      field(3, "workspace_name", &WorkspaceInvitation::workspace_name),
      field(4, "workspace_icon", &WorkspaceInvitation::workspace_icon),
      field(5, "invitee", &WorkspaceInvitation::invitee),
      field(6, "invited_by", &WorkspaceInvitation::invited_by),
      field(7, "role", &WorkspaceInvitation::role),
      field(8, "message", &WorkspaceInvitation::message),
      field(9, "status", &WorkspaceInvitation::status),
      field(10, "invited_at", &WorkspaceInvitation::invited_at),
      field(11, "decided_at", &WorkspaceInvitation::decided_at)
  };
};

template <>
struct Fields<WorkspaceInvitationSent> {
  static constexpr std::string_view name = "WorkspaceInvitationSent";
  static constexpr std::tuple list{
      field(1, "invitation_id", &WorkspaceInvitationSent::invitation_id),
      field(2, "error", &WorkspaceInvitationSent::error)
  };
};

template <>
struct Fields<InvitationResponded> {
  static constexpr std::string_view name = "InvitationResponded";
  static constexpr std::tuple list{
      field(1, "workspace_id", &InvitationResponded::workspace_id),
      field(2, "error", &InvitationResponded::error)
  };
};

template <>
struct Fields<WorkspaceInvitationRevoked> {
  static constexpr std::string_view name = "WorkspaceInvitationRevoked";
  static constexpr std::tuple list{
      field(1, "error", &WorkspaceInvitationRevoked::error)
  };
};

// workspace_id is number 3, behind user_id, whereas WorkspaceInvitation has it as 2. The key is
// called id here and request_id in DecideJoinRequestRequest, and it is number 1 in both.
template <>
struct Fields<JoinRequest> {
  static constexpr std::string_view name = "JoinRequest";
  static constexpr std::tuple list{
      field(1, "id", &JoinRequest::id),
      field(2, "user_id", &JoinRequest::user_id),
      field(3, "workspace_id", &JoinRequest::workspace_id),
      field(4, "message", &JoinRequest::message),
      field(5, "status", &JoinRequest::status),
      field(6, "requested_at", &JoinRequest::requested_at),
      field(7, "decided_by", &JoinRequest::decided_by),
      field(8, "decided_at", &JoinRequest::decided_at)
  };
};

template <>
struct Fields<JoinRequestQueued> {
  static constexpr std::string_view name = "JoinRequestQueued";
  static constexpr std::tuple list{
      field(1, "request_id", &JoinRequestQueued::request_id),
      field(2, "error", &JoinRequestQueued::error)
  };
};

template <>
struct Fields<JoinRequestDecided> {
  static constexpr std::string_view name = "JoinRequestDecided";
  static constexpr std::tuple list{
      field(1, "request_id", &JoinRequestDecided::request_id),
      field(2, "error", &JoinRequestDecided::error)
  };
};

// The first four rows match Workspace and OrgWorkspace. At number 5 this table and OrgWorkspace
// have member_count, but Workspace has restrict_create_public. At 6 these two differ as well:
// join_policy here, archived there.
template <>
struct Fields<JoinableWorkspace> {
  static constexpr std::string_view name = "JoinableWorkspace";
  static constexpr std::tuple list{
      field(1, "id", &JoinableWorkspace::id),
      field(2, "slug", &JoinableWorkspace::slug),
      field(3, "name", &JoinableWorkspace::name),
      field(4, "icon", &JoinableWorkspace::icon),
      field(5, "member_count", &JoinableWorkspace::member_count),
      field(6, "join_policy", &JoinableWorkspace::join_policy),
      field(7, "rule_match", &JoinableWorkspace::rule_match)
  };
};

// hidden_by_admin and opted_out record two separate reasons for being left out of the directory.
// Because they are two rows, lifting one does not lose the other.
template <>
struct Fields<DirectoryEntry> {
  static constexpr std::string_view name = "DirectoryEntry";
  static constexpr std::tuple list{
      field(1, "user_id", &DirectoryEntry::user_id),
      field(2, "display_name", &DirectoryEntry::display_name),
      field(3, "role", &DirectoryEntry::role),
      field(4, "profile", &DirectoryEntry::profile),
      field(5, "hidden_by_admin", &DirectoryEntry::hidden_by_admin),
      field(6, "opted_out", &DirectoryEntry::opted_out)
  };
};

// can_manage describes the receiver and not the directory, so the same listing can differ between
// users. restrict_opt_out appears as restrict_directory_opt_out, number 13, in Workspace.
template <>
struct Fields<WorkspaceDirectory> {
  static constexpr std::string_view name = "WorkspaceDirectory";
  static constexpr std::tuple list{
      field(1, "workspace_id", &WorkspaceDirectory::workspace_id),
      field(2, "entries", &WorkspaceDirectory::entries),
      field(3, "can_manage", &WorkspaceDirectory::can_manage),
      field(4, "restrict_opt_out", &WorkspaceDirectory::restrict_opt_out),
      field(5, "error", &WorkspaceDirectory::error)
  };
};

template <>
struct Fields<DirectoryHiddenSet> {
  static constexpr std::string_view name = "DirectoryHiddenSet";
  static constexpr std::tuple list{
      field(1, "error", &DirectoryHiddenSet::error)
  };
};

// The numbers go from 3 straight to 6, so 4 and 5 belong to no row. The gap must stay: closing it
// would move blob_retention_days from 6 to 4 and shift every row after it. A new field takes 14.
template <>
struct Fields<OrgSettings> {
  static constexpr std::string_view name = "OrgSettings";
  static constexpr std::tuple list{
      field(1, "giphy_enabled", &OrgSettings::giphy_enabled),
      field(2, "reporting_enabled", &OrgSettings::reporting_enabled),
      field(3, "giphy_keyed", &OrgSettings::giphy_keyed),
      field(6, "blob_retention_days", &OrgSettings::blob_retention_days),
      field(7, "link_previews_enabled", &OrgSettings::link_previews_enabled),
      field(8, "private_presence_enabled", &OrgSettings::private_presence_enabled),
      field(9, "read_receipts_enabled", &OrgSettings::read_receipts_enabled),
      field(10, "typing_indicators_enabled", &OrgSettings::typing_indicators_enabled),
      field(11, "read_only_enabled", &OrgSettings::read_only_enabled),
      field(12, "read_only_reason", &OrgSettings::read_only_reason),
      field(13, "message_backup_enabled", &OrgSettings::message_backup_enabled)
  };
};

template <>
struct Fields<OrgSettingsResult> {
  static constexpr std::string_view name = "OrgSettingsResult";
  static constexpr std::tuple list{
      field(1, "settings", &OrgSettingsResult::settings),
      field(2, "error", &OrgSettingsResult::error)
  };
};

// The settings have number 1 here, in OrgSettingsResult and in SetOrgSettingsRequest. Of the
// three, the result alone adds error, since the other two have no outcome to report.
template <>
struct Fields<OrgSettingsUpdate> {
  static constexpr std::string_view name = "OrgSettingsUpdate";
  static constexpr std::tuple list{
      field(1, "settings", &OrgSettingsUpdate::settings)
  };
};

template <>
struct Fields<OrgAdminSet> {
  static constexpr std::string_view name = "OrgAdminSet";
  static constexpr std::tuple list{
      field(1, "error", &OrgAdminSet::error)
  };
};

// env_seeded_user_ids is kept apart from user_ids, so a reader can tell where an admin comes from.
// OrgUserStats makes the same split with is_org_admin and is_env_admin, numbers 18 and 19.
template <>
struct Fields<OrgAdminList> {
  static constexpr std::string_view name = "OrgAdminList";
  static constexpr std::tuple list{
      field(1, "user_ids", &OrgAdminList::user_ids),
      field(2, "error", &OrgAdminList::error),
      field(3, "env_seeded_user_ids", &OrgAdminList::env_seeded_user_ids)
  };
};

// Compared with DeviceInfo, this has app_version, protocol_version, registered_ms and revoked, and
// lacks current and the self_group rows. A device that is revoked can thus be listed here and
// marked as such.
template <>
struct Fields<OrgDevice> {
  static constexpr std::string_view name = "OrgDevice";
  static constexpr std::tuple list{
      field(1, "device_id", &OrgDevice::device_id),
      field(2, "name", &OrgDevice::name),
      field(3, "app_version", &OrgDevice::app_version),
      field(4, "platform", &OrgDevice::platform),
      field(5, "protocol_version", &OrgDevice::protocol_version),
      field(6, "last_seen_ms", &OrgDevice::last_seen_ms),
      field(7, "online", &OrgDevice::online),
      field(8, "registered_ms", &OrgDevice::registered_ms),
      field(9, "approved", &OrgDevice::approved),
      field(10, "revoked", &OrgDevice::revoked)
  };
};

template <>
struct Fields<OrgUser> {
  static constexpr std::string_view name = "OrgUser";
  static constexpr std::tuple list{
      field(1, "user_id", &OrgUser::user_id),
      field(2, "devices", &OrgUser::devices)
  };
};

// The list holds users and not devices, in spite of its name; the devices are one level down, as
// number 2 of OrgUser. Code that counts devices has to add them up over the users.
template <>
struct Fields<OrgDeviceList> {
  static constexpr std::string_view name = "OrgDeviceList";
  static constexpr std::tuple list{
      field(1, "users", &OrgDeviceList::users),
      field(2, "error", &OrgDeviceList::error)
  };
};

template <>
struct Fields<OrgDeviceActionDone> {
  static constexpr std::string_view name = "OrgDeviceActionDone";
  static constexpr std::tuple list{
      field(1, "device_id", &OrgDeviceActionDone::device_id),
      field(2, "action", &OrgDeviceActionDone::action),
      field(3, "error", &OrgDeviceActionDone::error)
  };
};

// Repeats the join settings of Workspace under other numbers: auto_join_all_users is 7 here and 16
// there, auto_join_domains 8 against 10, auto_join_mode 9 against 11, and join_policy 10 against
// 15.
template <>
struct Fields<OrgWorkspace> {
  static constexpr std::string_view name = "OrgWorkspace";
  static constexpr std::tuple list{
      field(1, "id", &OrgWorkspace::id),
      field(2, "slug", &OrgWorkspace::slug),
      field(3, "name", &OrgWorkspace::name),
      field(4, "icon", &OrgWorkspace::icon),
      field(5, "member_count", &OrgWorkspace::member_count),
      field(6, "archived", &OrgWorkspace::archived),
      field(7, "auto_join_all_users", &OrgWorkspace::auto_join_all_users),
      field(8, "auto_join_domains", &OrgWorkspace::auto_join_domains),
      field(9, "auto_join_mode", &OrgWorkspace::auto_join_mode),
      field(10, "join_policy", &OrgWorkspace::join_policy)
  };
};

template <>
struct Fields<OrgWorkspaceList> {
  static constexpr std::string_view name = "OrgWorkspaceList";
  static constexpr std::tuple list{
      field(1, "workspaces", &OrgWorkspaceList::workspaces),
      field(2, "error", &OrgWorkspaceList::error)
  };
};

// The device counts are four independent rows, 4 to 7. The table does not link devices_total to
// the active, pending and revoked counts, so whatever fills the message has to keep them in
// agreement.
template <>
struct Fields<OrgUserStats> {
  static constexpr std::string_view name = "OrgUserStats";
  static constexpr std::tuple list{
      field(1, "first_registered_ms", &OrgUserStats::first_registered_ms),
      field(2, "last_seen_ms", &OrgUserStats::last_seen_ms),
      field(3, "online", &OrgUserStats::online),
      field(4, "devices_total", &OrgUserStats::devices_total),
      field(5, "devices_active", &OrgUserStats::devices_active),
      field(6, "devices_pending", &OrgUserStats::devices_pending),
      field(7, "devices_revoked", &OrgUserStats::devices_revoked),
      field(8, "oldest_pending_ms", &OrgUserStats::oldest_pending_ms),
      field(9, "workspaces", &OrgUserStats::workspaces),
      field(10, "workspaces_admin_of", &OrgUserStats::workspaces_admin_of),
      field(11, "open_channels", &OrgUserStats::open_channels),
      field(12, "secure_conversations", &OrgUserStats::secure_conversations),
      field(13, "channels_owned", &OrgUserStats::channels_owned),
      field(14, "open_posts", &OrgUserStats::open_posts),
      field(15, "last_post_ms", &OrgUserStats::last_post_ms),
      field(16, "api_credentials", &OrgUserStats::api_credentials),
      field(17, "pending_invitations", &OrgUserStats::pending_invitations),
      field(18, "is_org_admin", &OrgUserStats::is_org_admin),
      field(19, "is_env_admin", &OrgUserStats::is_env_admin)
  };
};

// slug, name and icon are 2 to 4, as in Workspace, although the key is called workspace_id and not
// id. role is number 5, while the same idea is your_role, number 9, in Workspace: here the role
// belongs to the user being described and not to the receiver.
template <>
struct Fields<OrgUserWorkspace> {
  static constexpr std::string_view name = "OrgUserWorkspace";
  static constexpr std::tuple list{
      field(1, "workspace_id", &OrgUserWorkspace::workspace_id),
      field(2, "slug", &OrgUserWorkspace::slug),
      field(3, "name", &OrgUserWorkspace::name),
      field(4, "icon", &OrgUserWorkspace::icon),
      field(5, "role", &OrgUserWorkspace::role),
      field(6, "archived", &OrgUserWorkspace::archived),
      field(7, "channel_count", &OrgUserWorkspace::channel_count),
      field(8, "secure_count", &OrgUserWorkspace::secure_count),
      field(9, "owned_count", &OrgUserWorkspace::owned_count)
  };
};

// The devices are number 4 here and 2 in OrgUser, because display_name and stats come between.
// error is last, so a failed look-up can return the same message type with the other fields left
// unset.
template <>
struct Fields<OrgUserDetail> {
  static constexpr std::string_view name = "OrgUserDetail";
  static constexpr std::tuple list{
      field(1, "user_id", &OrgUserDetail::user_id),
      field(2, "display_name", &OrgUserDetail::display_name),
      field(3, "stats", &OrgUserDetail::stats),
      field(4, "devices", &OrgUserDetail::devices),
      field(5, "workspaces", &OrgUserDetail::workspaces),
      field(6, "error", &OrgUserDetail::error)
  };
};

// From here to PresenceList each table has one row, the list itself, as number 1. None has an
// error row, so these messages cannot say that a query failed: an empty list reads the same
// whatever the cause.
template <>
struct Fields<KeyPackageList> {
  static constexpr std::string_view name = "KeyPackageList";
  static constexpr std::tuple list{
      field(1, "entries", &KeyPackageList::entries)
  };
};

template <>
struct Fields<OpenChannelList> {
  static constexpr std::string_view name = "OpenChannelList";
  static constexpr std::tuple list{
      field(1, "channels", &OpenChannelList::channels)
  };
};

template <>
struct Fields<OpenSearchResults> {
  static constexpr std::string_view name = "OpenSearchResults";
  static constexpr std::tuple list{
      field(1, "results", &OpenSearchResults::results)
  };
};

template <>
struct Fields<InviteList> {
  static constexpr std::string_view name = "InviteList";
  static constexpr std::tuple list{
      field(1, "invites", &InviteList::invites)
  };
};

template <>
struct Fields<JoinRequestList> {
  static constexpr std::string_view name = "JoinRequestList";
  static constexpr std::tuple list{
      field(1, "requests", &JoinRequestList::requests)
  };
};

template <>
struct Fields<WorkspaceMemberList> {
  static constexpr std::string_view name = "WorkspaceMemberList";
  static constexpr std::tuple list{
      field(1, "members", &WorkspaceMemberList::members)
  };
};

template <>
struct Fields<WorkspaceChannelList> {
  static constexpr std::string_view name = "WorkspaceChannelList";
  static constexpr std::tuple list{
      field(1, "channels", &WorkspaceChannelList::channels)
  };
};

template <>
struct Fields<ReadCursorList> {
  static constexpr std::string_view name = "ReadCursorList";
  static constexpr std::tuple list{
      field(1, "cursors", &ReadCursorList::cursors)
  };
};

template <>
struct Fields<DraftList> {
  static constexpr std::string_view name = "DraftList";
  static constexpr std::tuple list{
      field(1, "drafts", &DraftList::drafts)
  };
};

// Holds an entry per user with a state. PresenceList further down is the simpler form: its
// online_users row has no place for a state, so a user is either listed or not.
template <>
struct Fields<UserPresenceList> {
  static constexpr std::string_view name = "UserPresenceList";
  static constexpr std::tuple list{
      field(1, "entries", &UserPresenceList::entries)
  };
};

template <>
struct Fields<CustomEmojiList> {
  static constexpr std::string_view name = "CustomEmojiList";
  static constexpr std::tuple list{
      field(1, "emojis", &CustomEmojiList::emojis)
  };
};

template <>
struct Fields<BookmarkList> {
  static constexpr std::string_view name = "BookmarkList";
  static constexpr std::tuple list{
      field(1, "bookmarks", &BookmarkList::bookmarks)
  };
};

template <>
struct Fields<ScheduledPostList> {
  static constexpr std::string_view name = "ScheduledPostList";
  static constexpr std::tuple list{
      field(1, "scheduled", &ScheduledPostList::scheduled)
  };
};

template <>
struct Fields<ArchivedConversationList> {
  static constexpr std::string_view name = "ArchivedConversationList";
  static constexpr std::tuple list{
      field(1, "conversations", &ArchivedConversationList::conversations)
  };
};

template <>
struct Fields<JoinableWorkspaceList> {
  static constexpr std::string_view name = "JoinableWorkspaceList";
  static constexpr std::tuple list{
      field(1, "workspaces", &JoinableWorkspaceList::workspaces)
  };
};

template <>
struct Fields<MyInvitationList> {
  static constexpr std::string_view name = "MyInvitationList";
  static constexpr std::tuple list{
      field(1, "invitations", &MyInvitationList::invitations)
  };
};

// Its row has the same number and name as that of MyInvitationList. What differs is the question
// asked: ListWorkspaceInvitationsRequest names a workspace, while ListMyInvitationsRequest has no
// fields.
template <>
struct Fields<WorkspaceInvitationList> {
  static constexpr std::string_view name = "WorkspaceInvitationList";
  static constexpr std::tuple list{
      field(1, "invitations", &WorkspaceInvitationList::invitations)
  };
};

template <>
struct Fields<PresenceList> {
  static constexpr std::string_view name = "PresenceList";
  static constexpr std::tuple list{
      field(1, "online_users", &PresenceList::online_users)
  };
};

template <>
struct Fields<SelfPresenceResult> {
  static constexpr std::string_view name = "SelfPresenceResult";
  static constexpr std::tuple list{
      field(1, "other_active", &SelfPresenceResult::other_active)
  };
};

template <>
struct Fields<MessageBackupDeleted> {
  static constexpr std::string_view name = "MessageBackupDeleted";
  static constexpr std::tuple list{
      field(1, "removed", &MessageBackupDeleted::removed)
  };
};

template <>
struct Fields<ScheduledChanged> {
  static constexpr std::string_view name = "ScheduledChanged";
  // The empty argument list is written out because there are no rows to deduce types from. A walk
  // over this tuple visits nothing, so the message carries no data and its arrival is the whole
  // news; a receiver that wants the details has to ask for them.
  static constexpr std::tuple<> list{};
};

// Uses the names and numbers of the first two rows of StreamFrame, so a cursor is the position of
// a frame without its payload.
template <>
struct Fields<StreamCursor> {
  static constexpr std::string_view name = "StreamCursor";
  static constexpr std::tuple list{
      field(1, "stream_id", &StreamCursor::stream_id),
      field(2, "seq", &StreamCursor::seq)
  };
};

// client_name and platform come after resume, as 5 and 6. resume holds what the client wants to
// continue from, so this table and StreamCursor are to be looked at together when resuming
// changes.
template <>
struct Fields<HelloRequest> {
  static constexpr std::string_view name = "HelloRequest";
  static constexpr std::tuple list{
      field(1, "protocol_version", &HelloRequest::protocol_version),
      field(2, "min_supported", &HelloRequest::min_supported),
      field(3, "device_id", &HelloRequest::device_id),
      field(4, "resume", &HelloRequest::resume),
      field(5, "client_name", &HelloRequest::client_name),
      field(6, "platform", &HelloRequest::platform)
  };
};

template <>
struct Fields<RegisterDeviceRequest> {
  static constexpr std::string_view name = "RegisterDeviceRequest";
  static constexpr std::tuple list{
      field(1, "auth", &RegisterDeviceRequest::auth),
      field(2, "device_name", &RegisterDeviceRequest::device_name)
  };
};

// One attestation, number 2, stands beside the whole set of key packages. In KeyPackageEntry each
// package has its own, so it has to be repeated when entries are made from what was published.
template <>
struct Fields<PublishKeyPackagesRequest> {
  static constexpr std::string_view name = "PublishKeyPackagesRequest";
  static constexpr std::tuple list{
      field(1, "key_packages", &PublishKeyPackagesRequest::key_packages),
      field(2, "attestation", &PublishKeyPackagesRequest::attestation)
  };
};

template <>
struct Fields<FetchKeyPackagesRequest> {
  static constexpr std::string_view name = "FetchKeyPackagesRequest";
  static constexpr std::tuple list{
      field(1, "user_id", &FetchKeyPackagesRequest::user_id)
  };
};

// request_id is number 1, as in ApprovalRequest. The decision is number 2 here but 3 in
// ApprovalResolved, which puts device_id in front.
template <>
struct Fields<ResolveApprovalRequest> {
  static constexpr std::string_view name = "ResolveApprovalRequest";
  static constexpr std::tuple list{
      field(1, "request_id", &ResolveApprovalRequest::request_id),
      field(2, "approved", &ResolveApprovalRequest::approved)
  };
};

template <>
struct Fields<RequestApprovalRequest> {
  static constexpr std::string_view name = "RequestApprovalRequest";
  static constexpr std::tuple list{
      field(1, "device_name", &RequestApprovalRequest::device_name),
      field(2, "fingerprint", &RequestApprovalRequest::fingerprint)
  };
};

// Asks by device, whereas FetchKeyPackagesRequest asks by user. Both ids are number 1, so sending
// one request under the other's tag would present a device id as a user id or the reverse.
template <>
struct Fields<FetchDeviceKeyPackageRequest> {
  static constexpr std::string_view name = "FetchDeviceKeyPackageRequest";
  static constexpr std::tuple list{
      field(1, "device_id", &FetchDeviceKeyPackageRequest::device_id)
  };
};

// peer and members are separate rows, 5 and 7, and not a oneof, so the table permits both to be
// set. Which of them counts for a given kind is not expressed here.
template <>
struct Fields<CreateConversationRequest> {
  static constexpr std::string_view name = "CreateConversationRequest";
  static constexpr std::tuple list{
      field(1, "id", &CreateConversationRequest::id),
      field(2, "kind", &CreateConversationRequest::kind),
      field(3, "name", &CreateConversationRequest::name),
      field(4, "topic", &CreateConversationRequest::topic),
      field(5, "peer", &CreateConversationRequest::peer),
      field(6, "workspace_id", &CreateConversationRequest::workspace_id),
      field(7, "members", &CreateConversationRequest::members)
  };
};

// A request without fields is complete as soon as its tag is known. It still needs a table,
// because the primary template has no definition and looking up the rows would otherwise not
// compile.
template <>
struct Fields<ListConversationsRequest> {
  static constexpr std::string_view name = "ListConversationsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<FindDmRequest> {
  static constexpr std::string_view name = "FindDmRequest";
  static constexpr std::tuple list{
      field(1, "peer", &FindDmRequest::peer),
      field(2, "workspace_id", &FindDmRequest::workspace_id)
  };
};

// Wraps the post as one field and does not repeat its rows. A field added to OpenPost is thus
// available here and in SchedulePostRequest without an edit to either table.
template <>
struct Fields<PostOpenRequest> {
  static constexpr std::string_view name = "PostOpenRequest";
  static constexpr std::tuple list{
      field(1, "post", &PostOpenRequest::post)
  };
};

template <>
struct Fields<JoinOpenChannelRequest> {
  static constexpr std::string_view name = "JoinOpenChannelRequest";
  static constexpr std::tuple list{
      field(1, "conv", &JoinOpenChannelRequest::conv)
  };
};

template <>
struct Fields<ListOpenChannelsRequest> {
  static constexpr std::string_view name = "ListOpenChannelsRequest";
  static constexpr std::tuple<> list{};
};

// before_seq is 2 and after_seq is 4, with limit between them. OpenAttachmentsRequest has the
// first three rows and no after_seq, so attachments can be paged from one side only.
template <>
struct Fields<OpenHistoryRequest> {
  static constexpr std::string_view name = "OpenHistoryRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &OpenHistoryRequest::conversation),
      field(2, "before_seq", &OpenHistoryRequest::before_seq),
      field(3, "limit", &OpenHistoryRequest::limit),
      field(4, "after_seq", &OpenHistoryRequest::after_seq)
  };
};

// conv is the last row, number 3, although it is number 1 in UpdateTopicRequest and PostOpen-style
// channel requests such as JoinOpenChannelRequest. Here query comes first.
template <>
struct Fields<OpenSearchRequest> {
  static constexpr std::string_view name = "OpenSearchRequest";
  static constexpr std::tuple list{
      field(1, "query", &OpenSearchRequest::query),
      field(2, "limit", &OpenSearchRequest::limit),
      field(3, "conv", &OpenSearchRequest::conv)
  };
};

template <>
struct Fields<RemoveDeviceRequest> {
  static constexpr std::string_view name = "RemoveDeviceRequest";
  static constexpr std::tuple list{
      field(1, "device_id", &RemoveDeviceRequest::device_id)
  };
};

// The message is called msg_id here and message_id in PinMessageRequest; both strings are part of
// the protocol and must stay as they are. The body and sender travel with the report, so it can be
// read without fetching the message.
template <>
struct Fields<ReportMessageRequest> {
  static constexpr std::string_view name = "ReportMessageRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ReportMessageRequest::conv),
      field(2, "msg_id", &ReportMessageRequest::msg_id),
      field(3, "sender", &ReportMessageRequest::sender),
      field(4, "body", &ReportMessageRequest::body),
      field(5, "reason", &ReportMessageRequest::reason),
      field(6, "sent_at", &ReportMessageRequest::sent_at)
  };
};

template <>
struct Fields<UpdateTopicRequest> {
  static constexpr std::string_view name = "UpdateTopicRequest";
  static constexpr std::tuple list{
      field(1, "conv", &UpdateTopicRequest::conv),
      field(2, "topic", &UpdateTopicRequest::topic)
  };
};

template <>
struct Fields<ListWorkspacesRequest> {
  static constexpr std::string_view name = "ListWorkspacesRequest";
  static constexpr std::tuple<> list{};
};

// Has no id row, so the rows of Workspace move up by one: slug is 1 here and 2 there, name 2
// against 3, icon 3 against 4. WorkspaceCreated returns the id.
template <>
struct Fields<CreateWorkspaceRequest> {
  static constexpr std::string_view name = "CreateWorkspaceRequest";
  static constexpr std::tuple list{
      field(1, "slug", &CreateWorkspaceRequest::slug),
      field(2, "name", &CreateWorkspaceRequest::name),
      field(3, "icon", &CreateWorkspaceRequest::icon)
  };
};

// The lifetime is given as a span in ttl_seconds, so the client's clock does not enter into it.
// The resulting expires_at comes back in InviteMinted.
template <>
struct Fields<MintInviteRequest> {
  static constexpr std::string_view name = "MintInviteRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &MintInviteRequest::workspace_id),
      field(2, "ttl_seconds", &MintInviteRequest::ttl_seconds),
      field(3, "max_uses", &MintInviteRequest::max_uses),
      field(4, "admit_mode", &MintInviteRequest::admit_mode)
  };
};

template <>
struct Fields<RedeemInviteRequest> {
  static constexpr std::string_view name = "RedeemInviteRequest";
  static constexpr std::tuple list{
      field(1, "token", &RedeemInviteRequest::token)
  };
};

template <>
struct Fields<ListInvitesRequest> {
  static constexpr std::string_view name = "ListInvitesRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListInvitesRequest::workspace_id)
  };
};

template <>
struct Fields<RevokeInviteRequest> {
  static constexpr std::string_view name = "RevokeInviteRequest";
  static constexpr std::tuple list{
      field(1, "token", &RevokeInviteRequest::token)
  };
};

// Names the workspace by slug and not by workspace_id, unlike ListJoinRequestsRequest. The id
// first appears in the resulting JoinRequest.
template <>
struct Fields<RequestJoinRequest> {
  static constexpr std::string_view name = "RequestJoinRequest";
  static constexpr std::tuple list{
      field(1, "slug", &RequestJoinRequest::slug),
      field(2, "message", &RequestJoinRequest::message)
  };
};

template <>
struct Fields<ListJoinRequestsRequest> {
  static constexpr std::string_view name = "ListJoinRequestsRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListJoinRequestsRequest::workspace_id)
  };
};

// The flag is called approve here and approved in ResolveApprovalRequest. Both are number 2, and
// each name is part of its own message.
template <>
struct Fields<DecideJoinRequestRequest> {
  static constexpr std::string_view name = "DecideJoinRequestRequest";
  static constexpr std::tuple list{
      field(1, "request_id", &DecideJoinRequestRequest::request_id),
      field(2, "approve", &DecideJoinRequestRequest::approve)
  };
};

template <>
struct Fields<ListWorkspaceMembersRequest> {
  static constexpr std::string_view name = "ListWorkspaceMembersRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListWorkspaceMembersRequest::workspace_id)
  };
};

template <>
struct Fields<RemoveFromWorkspaceRequest> {
  static constexpr std::string_view name = "RemoveFromWorkspaceRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &RemoveFromWorkspaceRequest::workspace_id),
      field(2, "user_id", &RemoveFromWorkspaceRequest::user_id)
  };
};

// Has the same three rows as AddToWorkspaceRequest, so the message type alone separates changing a
// role from adding a member. RemoveFromWorkspaceRequest keeps the two ids and drops role.
template <>
struct Fields<SetWorkspaceRoleRequest> {
  static constexpr std::string_view name = "SetWorkspaceRoleRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspaceRoleRequest::workspace_id),
      field(2, "user_id", &SetWorkspaceRoleRequest::user_id),
      field(3, "role", &SetWorkspaceRoleRequest::role)
  };
};

template <>
struct Fields<ListWorkspaceChannelsRequest> {
  static constexpr std::string_view name = "ListWorkspaceChannelsRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListWorkspaceChannelsRequest::workspace_id)
  };
};

// The numbers jump from 5 to 8, so 6 and 7 belong to no row. icon has to keep 8, because closing
// the gap would also move the two directory rows, 9 and 10. The join rules are set by a message of
// their own.
template <>
struct Fields<SetWorkspaceSettingsRequest> {
  static constexpr std::string_view name = "SetWorkspaceSettingsRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspaceSettingsRequest::workspace_id),
      field(2, "restrict_create_public", &SetWorkspaceSettingsRequest::restrict_create_public),
      field(3, "restrict_create_private", &SetWorkspaceSettingsRequest::restrict_create_private),
      field(4, "restrict_invite_member", &SetWorkspaceSettingsRequest::restrict_invite_member),
      field(5, "restrict_invite_guest", &SetWorkspaceSettingsRequest::restrict_invite_guest),
      field(8, "icon", &SetWorkspaceSettingsRequest::icon),
      field(9, "directory_enabled", &SetWorkspaceSettingsRequest::directory_enabled),
      field(10, "restrict_directory_opt_out", &SetWorkspaceSettingsRequest::restrict_directory_opt_out)
  };
};

// Has no rows, like ListWorkspacesRequest. The wider scope is expressed by the message type alone,
// so mixing up the two tags would change what is asked for with nothing in the content to show it.
template <>
struct Fields<ListAllWorkspacesRequest> {
  static constexpr std::string_view name = "ListAllWorkspacesRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SetWorkspaceArchivedRequest> {
  static constexpr std::string_view name = "SetWorkspaceArchivedRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspaceArchivedRequest::workspace_id),
      field(2, "archived", &SetWorkspaceArchivedRequest::archived)
  };
};

template <>
struct Fields<ListMyDevicesRequest> {
  static constexpr std::string_view name = "ListMyDevicesRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SetReadCursorRequest> {
  static constexpr std::string_view name = "SetReadCursorRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &SetReadCursorRequest::conversation),
      field(2, "last_read_ms", &SetReadCursorRequest::last_read_ms)
  };
};

template <>
struct Fields<ListReadCursorsRequest> {
  static constexpr std::string_view name = "ListReadCursorsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SaveDraftRequest> {
  static constexpr std::string_view name = "SaveDraftRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &SaveDraftRequest::conversation),
      field(2, "text", &SaveDraftRequest::text),
      field(3, "reply_to", &SaveDraftRequest::reply_to),
      field(4, "saved_at_ms", &SaveDraftRequest::saved_at_ms)
  };
};

template <>
struct Fields<ListDraftsRequest> {
  static constexpr std::string_view name = "ListDraftsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<ListPresenceRequest> {
  static constexpr std::string_view name = "ListPresenceRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &ListPresenceRequest::conversation)
  };
};

// One request serves both directions, with grant saying which. BlockOpenMemberRequest and
// UnblockOpenMemberRequest take the other course: two messages with the same rows and no flag.
template <>
struct Fields<SetOrgAdminRequest> {
  static constexpr std::string_view name = "SetOrgAdminRequest";
  static constexpr std::tuple list{
      field(1, "user_id", &SetOrgAdminRequest::user_id),
      field(2, "grant", &SetOrgAdminRequest::grant)
  };
};

template <>
struct Fields<ListOrgAdminsRequest> {
  static constexpr std::string_view name = "ListOrgAdminsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<RemoveOpenMemberRequest> {
  static constexpr std::string_view name = "RemoveOpenMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &RemoveOpenMemberRequest::conv),
      field(2, "user_id", &RemoveOpenMemberRequest::user_id)
  };
};

template <>
struct Fields<SetOpenChannelArchivedRequest> {
  static constexpr std::string_view name = "SetOpenChannelArchivedRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetOpenChannelArchivedRequest::conv),
      field(2, "archived", &SetOpenChannelArchivedRequest::archived)
  };
};

template <>
struct Fields<SetDisplayNameRequest> {
  static constexpr std::string_view name = "SetDisplayNameRequest";
  static constexpr std::tuple list{
      field(1, "display_name", &SetDisplayNameRequest::display_name)
  };
};

template <>
struct Fields<AddOpenMemberRequest> {
  static constexpr std::string_view name = "AddOpenMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &AddOpenMemberRequest::conv),
      field(2, "user_id", &AddOpenMemberRequest::user_id)
  };
};

template <>
struct Fields<SetOpenChannelAdmissionRequest> {
  static constexpr std::string_view name = "SetOpenChannelAdmissionRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetOpenChannelAdmissionRequest::conv),
      field(2, "admission", &SetOpenChannelAdmissionRequest::admission)
  };
};

template <>
struct Fields<LeaveOpenChannelRequest> {
  static constexpr std::string_view name = "LeaveOpenChannelRequest";
  static constexpr std::tuple list{
      field(1, "conv", &LeaveOpenChannelRequest::conv)
  };
};

template <>
struct Fields<BlockOpenMemberRequest> {
  static constexpr std::string_view name = "BlockOpenMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &BlockOpenMemberRequest::conv),
      field(2, "user_id", &BlockOpenMemberRequest::user_id)
  };
};

// The same rows as BlockOpenMemberRequest, with the opposite effect given by the type. There is no
// field that a receiver could use to notice that the wrong one of the two was sent.
template <>
struct Fields<UnblockOpenMemberRequest> {
  static constexpr std::string_view name = "UnblockOpenMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &UnblockOpenMemberRequest::conv),
      field(2, "user_id", &UnblockOpenMemberRequest::user_id)
  };
};

template <>
struct Fields<ListBlockedOpenMembersRequest> {
  static constexpr std::string_view name = "ListBlockedOpenMembersRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ListBlockedOpenMembersRequest::conv)
  };
};

template <>
struct Fields<SetProfileRequest> {
  static constexpr std::string_view name = "SetProfileRequest";
  static constexpr std::tuple list{
      field(1, "profile", &SetProfileRequest::profile)
  };
};

template <>
struct Fields<GetOrgSettingsRequest> {
  static constexpr std::string_view name = "GetOrgSettingsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SetOrgSettingsRequest> {
  static constexpr std::string_view name = "SetOrgSettingsRequest";
  static constexpr std::tuple list{
      field(1, "settings", &SetOrgSettingsRequest::settings)
  };
};

template <>
struct Fields<SelfPresenceRequest> {
  static constexpr std::string_view name = "SelfPresenceRequest";
  static constexpr std::tuple list{
      field(1, "focused", &SelfPresenceRequest::focused),
      field(2, "snoozed", &SelfPresenceRequest::snoozed)
  };
};

template <>
struct Fields<ApproveDeviceRequest> {
  static constexpr std::string_view name = "ApproveDeviceRequest";
  static constexpr std::tuple list{
      field(1, "device_id", &ApproveDeviceRequest::device_id)
  };
};

// The bytes are called sealed_identity on the way out and ciphertext in IdentityBackup on the way
// back. Both are number 1.
template <>
struct Fields<BackupIdentityRequest> {
  static constexpr std::string_view name = "BackupIdentityRequest";
  static constexpr std::tuple list{
      field(1, "sealed_identity", &BackupIdentityRequest::sealed_identity)
  };
};

template <>
struct Fields<FetchIdentityBackupRequest> {
  static constexpr std::string_view name = "FetchIdentityBackupRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SelfApproveRequest> {
  static constexpr std::string_view name = "SelfApproveRequest";
  static constexpr std::tuple list{
      field(1, "signature", &SelfApproveRequest::signature)
  };
};

// The key travels in this request. The settings in OrgSettings have giphy_keyed and no row for the
// key itself, so reading the settings does not return it.
template <>
struct Fields<SetGiphyKeyRequest> {
  static constexpr std::string_view name = "SetGiphyKeyRequest";
  static constexpr std::tuple list{
      field(1, "api_key", &SetGiphyKeyRequest::api_key)
  };
};

template <>
struct Fields<SendTypingRequest> {
  static constexpr std::string_view name = "SendTypingRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SendTypingRequest::conv)
  };
};

template <>
struct Fields<SetOpenChannelAutoJoinRequest> {
  static constexpr std::string_view name = "SetOpenChannelAutoJoinRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetOpenChannelAutoJoinRequest::conv),
      field(2, "auto_join", &SetOpenChannelAutoJoinRequest::auto_join)
  };
};

template <>
struct Fields<SearchUsersRequest> {
  static constexpr std::string_view name = "SearchUsersRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SearchUsersRequest::workspace_id),
      field(2, "query", &SearchUsersRequest::query)
  };
};

template <>
struct Fields<RegisterPushTokenRequest> {
  static constexpr std::string_view name = "RegisterPushTokenRequest";
  static constexpr std::tuple list{
      field(1, "platform", &RegisterPushTokenRequest::platform),
      field(2, "token", &RegisterPushTokenRequest::token)
  };
};

template <>
struct Fields<TestPushRequest> {
  static constexpr std::string_view name = "TestPushRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SetChannelRoleRequest> {
  static constexpr std::string_view name = "SetChannelRoleRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelRoleRequest::conv),
      field(2, "user_id", &SetChannelRoleRequest::user_id),
      field(3, "role", &SetChannelRoleRequest::role)
  };
};

template <>
struct Fields<MuteMemberRequest> {
  static constexpr std::string_view name = "MuteMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &MuteMemberRequest::conv),
      field(2, "user_id", &MuteMemberRequest::user_id),
      field(3, "duration_secs", &MuteMemberRequest::duration_secs),
      field(4, "reason", &MuteMemberRequest::reason)
  };
};

// Has neither a duration nor a reason, unlike MuteMemberRequest. The reason row in MemberMuted
// therefore has no source in this request.
template <>
struct Fields<UnmuteMemberRequest> {
  static constexpr std::string_view name = "UnmuteMemberRequest";
  static constexpr std::tuple list{
      field(1, "conv", &UnmuteMemberRequest::conv),
      field(2, "user_id", &UnmuteMemberRequest::user_id)
  };
};

// The three flags go together, so a sender that wants to change one must give thought to the other
// two. Slow mode is set on its own by SetChannelSlowModeRequest.
template <>
struct Fields<SetChannelModeRequest> {
  static constexpr std::string_view name = "SetChannelModeRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelModeRequest::conv),
      field(2, "mods_only", &SetChannelModeRequest::mods_only),
      field(3, "thread_only", &SetChannelModeRequest::thread_only),
      field(4, "meeting_gated", &SetChannelModeRequest::meeting_gated)
  };
};

template <>
struct Fields<SetChannelSlowModeRequest> {
  static constexpr std::string_view name = "SetChannelSlowModeRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelSlowModeRequest::conv),
      field(2, "slow_mode_secs", &SetChannelSlowModeRequest::slow_mode_secs)
  };
};

template <>
struct Fields<PinMessageRequest> {
  static constexpr std::string_view name = "PinMessageRequest";
  static constexpr std::tuple list{
      field(1, "conv", &PinMessageRequest::conv),
      field(2, "message_id", &PinMessageRequest::message_id)
  };
};

template <>
struct Fields<UnpinMessageRequest> {
  static constexpr std::string_view name = "UnpinMessageRequest";
  static constexpr std::tuple list{
      field(1, "conv", &UnpinMessageRequest::conv),
      field(2, "message_id", &UnpinMessageRequest::message_id)
  };
};

template <>
struct Fields<ListPinnedRequest> {
  static constexpr std::string_view name = "ListPinnedRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ListPinnedRequest::conv)
  };
};

template <>
struct Fields<DeleteConversationRequest> {
  static constexpr std::string_view name = "DeleteConversationRequest";
  // The C++ member is called delete_ because delete is a keyword and cannot name a member. The
  // protocol name stays delete, without the underscore, which shows why the string is given
  // separately from the member.
  static constexpr std::tuple list{
      field(1, "conv", &DeleteConversationRequest::conv),
      field(2, "delete", &DeleteConversationRequest::delete_)
  };
};

template <>
struct Fields<ConversationAttestationsRequest> {
  static constexpr std::string_view name = "ConversationAttestationsRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ConversationAttestationsRequest::conv)
  };
};

template <>
struct Fields<ListOrgDevicesRequest> {
  static constexpr std::string_view name = "ListOrgDevicesRequest";
  static constexpr std::tuple<> list{};
};

// radius applies around anchor_id, so there is no before or after position as in
// OpenHistoryRequest. The answer, OpenContext, repeats the anchor.
template <>
struct Fields<OpenContextRequest> {
  static constexpr std::string_view name = "OpenContextRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &OpenContextRequest::conversation),
      field(2, "anchor_id", &OpenContextRequest::anchor_id),
      field(3, "radius", &OpenContextRequest::radius)
  };
};

template <>
struct Fields<ListUserPresenceRequest> {
  static constexpr std::string_view name = "ListUserPresenceRequest";
  static constexpr std::tuple list{
      field(1, "user_ids", &ListUserPresenceRequest::user_ids)
  };
};

template <>
struct Fields<GetPresenceSettingsRequest> {
  static constexpr std::string_view name = "GetPresenceSettingsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<ListCustomEmojisRequest> {
  static constexpr std::string_view name = "ListCustomEmojisRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListCustomEmojisRequest::workspace_id)
  };
};

template <>
struct Fields<SetCustomEmojiRequest> {
  static constexpr std::string_view name = "SetCustomEmojiRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetCustomEmojiRequest::workspace_id),
      field(2, "name", &SetCustomEmojiRequest::name),
      field(3, "image", &SetCustomEmojiRequest::image)
  };
};

template <>
struct Fields<DeleteCustomEmojiRequest> {
  static constexpr std::string_view name = "DeleteCustomEmojiRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &DeleteCustomEmojiRequest::workspace_id),
      field(2, "name", &DeleteCustomEmojiRequest::name)
  };
};

template <>
struct Fields<ListReadReceiptsRequest> {
  static constexpr std::string_view name = "ListReadReceiptsRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &ListReadReceiptsRequest::conversation)
  };
};

template <>
struct Fields<SetPresenceModeRequest> {
  static constexpr std::string_view name = "SetPresenceModeRequest";
  static constexpr std::tuple list{
      field(1, "mode", &SetPresenceModeRequest::mode)
  };
};

template <>
struct Fields<SetAwayTimeoutRequest> {
  static constexpr std::string_view name = "SetAwayTimeoutRequest";
  static constexpr std::tuple list{
      field(1, "minutes", &SetAwayTimeoutRequest::minutes)
  };
};

template <>
struct Fields<PurgeRevokedDevicesRequest> {
  static constexpr std::string_view name = "PurgeRevokedDevicesRequest";
  static constexpr std::tuple list{
      field(1, "user_id", &PurgeRevokedDevicesRequest::user_id)
  };
};

template <>
struct Fields<TransferOpenChannelRequest> {
  static constexpr std::string_view name = "TransferOpenChannelRequest";
  static constexpr std::tuple list{
      field(1, "conv", &TransferOpenChannelRequest::conv),
      field(2, "workspace_id", &TransferOpenChannelRequest::workspace_id),
      field(3, "member_policy", &TransferOpenChannelRequest::member_policy)
  };
};

// on turns one request into both setting and clearing, at the cost of moving saved_at_ms and note
// one number up from where Bookmark has them.
template <>
struct Fields<SetBookmarkRequest> {
  static constexpr std::string_view name = "SetBookmarkRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &SetBookmarkRequest::conversation),
      field(2, "message_id", &SetBookmarkRequest::message_id),
      field(3, "on", &SetBookmarkRequest::on),
      field(4, "saved_at_ms", &SetBookmarkRequest::saved_at_ms),
      field(5, "note", &SetBookmarkRequest::note)
  };
};

template <>
struct Fields<ListBookmarksRequest> {
  static constexpr std::string_view name = "ListBookmarksRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<SetChannelDecorationsRequest> {
  static constexpr std::string_view name = "SetChannelDecorationsRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelDecorationsRequest::conv),
      field(2, "enabled_kinds", &SetChannelDecorationsRequest::enabled_kinds)
  };
};

template <>
struct Fields<SetChannelDecorationScriptRequest> {
  static constexpr std::string_view name = "SetChannelDecorationScriptRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelDecorationScriptRequest::conv),
      field(2, "script_json", &SetChannelDecorationScriptRequest::script_json)
  };
};

template <>
struct Fields<SchedulePostRequest> {
  static constexpr std::string_view name = "SchedulePostRequest";
  static constexpr std::tuple list{
      field(1, "post", &SchedulePostRequest::post),
      field(2, "send_at_ms", &SchedulePostRequest::send_at_ms)
  };
};

template <>
struct Fields<ListScheduledRequest> {
  static constexpr std::string_view name = "ListScheduledRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<CancelScheduledRequest> {
  static constexpr std::string_view name = "CancelScheduledRequest";
  static constexpr std::tuple list{
      field(1, "id", &CancelScheduledRequest::id)
  };
};

template <>
struct Fields<OpenAttachmentsRequest> {
  static constexpr std::string_view name = "OpenAttachmentsRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &OpenAttachmentsRequest::conversation),
      field(2, "before_seq", &OpenAttachmentsRequest::before_seq),
      field(3, "limit", &OpenAttachmentsRequest::limit)
  };
};

template <>
struct Fields<SetPublicViewRequest> {
  static constexpr std::string_view name = "SetPublicViewRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetPublicViewRequest::conv),
      field(2, "enabled", &SetPublicViewRequest::enabled)
  };
};

template <>
struct Fields<GetPublicViewRequest> {
  static constexpr std::string_view name = "GetPublicViewRequest";
  static constexpr std::tuple list{
      field(1, "conv", &GetPublicViewRequest::conv)
  };
};

template <>
struct Fields<SetMessageDecorationsRequest> {
  static constexpr std::string_view name = "SetMessageDecorationsRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetMessageDecorationsRequest::conv),
      field(2, "message_id", &SetMessageDecorationsRequest::message_id),
      field(3, "decorations_json", &SetMessageDecorationsRequest::decorations_json)
  };
};

// Names the receiver as to_user and has no row for the sender. from_user is found on the notice
// side, so a client has no field in which to state who it is.
template <>
struct Fields<SendPluginSignalRequest> {
  static constexpr std::string_view name = "SendPluginSignalRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SendPluginSignalRequest::conv),
      field(2, "plugin_id", &SendPluginSignalRequest::plugin_id),
      field(3, "to_user", &SendPluginSignalRequest::to_user),
      field(4, "payload", &SendPluginSignalRequest::payload)
  };
};

template <>
struct Fields<ListWorkspaceDirectoryRequest> {
  static constexpr std::string_view name = "ListWorkspaceDirectoryRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListWorkspaceDirectoryRequest::workspace_id)
  };
};

template <>
struct Fields<SetDirectoryHiddenRequest> {
  static constexpr std::string_view name = "SetDirectoryHiddenRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetDirectoryHiddenRequest::workspace_id),
      field(2, "user_id", &SetDirectoryHiddenRequest::user_id),
      field(3, "hidden", &SetDirectoryHiddenRequest::hidden)
  };
};

template <>
struct Fields<SetWorkspacePluginRequest> {
  static constexpr std::string_view name = "SetWorkspacePluginRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspacePluginRequest::workspace_id),
      field(2, "plugin_id", &SetWorkspacePluginRequest::plugin_id),
      field(3, "enabled", &SetWorkspacePluginRequest::enabled)
  };
};

// Lays the policy out behind conv instead of nesting a PluginPolicy, so a field added there must
// also be added here. Each number is one higher than in that table: enabled is 3 here and 2 there.
template <>
struct Fields<SetChannelPluginPolicyRequest> {
  static constexpr std::string_view name = "SetChannelPluginPolicyRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetChannelPluginPolicyRequest::conv),
      field(2, "plugin_id", &SetChannelPluginPolicyRequest::plugin_id),
      field(3, "enabled", &SetChannelPluginPolicyRequest::enabled),
      field(4, "create_scope", &SetChannelPluginPolicyRequest::create_scope),
      field(5, "edit_scope", &SetChannelPluginPolicyRequest::edit_scope)
  };
};

// conv is the source and to_conv the target; exchanging the two would still compile and would
// reverse the move. The ids are number 3 here and come back as moved_ids, also number 3, in
// MessagesRerouted.
template <>
struct Fields<RerouteMessagesRequest> {
  static constexpr std::string_view name = "RerouteMessagesRequest";
  static constexpr std::tuple list{
      field(1, "conv", &RerouteMessagesRequest::conv),
      field(2, "to_conv", &RerouteMessagesRequest::to_conv),
      field(3, "message_ids", &RerouteMessagesRequest::message_ids),
      field(4, "note", &RerouteMessagesRequest::note),
      field(5, "to_reply_to", &RerouteMessagesRequest::to_reply_to),
      field(6, "as_thread", &RerouteMessagesRequest::as_thread)
  };
};

template <>
struct Fields<SetConversationArchivedRequest> {
  static constexpr std::string_view name = "SetConversationArchivedRequest";
  static constexpr std::tuple list{
      field(1, "conversation", &SetConversationArchivedRequest::conversation),
      field(2, "archived", &SetConversationArchivedRequest::archived),
      field(3, "archived_at_ms", &SetConversationArchivedRequest::archived_at_ms)
  };
};

template <>
struct Fields<ListArchivedConversationsRequest> {
  static constexpr std::string_view name = "ListArchivedConversationsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<FindPersonalChannelRequest> {
  static constexpr std::string_view name = "FindPersonalChannelRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &FindPersonalChannelRequest::workspace_id)
  };
};

// message_ids comes before root_id, as 2 and 3, the reverse of the answer in ThreadConsolidated.
template <>
struct Fields<ConsolidateThreadRequest> {
  static constexpr std::string_view name = "ConsolidateThreadRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ConsolidateThreadRequest::conv),
      field(2, "message_ids", &ConsolidateThreadRequest::message_ids),
      field(3, "root_id", &ConsolidateThreadRequest::root_id),
      field(4, "note", &ConsolidateThreadRequest::note)
  };
};

template <>
struct Fields<SetFocusModeRequest> {
  static constexpr std::string_view name = "SetFocusModeRequest";
  static constexpr std::tuple list{
      field(1, "conv", &SetFocusModeRequest::conv),
      field(2, "focus_mode", &SetFocusModeRequest::focus_mode)
  };
};

template <>
struct Fields<ReleaseFocusThreadRequest> {
  static constexpr std::string_view name = "ReleaseFocusThreadRequest";
  static constexpr std::tuple list{
      field(1, "conv", &ReleaseFocusThreadRequest::conv),
      field(2, "root_id", &ReleaseFocusThreadRequest::root_id)
  };
};

// The token is the whole content, as in RedeemInviteRequest and RevokeInviteRequest. The three
// differ in effect but not in their rows, so the tag decides whether an invite is merely shown,
// used up or withdrawn.
template <>
struct Fields<PreviewInviteRequest> {
  static constexpr std::string_view name = "PreviewInviteRequest";
  static constexpr std::tuple list{
      field(1, "token", &PreviewInviteRequest::token)
  };
};

// Gathers the join settings, which lie apart in Workspace, into neighbouring rows 2 to 5.
// auto_join_all_users comes first here although it has the highest number there.
template <>
struct Fields<SetWorkspaceJoinRulesRequest> {
  static constexpr std::string_view name = "SetWorkspaceJoinRulesRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspaceJoinRulesRequest::workspace_id),
      field(2, "auto_join_all_users", &SetWorkspaceJoinRulesRequest::auto_join_all_users),
      field(3, "auto_join_domains", &SetWorkspaceJoinRulesRequest::auto_join_domains),
      field(4, "auto_join_mode", &SetWorkspaceJoinRulesRequest::auto_join_mode),
      field(5, "join_policy", &SetWorkspaceJoinRulesRequest::join_policy)
  };
};

template <>
struct Fields<ListJoinableWorkspacesRequest> {
  static constexpr std::string_view name = "ListJoinableWorkspacesRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<InviteUserToWorkspaceRequest> {
  static constexpr std::string_view name = "InviteUserToWorkspaceRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &InviteUserToWorkspaceRequest::workspace_id),
      field(2, "user_id", &InviteUserToWorkspaceRequest::user_id),
      field(3, "role", &InviteUserToWorkspaceRequest::role),
      field(4, "message", &InviteUserToWorkspaceRequest::message)
  };
};

template <>
struct Fields<ListMyInvitationsRequest> {
  static constexpr std::string_view name = "ListMyInvitationsRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<RespondToInvitationRequest> {
  static constexpr std::string_view name = "RespondToInvitationRequest";
  static constexpr std::tuple list{
      field(1, "invitation_id", &RespondToInvitationRequest::invitation_id),
      field(2, "accept", &RespondToInvitationRequest::accept)
  };
};

template <>
struct Fields<ListWorkspaceInvitationsRequest> {
  static constexpr std::string_view name = "ListWorkspaceInvitationsRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &ListWorkspaceInvitationsRequest::workspace_id)
  };
};

// Has the same first row as RespondToInvitationRequest, but no accept flag. invitation_id refers
// to the value that WorkspaceInvitation calls id.
template <>
struct Fields<RevokeWorkspaceInvitationRequest> {
  static constexpr std::string_view name = "RevokeWorkspaceInvitationRequest";
  static constexpr std::tuple list{
      field(1, "invitation_id", &RevokeWorkspaceInvitationRequest::invitation_id)
  };
};

template <>
struct Fields<TransferChannelOwnershipRequest> {
  static constexpr std::string_view name = "TransferChannelOwnershipRequest";
  static constexpr std::tuple list{
      field(1, "conv", &TransferChannelOwnershipRequest::conv),
      field(2, "user_id", &TransferChannelOwnershipRequest::user_id),
      field(3, "retain_role", &TransferChannelOwnershipRequest::retain_role)
  };
};

template <>
struct Fields<MergeChannelsRequest> {
  static constexpr std::string_view name = "MergeChannelsRequest";
  static constexpr std::tuple list{
      field(1, "conv", &MergeChannelsRequest::conv),
      field(2, "to_conv", &MergeChannelsRequest::to_conv),
      field(3, "name", &MergeChannelsRequest::name),
      field(4, "note", &MergeChannelsRequest::note)
  };
};

// The plural form of FindDmRequest: peers takes the place of peer as number 1, and workspace_id
// stays number 2.
template <>
struct Fields<FindGroupDmRequest> {
  static constexpr std::string_view name = "FindGroupDmRequest";
  static constexpr std::tuple list{
      field(1, "peers", &FindGroupDmRequest::peers),
      field(2, "workspace_id", &FindGroupDmRequest::workspace_id)
  };
};

template <>
struct Fields<RenameChannelRequest> {
  static constexpr std::string_view name = "RenameChannelRequest";
  static constexpr std::tuple list{
      field(1, "conv", &RenameChannelRequest::conv),
      field(2, "name", &RenameChannelRequest::name)
  };
};

template <>
struct Fields<UserReachabilityRequest> {
  static constexpr std::string_view name = "UserReachabilityRequest";
  static constexpr std::tuple list{
      field(1, "user_id", &UserReachabilityRequest::user_id),
      field(2, "workspace_id", &UserReachabilityRequest::workspace_id)
  };
};

// The conversation is called conv here and conversation_id in UnsecuredDmConsent. accept is the
// invited user's answer, while consent in that message is the state that results, although both
// are number 2.
template <>
struct Fields<AcceptUnsecuredDmRequest> {
  static constexpr std::string_view name = "AcceptUnsecuredDmRequest";
  static constexpr std::tuple list{
      field(1, "conv", &AcceptUnsecuredDmRequest::conv),
      field(2, "accept", &AcceptUnsecuredDmRequest::accept)
  };
};

template <>
struct Fields<GetOrgUserRequest> {
  static constexpr std::string_view name = "GetOrgUserRequest";
  static constexpr std::tuple list{
      field(1, "user_id", &GetOrgUserRequest::user_id)
  };
};

template <>
struct Fields<OrgDeviceActionRequest> {
  static constexpr std::string_view name = "OrgDeviceActionRequest";
  static constexpr std::tuple list{
      field(1, "device_id", &OrgDeviceActionRequest::device_id),
      field(2, "action", &OrgDeviceActionRequest::action)
  };
};

template <>
struct Fields<AddToWorkspaceRequest> {
  static constexpr std::string_view name = "AddToWorkspaceRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &AddToWorkspaceRequest::workspace_id),
      field(2, "user_id", &AddToWorkspaceRequest::user_id),
      field(3, "role", &AddToWorkspaceRequest::role)
  };
};

// The content is called blob here and ciphertext in MessageBackup, number 2 in both. There is no
// time row, so updated_at_ms in the list and in the fetched backup has to come from the other
// side.
template <>
struct Fields<MessageBackupPutRequest> {
  static constexpr std::string_view name = "MessageBackupPutRequest";
  static constexpr std::tuple list{
      field(1, "conv", &MessageBackupPutRequest::conv),
      field(2, "blob", &MessageBackupPutRequest::blob)
  };
};

template <>
struct Fields<MessageBackupListRequest> {
  static constexpr std::string_view name = "MessageBackupListRequest";
  static constexpr std::tuple<> list{};
};

template <>
struct Fields<MessageBackupGetRequest> {
  static constexpr std::string_view name = "MessageBackupGetRequest";
  static constexpr std::tuple list{
      field(1, "conv", &MessageBackupGetRequest::conv)
  };
};

// The same single row as MessageBackupGetRequest, so reading and deleting a backup differ in the
// request's tag and nowhere in the content.
template <>
struct Fields<MessageBackupDeleteRequest> {
  static constexpr std::string_view name = "MessageBackupDeleteRequest";
  static constexpr std::tuple list{
      field(1, "conv", &MessageBackupDeleteRequest::conv)
  };
};

template <>
struct Fields<SetWorkspaceProfileRequest> {
  static constexpr std::string_view name = "SetWorkspaceProfileRequest";
  static constexpr std::tuple list{
      field(1, "workspace_id", &SetWorkspaceProfileRequest::workspace_id),
      field(2, "profile", &SetWorkspaceProfileRequest::profile)
  };
};

// Names the conversation and no sender or time. HuddleInviteNotice has both, as from_user and
// at_ms, behind the same conv.
template <>
struct Fields<HuddleRingRequest> {
  static constexpr std::string_view name = "HuddleRingRequest";
  static constexpr std::tuple list{
      field(1, "conv", &HuddleRingRequest::conv)
  };
};

}  // namespace velnor::proto::schema
