// A new open channel (dialog "New open channel"): its name, in the chosen workspace; its creator joins it
// and owns it (`create_open_channel`), and it opens.
import { el } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { activeWorkspace, noteConversation, refreshConversations } from "../../lib/session.js";

export function newOpenChannel(onOpen) {
  const errors = errorRegion();
  const name = el("input", { type: "text", attrs: { "aria-label": "Channel name" } });
  const create = async (e) => {
    e.preventDefault();
    if (!name.value.trim()) {
      errors.show("Enter the channel's name.");
      return;
    }
    const conv = await attempt(errors, async () =>
      call("create_open_channel", { name: name.value.trim(), workspaceId: await activeWorkspace() }, "creating the channel"));
    if (conv === undefined) return;
    dialog.close();
    noteConversation(conv);
    await refreshConversations().catch((error) => console.error(`conversations: ${error}`));
    onOpen(conv);
  };
  const dialog = openDialog("New open channel",
                            el("form", { on: { submit: create } }, field("Channel name", name),
                               el("button", { type: "submit", text: "Create" })),
                            errors.node);
}
