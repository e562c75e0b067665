#pragma once
// Message reports: one message handed to the server as reported, with the reporter's reason. The report
// carries the message's text in the clear, so it must not let a caller put words in another user's
// mouth: when the reported message is stored locally, the report carries what the profile holds, not
// what the caller says (see report_message). Sent once; no reply is awaited.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/workspace.h"
#include "core/wire_message.h"

namespace velnor::api::workspace {

/// The refusal of a report whose sender is not the stored message's sender.
inline constexpr std::string_view kReportSenderMismatch = "the reported message was not sent by the given sender";

/// What a report says of its message.
struct ReportedMessage {
  std::string sender;
  std::string body;
  std::uint64_t sent_at = 0;
  friend bool operator==(const ReportedMessage&, const ReportedMessage&) = default;
};

/// The report's sender, body and time checked against a conversation's stored records: every record, or
/// only those of `msg_id` followed by those that edit it, each part oldest first.
/// When a record of `msg_id` is stored (the first original one: not an edit, reaction or deletion), the
/// report takes its time, and its body from the latest edit of it by the same sender, or from the record
/// itself; the sender stays the caller's when it names the record's sender (its user or its device), the
/// record's own (its user, else its device) when the caller gave none, and anything else is refused
/// (kReportSenderMismatch). A message that is not stored is reported as the caller describes it.
CoreResult<ReportedMessage> checked_report(const std::vector<WireMessage>& stored, std::string_view msg_id,
                                           ReportedMessage claimed);

/// Reports a message: the stored records of the message and its edits are read (a failing read fails the report), the
/// report is checked by checked_report, and the request is sent; success once the transport took it.
Op<void> report_message(CoreState& state, std::string conv, std::string msg_id, std::string sender,
                        std::string body, std::string reason, std::uint64_t sent_at);

}  // namespace velnor::api::workspace
