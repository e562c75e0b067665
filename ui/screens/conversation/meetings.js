// Meetings and action messages. A meeting is a message whose `meeting` is this window's description of
// it, {"title", "url", "startsAt"} (ms; absent: now), sent from dialog "Share a meeting" (`send_meeting`)
// and shown with its title, its time and its link, which opens in the desktop's browser (only http: and
// https: links become links). An action message is what one writes as "/me …" in the composer
// (`send_action`): "alice waves" rather than a quote of alice.
import { el, button, linkedText } from "../../lib/dom.js";
import { errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { timeLabel, isTime } from "../../lib/time.js";

/// What a composer text starts with to be sent as an action.
export const kActionPrefix = "/me ";

/// The action a composer text asks for ("waves" for "/me waves"), or null.
export function actionOf(text) {
  return typeof text === "string" && text.startsWith(kActionPrefix) && text.slice(kActionPrefix.length).trim()
    ? text.slice(kActionPrefix.length) : null;
}

/// The meeting a record carries: {title, url, startsAt}, or null when it carries none that reads.
export function meetingOf(record) {
  if (typeof record.meeting !== "string" || !record.meeting) return null;
  try {
    const m = JSON.parse(record.meeting);
    if (!m || typeof m !== "object") return null;
    return { title: typeof m.title === "string" ? m.title : "", url: typeof m.url === "string" ? m.url : "",
             startsAt: isTime(m.startsAt) ? m.startsAt : null };
  } catch {
    return null;
  }
}

/// The meeting of `record` as its message shows it.
export function meetingCard(meeting, openUrl) {
  return el("div", { class: "meeting", attrs: { role: "group", "aria-label": `Meeting: ${meeting.title || "a meeting"}` } },
            el("h4", { text: meeting.title || "A meeting" }),
            meeting.startsAt !== null ? el("p", { class: "note", text: `Starts ${timeLabel(meeting.startsAt)}` }) : null,
            meeting.url ? el("p", {}, linkedText(meeting.url, openUrl)) : null);
}

/// Opens dialog "Share a meeting".
export function meetingDialog(ctx) {
  const errors = errorRegion();
  const title = el("input", { type: "text", maxLength: 200 });
  const url = el("input", { type: "url", placeholder: "https://" });
  const at = el("input", { type: "datetime-local" });
  const dialog = openDialog("Share a meeting", field("Title", title), field("Link", url), field("Starts at", at), errors.node,
    button("Share", async () => {
      if (!title.value.trim()) return errors.show("Give the meeting a title.");
      if (!/^https?:\/\/\S+$/i.test(url.value.trim())) return errors.show("The link is a web address, starting https://.");
      const meeting = { title: title.value.trim(), url: url.value.trim() };
      const startsAt = at.value ? new Date(at.value).getTime() : NaN;
      if (Number.isFinite(startsAt)) meeting.startsAt = startsAt;
      const meetingJson = JSON.stringify(meeting);
      const done = await attempt(errors, () => ctx.post("send_meeting", { conv: ctx.conv, meetingJson }, "sharing the meeting",
                                                        { meeting: meetingJson }, { shown: true }));
      if (done !== undefined) dialog.close();
    }));
  return dialog;
}
