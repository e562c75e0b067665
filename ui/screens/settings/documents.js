// A document this device keeps and its other devices can take over (the settings, the trust document): a
// button that sends it now, one that shows it, and a form that imports one pasted in.

import { el, button } from "../../lib/dom.js";
import { call, attempt } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";

/// The controls of the document called `name` ("Settings document"): [the buttons, the shown document, the
/// import form]. `send`, `show` and `take` each name their button (`label`), their command and what it
/// does in words; `send.said` and `take.said` are the status once done; `take.reload` reads what the import
/// changed; `take.whenEmpty`, when given, refuses an empty paste with those words.
export function documentControls(name, { errors, status, send, show, take }) {
  const shown = el("textarea", { rows: 4, readOnly: true, hidden: true, attrs: { "aria-label": name } });
  const incoming = el("textarea", { rows: 3, spellcheck: false, attrs: { "aria-label": `${name} to import` } });
  const buttons = el("div", { class: "actions" },
    button(send.label, async () => {
      if (await attempt(errors, () => call(send.command, {}, send.what)) !== undefined) status.say(send.said);
    }),
    button(show.label, async () => {
      const text = await attempt(errors, () => call(show.command, {}, show.what));
      if (text === undefined) return;
      shown.value = text;
      shown.hidden = false;
    }));
  const form = el("form", { on: { submit: async (e) => {
    e.preventDefault();
    if (take.whenEmpty && !incoming.value.trim()) {
      errors.show(take.whenEmpty);
      return;
    }
    const done = await attempt(errors, () => call(take.command, { blob: incoming.value }, take.what));
    if (done === undefined) return;
    incoming.value = "";
    await attempt(errors, take.reload);
    status.say(take.said);
  } } }, field(`${name} to import`, incoming), el("button", { type: "submit", text: take.label }));
  return [buttons, shown, form];
}
