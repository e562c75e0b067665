// Times as the window shows them, from the milliseconds since 1970 that records carry. A time that is not
// one (missing, or outside what a Date holds) is shown as unknown; nothing here throws. The formats are
// made once: a Date's toLocale…String() makes a formatter of its own at every call, whose memory the
// engine gives back only when it collects it, and a timeline formats several times per message.

const kClock = new Intl.DateTimeFormat([], { hour: "2-digit", minute: "2-digit" });
const kClockSeconds = new Intl.DateTimeFormat([], { hour: "2-digit", minute: "2-digit", second: "2-digit" });
const kFull = new Intl.DateTimeFormat([], { dateStyle: "medium", timeStyle: "medium" });
const kLongDay = new Intl.DateTimeFormat([], { weekday: "long", day: "numeric", month: "long", year: "numeric" });
const kDayMonth = new Intl.DateTimeFormat([], { day: "numeric", month: "short" });
const kDayMonthYear = new Intl.DateTimeFormat([], { day: "numeric", month: "short", year: "numeric" });
const kWeekday = new Intl.DateTimeFormat([], { weekday: "short" });
const kDateShort = new Intl.DateTimeFormat([], { dateStyle: "medium", timeStyle: "short" });

/// Whether `ms` is a time a Date can show.
export function isTime(ms) {
  return typeof ms === "number" && Number.isFinite(ms) && !Number.isNaN(new Date(ms).getTime());
}

const sameDay = (a, b) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

/// The local day of `ms` as a key ("2024-06-03"), "unknown" for no time.
export function dayKey(ms) {
  if (!isTime(ms)) return "unknown";
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

/// The day of `ms` in words: "Today", "Yesterday", else its weekday and date ("Monday, 3 June 2024").
export function dayLabel(ms, now = Date.now()) {
  if (!isTime(ms)) return "Unknown day";
  const d = new Date(ms);
  const today = new Date(now);
  if (sameDay(d, today)) return "Today";
  const yesterday = new Date(now);
  yesterday.setDate(yesterday.getDate() - 1);
  if (sameDay(d, yesterday)) return "Yesterday";
  return kLongDay.format(d);
}

/// The time of `ms`: the hour and minute today, with the date beside them on another day ("3 Jun, 10:42";
/// the year too when it is not this one). "unknown time" for no time.
export function timeLabel(ms, now = Date.now()) {
  if (!isTime(ms)) return "unknown time";
  const d = new Date(ms);
  const today = new Date(now);
  const clock = kClock.format(d);
  if (sameDay(d, today)) return clock;
  return `${(d.getFullYear() === today.getFullYear() ? kDayMonth : kDayMonthYear).format(d)}, ${clock}`;
}

/// A <time>-ready pair: {iso, full} for the element's dateTime and title; empty texts for no time.
export function timeParts(ms) {
  if (!isTime(ms)) return { iso: "", full: "" };
  const d = new Date(ms);
  return { iso: d.toISOString(), full: kFull.format(d) };
}

/// A short time for a list: the hour and minute today, "Yesterday", the weekday within a week, else the
/// date. The empty text for no time.
export function shortTime(ms, now = Date.now()) {
  if (!isTime(ms)) return "";
  const d = new Date(ms);
  const today = new Date(now);
  if (sameDay(d, today)) return kClock.format(d);
  const label = dayLabel(ms, now);
  if (label === "Yesterday") return label;
  if (now - ms < 6 * 24 * 60 * 60 * 1000 && now > ms) return kWeekday.format(d);
  return (d.getFullYear() === today.getFullYear() ? kDayMonth : kDayMonthYear).format(d);
}

/// The time of day of `ms` to the second ("10:42:07"), for logs the window shows.
export function clockTime(ms = Date.now()) {
  return isTime(ms) ? kClockSeconds.format(new Date(ms)) : "unknown time";
}

/// A time in milliseconds as a date the person reads ("3 Jun 2024, 10:42"); nothing for 0 and for what a
/// Date cannot hold.
export function dateText(ms) {
  if (!ms) return "";
  const at = new Date(Number(ms));
  return Number.isNaN(at.getTime()) ? "" : kDateShort.format(at);
}
