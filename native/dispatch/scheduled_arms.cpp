// Arms of the scheduled-message commands: scheduling once or on a recurrence, the merged list, cancel,
// send now and the flush of due local rows.

#include <utility>
#include <vector>

#include "core/api/scheduled.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace scheduled = api::scheduled;

namespace {

std::vector<ScheduledEntry> entries(std::vector<scheduled::ScheduledItem>&& items) {
  std::vector<ScheduledEntry> out;
  out.reserve(items.size());
  for (scheduled::ScheduledItem& i : items) {
    out.push_back(ScheduledEntry{std::move(i.id), std::move(i.conv), std::move(i.text), std::move(i.reply_to),
                                 i.send_at_ms, i.created_at_ms, i.server_held, i.recurrence_ms});
  }
  return out;
}

}  // namespace

boost::asio::awaitable<bool> dispatch_scheduled(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::ScheduleMessage: {
      auto& p = cmd.as<ScheduleMessage>();
      auto id = co_await scheduled::schedule_message(state, std::move(p.conversation), std::move(p.body), p.send_at_ms,
                                                     std::move(p.reply_to));
      answer_result(p, std::move(id));
      co_return true;
    }
    case CommandKind::ScheduleRecurringMessage: {
      auto& p = cmd.as<ScheduleRecurringMessage>();
      auto id = co_await scheduled::schedule_recurring_message(state, std::move(p.conversation),
                                                               std::move(p.template_text), p.first_at_ms, p.recurrence_ms);
      answer_result(p, std::move(id));
      co_return true;
    }
    case CommandKind::ListScheduled: {
      auto& p = cmd.as<ListScheduled>();
      auto list = co_await scheduled::list_scheduled(state);
      answer_result(p, std::move(list), entries);
      co_return true;
    }
    case CommandKind::CancelScheduled: {
      auto& p = cmd.as<CancelScheduled>();
      auto done = co_await scheduled::cancel_scheduled(state, std::move(p.id));
      answer_result(p, std::move(done));
      co_return true;
    }
    case CommandKind::SendScheduledNow: {
      auto& p = cmd.as<SendScheduledNow>();
      auto sent = co_await scheduled::send_scheduled_now(state, std::move(p.id));
      answer_result(p, std::move(sent));
      co_return true;
    }
    case CommandKind::FlushDueScheduled: {
      auto& p = cmd.as<FlushDueScheduled>();
      auto sent = co_await scheduled::flush_due_scheduled(state);
      answer_result(p, std::move(sent));
      co_return true;
    }
    default:
      co_return false;
  }
}

}  // namespace velnor::dispatch
