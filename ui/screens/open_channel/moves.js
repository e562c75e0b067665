// A moderator's moves of one post: into another open channel (`reroute_messages`: it leaves this one and
// is published there under its id and sender) or into the thread of an earlier message of the channel
// (`consolidate_thread`). The server decides, and tells the members of the channels concerned.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog } from "../../lib/dialog.js";
import { choice } from "../../lib/form.js";

/// Moves `record` of `conv` into another open channel the person chooses.
export async function moveToChannel(conv, record, { onDone }) {
  const errors = errorRegion();
  const target = choice("Channel to move it to", []);
  const dialog = openDialog("Move to another channel", target, errors.node,
    button("Move", async () => {
      if (!target.value) return errors.show("Choose the channel to move it to.");
      const moved = await attempt(errors, () => call("reroute_messages",
        { conv, toConv: target.value, messageIds: [record.id], note: "", toReplyTo: "", asThread: false }, "moving the message"));
      if (moved === undefined) return;
      dialog.close();
      onDone();
    }));
  const channels = await attempt(errors, () => call("list_open_channels", {}, "listing the open channels"));
  for (const c of (channels || []).filter((c) => c.id !== conv)) target.append(el("option", { value: c.id, text: c.name || c.id }));
}

/// Gathers `record` of `conv` into the thread of one of `roots` ([{id, text}]: the messages before it).
export function gatherIntoThread(conv, record, { roots, onDone }) {
  const errors = errorRegion();
  const root = choice("Thread to move it into", roots.map((r) => [r.id, r.text.slice(0, 80)]));
  const dialog = openDialog("Move into a thread", root, errors.node,
    button("Move", async () => {
      if (!root.value) return errors.show("No earlier message to move it under.");
      const done = await attempt(errors, () => call("consolidate_thread",
        { conv, messageIds: [record.id], rootId: root.value, note: "" }, "moving the message into the thread"));
      if (done === undefined) return;
      dialog.close();
      onDone();
    }));
}
