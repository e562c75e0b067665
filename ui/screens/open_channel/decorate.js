// A message's own decorations set by its author or a moderator (dialog "Decorate message"): a label and a
// background chosen from the decorations' words (`set_message_decorations`). The channel's script and
// the kinds it allows decide what is drawn. The kinds it allows reach no member but the admin who changed
// them: each dialog reads the channel again as it opens (`freshMeta`), so that what the core keeps or drops
// of a decoration rests on the channel as it is.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { choice } from "../../lib/form.js";
import { freshMeta } from "./roles.js";

/// Reads the channel again, for the kinds it allows now; a failure leaves what was known.
const readAgain = (conv) => freshMeta(conv).catch((error) => console.error(`channel: ${error}`));

const kColorWords = [["", "No colour"], ["red", "Red"], ["teal", "Teal"], ["blue", "Blue"], ["pink", "Pink"], ["gray", "Gray"],
                     ["amber", "Amber"], ["green", "Green"], ["orange", "Orange"], ["purple", "Purple"]];

/// The decorations a label text and a background colour make, as the core takes them.
export function decorationsJson(label, background) {
  const list = [];
  if (label) list.push({ kind: "label", text: label });
  if (background) list.push({ kind: "background", color: background });
  return JSON.stringify(list);
}

export function decorateMessage(conv, record, { errors: screenErrors, onDone }) {
  const read = readAgain(conv);
  const errors = errorRegion();
  const label = el("input", { type: "text", maxLength: 64 });
  const background = choice("Background", kColorWords);
  const dialog = openDialog("Decorate message", field("Label", label), field("Background", background), errors.node,
    button("Save decorations", async () => {
      await read;
      const done = await attempt(errors, () => call("set_message_decorations",
        { conv, messageId: record.id, decorationsJson: decorationsJson(label.value.trim(), background.value) }, "decorating"));
      if (done === undefined) return;
      dialog.close();
      if (screenErrors) screenErrors.clear();
      onDone();
    }));
}

/// A message sent with its decorations (dialog "Send with decorations": `send_decorated`).
export function sendDecorated(conv, { onDone }) {
  const read = readAgain(conv);
  const errors = errorRegion();
  const text = el("textarea", { rows: 2 });
  const label = el("input", { type: "text", maxLength: 64 });
  const background = choice("Background", kColorWords);
  const dialog = openDialog("Send with decorations", field("Message", text), field("Label", label), field("Background", background),
    errors.node,
    button("Send", async () => {
      if (!text.value.trim()) return errors.show("Write the message first.");
      await read;
      const sent = await attempt(errors, () => call("send_decorated",
        { conv, body: text.value, decorationsJson: decorationsJson(label.value.trim(), background.value), replyTo: null }, "sending"));
      if (sent === undefined) return;
      dialog.close();
      onDone();
    }));
}
