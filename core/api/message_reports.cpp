/*
 * Turns a caller's claim about a message into a report that agrees with the stored records, then
 * sends it. report_message loads the records and passes them to checked_report, which does no I/O
 * and either settles sender, body and time or refuses. A failed read or a refusal returns before a
 * request is built, so nothing is sent.
 */
#include "core/api/message_reports.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/api/checked_reply.h"
#include "core/message_authorship.h"

namespace velnor::api::workspace {

namespace {

bool is_original(const WireMessage& m) { return !m.edit_target && !m.react_target && !m.delete_target; }

/// The record's sender as a report names it: its user when known, else its device.
const std::string& sender_of(const WireMessage& m) { return m.sender_user.empty() ? m.sender : m.sender_user; }

}  // namespace

CoreResult<ReportedMessage> checked_report(const std::vector<WireMessage>& stored, std::string_view msg_id,
                                           ReportedMessage claimed) {
  // Records of one id can come from different senders; the first original in list order decides,
  // so the order of `stored` matters.
  const auto original = std::find_if(stored.begin(), stored.end(), [&](const WireMessage& m) {
    return m.id == msg_id && is_original(m);
  });
  if (original == stored.end()) return claimed;

  ReportedMessage report;
  // With sender "d1" and sender_user "u1" stored, a claim of "d1" or "u1" is kept as given, an
  // empty one becomes "u1", and "u2" is refused.
  if (claimed.sender.empty()) {
    report.sender = sender_of(*original);
  } else if (claimed.sender == original->sender || (!original->sender_user.empty() && claimed.sender == original->sender_user)) {
    report.sender = std::move(claimed.sender);
  } else {
    return unexpected(CoreError::other(std::string(kReportSenderMismatch)));
  }
  report.body = original->body;
  // Backwards, so the first edit that applies is the latest; another author's newer edit is passed
  // over and the search goes on.
  for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
    if (it->edit_target == msg_id && edit_applies(*original, *it)) {
      report.body = it->body;
      break;
    }
  }
  // A negative time would wrap to a huge unsigned value (-1 to 18446744073709551615), so it
  // becomes 0.
  report.sent_at = original->sent_at > 0 ? static_cast<std::uint64_t>(original->sent_at) : 0;
  return report;
}

Op<void> report_message(CoreState& state, std::string conv, std::string msg_id, std::string sender,
                        std::string body, std::string reason, std::uint64_t sent_at) {
  // The records checked_report reads: those of the message, then its edits. Both lookups are indexed.
  auto found = co_await state.store->find_messages(conv, msg_id);
  if (!found) co_return unexpected(std::move(found).error());
  auto edits = co_await state.store->find_edits(conv, msg_id);
  if (!edits) co_return unexpected(std::move(edits).error());
  std::vector<WireMessage> stored;
  stored.reserve(found->size() + edits->size());
  for (StoredMessage& s : *found) stored.push_back(std::move(s.message));
  stored.insert(stored.end(), std::make_move_iterator(edits->begin()), std::make_move_iterator(edits->end()));
  // `msg_id` is only viewed here, because the request below still needs it.
  auto report = checked_report(stored, msg_id, ReportedMessage{std::move(sender), std::move(body), sent_at});
  if (!report) co_return unexpected(std::move(report).error());
  proto::ClientFrame request = client_frame(proto::ReportMessageRequest{
      std::move(conv), std::move(msg_id), std::move(report->sender), std::move(report->body), std::move(reason),
      report->sent_at});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

}  // namespace velnor::api::workspace
