// The conversation list: the chosen workspace's direct messages, group DMs, channels and open channels
// (and those of no workspace), each with its unread count and last message, archived ones apart; and the
// ways to start one: a DM with a user found by search, a new channel, an open channel browsed and joined.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { openDialog, field } from "../lib/dialog.js";
import { session, onSession, titleOf, activeWorkspace, learnName, noteConversation,
         refreshConversations } from "../lib/session.js";
import { onUnread, unreadOf, lastMessageOf } from "../lib/unread.js";
import { inChosenWorkspace } from "../lib/workspaces.js";
import { userSearch } from "./user_search.js";

// What each kind of conversation is called in the list, by its id's prefix.
const kKindLabels = { dm: "Direct message", gdm: "Group", ch: "Channel", open: "Open channel", udm: "Unsecured DM",
                      me: "Notes to self" };
const kindLabel = (conv) => kKindLabels[conv.split(":")[0]] || "";

/// The words a conversation's last message is shown by in the list.
function preview(message) {
  if (!message) return "";
  if (message.attachment) return "Attachment";
  return (message.body || "").split("\n")[0].slice(0, 80);
}

/// Words for whoever listens, not shown.
const spoken = (text) => el("span", { class: "sr-only", text });

/// The list; `onOpen(convId)` opens a conversation, `selected()` names the one on screen.
export function conversationList({ onOpen, selected }) {
  const errors = errorRegion();
  const list = el("ul", { class: "conversations", attrs: { role: "list", "aria-label": "Conversations" } });
  const archivedList = el("ul", { class: "conversations", attrs: { role: "list", "aria-label": "Archived conversations" } });
  const archived = el("details", { class: "archived", hidden: true }, el("summary", { text: "Archived" }), archivedList);

  // An entry is named by its visible text, with the words a listener needs between its parts: "<title>,
  // N unread, <kind>: <last message>".
  function entry(conv) {
    const unread = unreadOf(conv);
    const title = titleOf(conv);
    const last = preview(lastMessageOf(conv));
    const current = selected() === conv;
    return el("li", {},
              el("button", { type: "button", class: current ? "conversation current" : "conversation",
                             attrs: { "aria-current": current ? "true" : null, "data-conversation": conv },
                             on: { click: () => onOpen(conv) } },
                 el("span", { class: "title", text: title }),
                 unread ? el("span", { class: "badge" }, spoken(", "), String(unread), spoken(" unread")) : null,
                 el("span", { class: "kind" }, spoken(", "), kindLabel(conv)),
                 last ? el("span", { class: "last" }, spoken(": "), last) : null));
  }

  function render() {
    const focused = document.activeElement && document.activeElement.dataset
      ? document.activeElement.dataset.conversation : undefined;
    const ids = session.order.filter((id) => !id.startsWith("self:") && inChosenWorkspace(id));
    const isArchived = (id) => session.metas.get(id) && session.metas.get(id).archived;
    replace(list, ...ids.filter((id) => !isArchived(id)).map(entry));
    const old = ids.filter(isArchived);
    archived.hidden = old.length === 0;
    replace(archivedList, ...old.map(entry));
    if (!ids.length) list.append(el("li", { class: "empty", text: "No conversations yet." }));
    if (focused) {
      const again = view.querySelector(`[data-conversation="${CSS.escape(focused)}"]`);
      if (again) again.focus();
    }
  }

  const view = el("section", { class: "sidebar", attrs: { role: "region", "aria-label": "Conversation list" } },
                  el("div", { class: "sidebar-actions" },
                     button("New direct message", () => newDirectMessage(onOpen)),
                     button("New channel", () => newChannel(onOpen)),
                     button("Browse open channels", () => browseOpenChannels(onOpen))),
                  errors.node, list, archived);
  onSession(render);
  onUnread(render);
  render();
  return { node: view, render };
}

function newDirectMessage(onOpen) {
  const errors = errorRegion();
  const dialog = openDialog("New direct message", userSearch(errors, async (user) => {
    const conv = await attempt(errors, async () => {
      learnName(user.userId, user.displayName);
      const workspaceId = await activeWorkspace();
      // Whether the server can reach them, before a conversation is made that nobody could read.
      const reach = await call("user_reachability", { userId: user.userId, workspaceId }, "asking how they can be reached");
      if (reach && reach.isKnown && !reach.hasSecureDevice)
        throw `${user.displayName || user.userId} has no device for encrypted conversations yet: they need to sign in to Velnor once before you can write to them.`;
      return call("open_dm", { peer: user.userId, workspaceId }, "opening the conversation");
    });
    if (conv === undefined) return;
    dialog.close();
    noteConversation(conv);
    onOpen(conv);
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
  }), errors.node);
}

function newChannel(onOpen) {
  const errors = errorRegion();
  const name = el("input", { type: "text", attrs: { "aria-label": "Channel name" } });
  const create = async (e) => {
    if (e) e.preventDefault();
    if (!name.value.trim()) {
      errors.show("Enter the channel's name.");
      return;
    }
    const conv = await attempt(errors, async () =>
      call("create_channel", { name: name.value.trim(), workspaceId: await activeWorkspace() }, "creating the channel"));
    if (conv === undefined) return;
    dialog.close();
    noteConversation(conv);
    await refreshConversations().catch((error) => console.error(`conversations: ${error}`));
    onOpen(conv);
  };
  const dialog = openDialog("New channel",
                            el("form", { on: { submit: create } }, field("Channel name", name),
                               el("button", { type: "submit", text: "Create" })),
                            errors.node);
}

async function browseOpenChannels(onOpen) {
  const errors = errorRegion();
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Open channels" } },
                  el("li", { text: "Loading…" }));
  const dialog = openDialog("Browse open channels", list, errors.node);
  const channels = await attempt(errors, () => call("list_open_channels", {}, "listing the open channels"));
  if (channels === undefined) {
    replace(list);
    return;
  }
  replace(list, ...channels.map((c) => el("li", {},
    button(c.name || c.id, async () => {
      const joined = await attempt(errors, () => call("join_open", { conv: c.id }, "joining the channel"));
      if (joined === undefined) return;
      dialog.close();
      noteConversation(c.id);
      await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
      onOpen(c.id);
    }, { name: `Join ${c.name || c.id}` }),
    c.topic ? el("span", { class: "topic", text: c.topic }) : null)));
  if (!channels.length) list.append(el("li", { text: "No open channels." }));
}
