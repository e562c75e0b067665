// Arms of the scheduled-message commands: scheduling once or on a recurrence, the merged list, cancel, send
// now and the flush of due local rows, and the template variables (immediate).

#include <utility>
#include <vector>

#include "core/api/local_state.h"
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

constinit const AreaArms<CommandArea::scheduled> kScheduledArms = area_arms<CommandArea::scheduled>({
    row<ScheduleMessage, &scheduled::schedule_message>(),
    row<ListScheduled, &scheduled::list_scheduled, &entries>(),
    row<CancelScheduled, &scheduled::cancel_scheduled>(),
    row<SendScheduledNow, &scheduled::send_scheduled_now>(),
    row<FlushDueScheduled, &scheduled::flush_due_scheduled>(),
    row<ScheduleRecurringMessage, &scheduled::schedule_recurring_message>(),
    row<SetScheduledVar, &core_set_scheduled_var>(),
    row<commands::ScheduledVars, &core_scheduled_vars>(),
    row<RemoveScheduledVar, &core_remove_scheduled_var>(),
});

}  // namespace velnor::dispatch
