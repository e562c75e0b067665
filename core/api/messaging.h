#pragma once
// The one outgoing path of every message that is stored and shown. A server-visible conversation ("open:",
// "udm:") gets an open post in the clear; every other conversation gets the content's JSON encrypted with
// its MLS group, sent with a client tag that the server's acknowledgement names later. Either way the
// message is stored locally once the frame is handed to the transport, and its new "msg:" id is the
// result. No reply is awaited and no event is raised.
//
// Threading: core actor thread, one command at a time; no lock is held across an await.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// The optional content fields of one outgoing message; an absent field stays absent everywhere.
struct OutgoingContent {
  std::optional<std::int64_t> expire_timer_ms;  // a new disappearing-message timer (Secure conversations only)
  std::optional<std::string> reply_to;
  std::optional<std::string> react_target;
  std::optional<std::string> edit_target;
  std::optional<std::string> delete_target;
  std::optional<std::string> attachment;      // JSON text
  std::optional<std::string> meeting;         // JSON text
  std::optional<std::string> link_preview;    // JSON text
  std::optional<std::string> forwarded_from;  // JSON text
  std::optional<std::string> decorations;     // JSON text; open channels only
  std::optional<std::string> poll;            // JSON text
  std::optional<std::string> note;            // JSON text
  std::optional<std::string> artifact;        // JSON text
  bool react_remove = false;
  bool is_action = false;
  friend bool operator==(const OutgoingContent&, const OutgoingContent&) = default;
};

/// Sends and stores one message; its new id. Before registration: Unauthorized. A gated conversation
/// ("dm:", "gdm:", "ch:" other than the own-devices group) whose gate is closed: TrustGate with the
/// blocking users. The timer given for a Secure conversation is stored before anything is encrypted and
/// stays whatever fails later; a failed send stores nothing. A Secure message's ratchet step, its stored
/// copy and its waiting record (WaitingSend) are written in one transaction before its frame goes out; a
/// frame the link refuses takes the copy and the record back (withdraw_send). A Secure message of a
/// conversation whose earlier messages wait to go again goes after them: when the pass after a reconnect or
/// a start is still due, the frames that have come are read first (apply_arrived_frames), and the pass runs
/// at once when they were the whole backlog (decide_after_backlog); while it is still due, or they are held,
/// or its group has a commit of ours undecided, the message is stored with its waiting record and goes
/// behind them, in the order written (resend_unconfirmed, send_held): its id is the result.
boost::asio::awaitable<CoreResult<std::string>> send_content(CoreState& state, std::string conv, std::string text,
                                                             OutgoingContent content);

/// send_content with only `reply_to` (when given).
boost::asio::awaitable<CoreResult<std::string>> send_text(CoreState& state, std::string conv, std::string text,
                                                          std::optional<std::string> reply_to);

/// send_text without a reply.
boost::asio::awaitable<CoreResult<std::string>> send_message(CoreState& state, std::string conv, std::string text);

/// Sends again, in send order, every Secure message whose MessageSent has not come (the link ended before
/// the server confirmed it, or the program stopped): the same content, sealed anew at the group's present
/// epoch, under the same client tag. A receiver that has the message already passes the copy over (its
/// content id, from the same device). Run once the stream's backlog is read after the reconnect or the
/// start (decide_after_backlog, backlog.h), where the server's confirmation of a message it accepted before
/// may still wait; a send that fails leaves the rest for the next reconnect, and a message
/// waits until its confirmation comes, however many wait. It goes again only to those it was written for:
/// while this device is in the group, the group's members are those of its first sealing or fewer, and
/// the conversation's send gate is clear; otherwise it is given up and a "notDelivered" event names it. An
/// expired one is dropped. A message its group will not seal while this device is still a member (a
/// proposal waits for its commit) is held, with the later ones of its conversation, until that group's
/// next commit (send_held).
boost::asio::awaitable<void> resend_unconfirmed(CoreState& state);

/// Sends the held messages of `conv` (resend_unconfirmed): called once a commit of that group is applied.
boost::asio::awaitable<void> send_held(CoreState& state, const std::string& conv);

/// Takes the stored waiting messages into the state (its queue and its client-tag table), as a start does
/// before the first resend, and the messages given up as not delivered whose events no poll has taken yet
/// into the queue of those events.
boost::asio::awaitable<CoreResult<void>> load_unconfirmed(CoreState& state);

/// Forgets the waiting messages whose copy has expired by `now_ms`, their text wiped: the store's expiry
/// sweep removed their records with the copies.
void forget_expired_waiting(CoreState& state, std::int64_t now_ms);

/// Forgets the waiting messages of `conv`, their text wiped: the conversation is forgotten, and the store
/// removed their records with it (CoreStore::forget_conversation).
void forget_waiting_of(CoreState& state, const std::string& conv);

/// The server confirmed the message of `client_tag` (its MessageSent): its waiting record goes, in the
/// caller's write batch when one is open, and its text with it. A tag that names no waiting message
/// changes nothing.
boost::asio::awaitable<CoreResult<void>> confirm_sent(CoreState& state, const std::string& client_tag);

/// The reasons a "notDelivered" event gives (NotDeliveredEntry::reason) for a waiting message the core
/// gave up sending again.
inline constexpr std::string_view kNotDeliveredMembersChanged = "members_changed";  // members it was not written for
inline constexpr std::string_view kNotDeliveredSendGate = "send_gate";              // the send gate is not clear
inline constexpr std::string_view kNotDeliveredNotAMember = "not_a_member";         // this device left the group

/// `a` + `b` in signed 64 bits, held at the type's limits instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept;

}  // namespace velnor::api::messaging
