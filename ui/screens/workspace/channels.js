// The workspace's channels as the server lists them (`list_workspace_channels`: its open channels and the
// secure ones the person is in): each opened, or joined when it is an open channel the person is not in,
// and renamed (`rename_channel`) by whom may.
import { el, button, replace, counted } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { session, refreshConversations, noteConversation } from "../../lib/session.js";
import { workspaceOf } from "../../lib/workspaces.js";
import { mayRename } from "../../lib/workspace_rights.js";
import { section, onSubmit } from "./parts.js";

const kChannelKinds = { open: "Open channel", channel: "Channel" };

export function channelsSection(ws, { onOpen, selfUser }) {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Channels of ${ws.name}` } });

  async function load() {
    const channels = await attempt(errors, () => call("list_workspace_channels", { workspaceId: ws.id },
                                                      "listing the workspace's channels"));
    if (channels === undefined) return;
    replace(list, ...channels.map(row));
    // A channel renamed elsewhere: the conversation list is read again, so that it names it the same way.
    if (channels.some((c) => session.metas.has(c.id) && session.metas.get(c.id).name !== c.name))
      refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    if (!channels.length) list.append(el("li", { class: "empty", text: "No channels yet." }));
  }
  function row(c) {
    const name = c.name || c.id;
    const meta = session.metas.get(c.id) || null;
    const about = [kChannelKinds[c.kind] || c.kind, counted(c.memberCount, "member"),
                   c.archived ? "archived" : null].filter(Boolean).join(" · ");
    return el("li", {},
              el("span", { class: "row-title", text: name }), el("span", { class: "note", text: ` ${about}` }),
              c.topic ? el("p", { class: "topic", text: c.topic }) : null,
              el("span", { class: "actions" },
                 meta ? button("Open", () => onOpen(c.id), { name: `Open ${name}` })
                      : c.kind === "open" ? button("Join", () => join(c.id), { name: `Join ${name}` }) : null,
                 mayRename(workspaceOf(ws.id), meta, selfUser) ? button("Rename", () => rename(c.id, name), { name: `Rename ${name}` }) : null));
  }
  async function join(conv) {
    const done = await attempt(errors, () => call("join_open", { conv }, "joining the channel"));
    if (done === undefined) return;
    noteConversation(conv);
    await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    onOpen(conv);
  }
  function rename(conv, old) {
    const dialogErrors = errorRegion();
    const name = el("input", { type: "text", value: old, attrs: { "aria-label": "New name" } });
    const dialog = openDialog(`Rename ${old}`,
      el("form", { on: onSubmit(async () => {
        if (!name.value.trim()) return dialogErrors.show("Enter the channel's new name.");
        const renamed = await attempt(dialogErrors, () => call("rename_channel", { conv, name: name.value.trim() },
                                                               "renaming the channel"));
        if (renamed === undefined) return;
        dialog.close();
        status.say(`${old} is now ${renamed}.`);
        await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
        load();
      }) }, field("New name", name), el("button", { type: "submit", text: "Rename" })),
      dialogErrors.node);
  }
  load();
  return section("Channels", status.node, errors.node, list);
}
