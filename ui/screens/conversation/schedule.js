// Messages sent later: dialog "Schedule message" (once, `schedule_message`, or repeating,
// `schedule_recurring_message`), and dialog "Scheduled messages" with the conversation's scheduled ones
// ("Send now": `send_scheduled_now`; "Cancel": `cancel_scheduled`) and the template variables a
// repeating message fills in ({{name}}: `scheduled_vars`, `set_scheduled_var`, `remove_scheduled_var`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { timeLabel } from "../../lib/time.js";
import { kindOf } from "../../lib/session.js";
import { loadScheduled, scheduledOf } from "../../lib/scheduled.js";
import { everyWords } from "./message.js";

/// The repeats offered: [interval ms (0: once), words].
export const kRepeatChoices = [
  [0, "Does not repeat"],
  [60 * 60 * 1000, "Every hour"],
  [24 * 60 * 60 * 1000, "Every day"],
  [7 * 24 * 60 * 60 * 1000, "Every week"],
];

/// A datetime-local input's value for `ms`, in local time, to the second.
function localInputValue(ms) {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/// Opens dialog "Schedule message" for `conv` with `text`; `onDone()` once it is scheduled.
export function scheduleDialog(conv, text, { onDone } = {}) {
  const errors = errorRegion();
  const body = el("textarea", { rows: 3, value: text || "" });
  const at = el("input", { type: "datetime-local", step: 1, value: localInputValue(Math.ceil((Date.now() + 3600000) / 60000) * 60000) });
  // Repeating messages are the device's own: a server-held schedule sends once.
  const repeat = ["open", "udm"].includes(kindOf(conv)) ? null
    : el("select", {}, kRepeatChoices.map(([ms, words]) => el("option", { value: String(ms), text: words })));
  const dialog = openDialog("Schedule message", field("Message", body), field("Send at", at),
    repeat ? field("Repeat", repeat) : null, errors.node,
    button("Schedule", async () => {
      const sendAtMs = new Date(at.value).getTime();
      if (!Number.isFinite(sendAtMs)) return errors.show("Choose when it is sent.");
      const every = repeat ? Number(repeat.value) : 0;
      const done = await attempt(errors, () => every
        ? call("schedule_recurring_message", { conversation: conv, template: body.value, firstAtMs: sendAtMs, recurrenceMs: every }, "scheduling")
        : call("schedule_message", { conversation: conv, body: body.value, sendAtMs }, "scheduling"));
      if (done === undefined) return;
      dialog.close();
      loadScheduled().catch((e) => console.error(`scheduled messages: ${e}`));
      if (onDone) onDone();
    }));
  return dialog;
}

/// Opens dialog "Scheduled messages" for `conv`.
export function scheduledDialog(conv) {
  const errors = errorRegion();
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Scheduled messages" } });
  const vars = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Template variables" } });
  const name = el("input", { type: "text" });
  const value = el("input", { type: "text" });

  async function showList() {
    await attempt(errors, () => loadScheduled());
    const rows = scheduledOf(conv).map((e) => {
      const words = `${timeLabel(e.sendAtMs)}: ${e.text}${e.recurrenceMs ? ` (repeats ${everyWords(e.recurrenceMs)})` : ""}`;
      return el("li", {}, el("span", { text: words }), " ",
                button("Send now", () => act(() => call("send_scheduled_now", { id: e.id }, "sending now")), { name: `Send now: ${words}` }),
                button("Cancel", () => act(() => call("cancel_scheduled", { id: e.id }, "cancelling")), { name: `Cancel: ${words}` }));
    });
    replace(list, ...(rows.length ? rows : [el("li", { text: "Nothing is scheduled here." })]));
  }
  async function act(work) {
    if ((await attempt(errors, work)) !== undefined) await showList();
  }
  async function showVars() {
    const all = await attempt(errors, () => call("scheduled_vars", {}, "reading the template variables"));
    if (!all) return;
    const rows = Object.entries(all).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([k, v]) =>
      el("li", {}, el("span", { text: `{{${k}}} = ${v}` }), " ",
         button("Remove", async () => {
           if ((await attempt(errors, () => call("remove_scheduled_var", { key: k }, "removing the variable"))) !== undefined) showVars();
         }, { name: `Remove {{${k}}}` })));
    replace(vars, ...(rows.length ? rows : [el("li", { text: "No variable is set." })]));
  }
  const setVar = async (e) => {
    e.preventDefault();
    if (!name.value.trim()) return errors.show("Enter the variable's name.");
    const done = await attempt(errors, () => call("set_scheduled_var", { key: name.value.trim(), value: value.value }, "setting the variable"));
    if (done === undefined) return;
    name.value = "";
    value.value = "";
    showVars();
  };
  openDialog("Scheduled messages", errors.node, list,
             el("section", { attrs: { "aria-label": "Template variables" } }, el("h3", { text: "Template variables" }),
                el("p", { class: "note", text: "A repeating message fills in {{name}} with the variable's value when it is sent." }),
                vars,
                el("form", { class: "field-row", on: { submit: setVar } }, field("Name", name), field("Value", value),
                   el("button", { type: "submit", text: "Set variable" }))));
  showList();
  showVars();
}
