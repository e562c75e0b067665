// Disappearing messages: a message whose `expireAt` has passed is gone from everything the window shows
// of it, not only from its timeline (which asks the core to delete it: conversation/timeline.js). The
// conversation list's last message, a notification not shown yet and a search result already drawn each
// ask here whether, and when, a message they show expires.

/// The longest a timer is set for (a timer of more than 2^31 ms fires at once).
const kLongestTimerMs = 2 ** 31 - 1;

/// Whether `record` has expired by `now`.
export function hasExpired(record, now = Date.now()) {
  return !!record && typeof record.expireAt === "number" && record.expireAt <= now;
}

/// Calls `gone()` once `record` has expired (at once when it has already); a record that never expires
/// calls nothing. Answers the function that cancels the wait.
export function whenExpired(record, gone) {
  if (!record || typeof record.expireAt !== "number") return () => {};
  let timer = 0;
  const wait = () => {
    const left = record.expireAt - Date.now();
    if (left <= 0) return gone();
    timer = setTimeout(wait, Math.min(left, kLongestTimerMs));
  };
  wait();
  return () => clearTimeout(timer);
}
