// The conversation list: the chosen workspace's direct messages, group DMs, channels and open channels
// (and those of no workspace), the newest message first, each with its unread count beside its title, the
// time and words of its last message; the muted and the archived apart. And the ways to start one: a DM
// with a user found by search, a new channel, an open channel browsed and joined.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { openDialog, field } from "../lib/dialog.js";
import { session, onSession, titleOf, kindOf, nameOf, activeWorkspace, learnName, noteConversation,
         refreshConversations } from "../lib/session.js";
import { onUnread, unreadOf, lastMessageOf } from "../lib/unread.js";
import { inChosenWorkspace } from "../lib/workspaces.js";
import { onUserSettings, isMuted } from "../lib/user_settings.js";
import { onArchive, isArchived } from "../lib/archive.js";
import { isTime, shortTime } from "../lib/time.js";
import { userSearch } from "../lib/user_search.js";
import { messageSearch } from "./search.js";
import { showBookmarks } from "./bookmarks.js";
import { carriedWords } from "../lib/carried.js";
import { newOpenChannel } from "./open_channel/create.js";
import { menuButton } from "../lib/menu.js";
import { avatar } from "../lib/avatar.js";
import { iconButton } from "../lib/icons.js";

// What each kind of conversation is called in the list, by its id's prefix.
const kKindLabels = { dm: "Direct message", gdm: "Group", ch: "Channel", open: "Open channel", udm: "Unsecured DM",
                      me: "Notes to self" };
const kindLabel = (conv) => kKindLabels[conv.split(":")[0]] || "";

/// The words a conversation's last message is shown by in the list: outside a direct conversation, who
/// wrote it first ("carol: Glad to be here", "You: …").
function preview(conv, message) {
  if (!message) return "";
  const text = carriedWords(message) || (message.attachment ? "Attachment" : (message.body || "").split("\n")[0].slice(0, 80));
  // An action reads as it is shown: "alice waves".
  if (message.isAction && !message.attachment) return `${nameOf(message.senderUser)} ${text}`;
  if (["dm", "udm", "me"].includes(kindOf(conv))) return text;
  return `${message.senderUser === session.selfUser ? "You" : nameOf(message.senderUser)}: ${text}`;
}

/// The avatar an entry of the list begins with: the other person's in a direct conversation (one's own in
/// one's notes), the first other member's in a group, a channel's sign for a channel.
function listAvatar(conv) {
  const kind = kindOf(conv);
  if (kind === "ch" || kind === "open") return el("span", { class: "avatar avatar-channel", text: "#", attrs: { "aria-hidden": "true" } });
  const members = (session.metas.get(conv) || {}).memberUsers || [];
  const other = members.find((u) => u !== session.selfUser) || (kind === "me" ? session.selfUser : null);
  return other ? avatar(other, nameOf(other)) : el("span", { class: "avatar avatar-8", text: "?", attrs: { "aria-hidden": "true" } });
}

/// Words for whoever listens, not shown.
const spoken = (text) => el("span", { class: "sr-only", text });

/// The list; `onOpen(convId)` opens a conversation, `selected()` names the one on screen.
export function conversationList({ onOpen, selected }) {
  const errors = errorRegion();
  const list = el("ul", { class: "conversations", attrs: { role: "list", "aria-label": "Conversations" } });
  const mutedList = el("ul", { class: "conversations", attrs: { role: "list", "aria-label": "Muted conversations" } });
  const muted = el("details", { class: "apart", hidden: true }, el("summary", { text: "Muted" }), mutedList);
  const archivedList = el("ul", { class: "conversations", attrs: { role: "list", "aria-label": "Archived conversations" } });
  const archived = el("details", { class: "apart", hidden: true }, el("summary", { text: "Archived" }), archivedList);

  // An entry is named by its visible text, with the words a listener needs between its parts: "<title>,
  // N unread, <kind>, <time>, <last message>".
  function entry(conv) {
    const unread = unreadOf(conv);
    const title = titleOf(conv);
    const message = lastMessageOf(conv);
    const last = preview(conv, message);
    const current = selected() === conv;
    return el("li", {},
              el("button", { type: "button", class: current ? "conversation current" : "conversation",
                             attrs: { "aria-current": current ? "true" : null, "data-conversation": conv },
                             on: { click: () => onOpen(conv) } },
                 listAvatar(conv),
                 el("span", { class: "title", text: title }),
                 unread ? el("span", { class: "badge" }, spoken(", "), String(unread), spoken(" unread")) : null,
                 el("span", { class: "kind" }, spoken(", "), kindLabel(conv)),
                 message && isTime(message.sentAt) ? el("span", { class: "when" }, spoken(", "), shortTime(message.sentAt)) : null,
                 last ? el("span", { class: "last" }, spoken(", "), last) : null));
  }

  // The newest message first; conversations with none keep their stored order, after those that have one.
  function sorted(ids) {
    const at = (id) => {
      const m = lastMessageOf(id);
      return m && isTime(m.sentAt) ? m.sentAt : -Infinity;
    };
    return ids.map((id, i) => [id, i]).sort((a, b) => at(b[0]) - at(a[0]) || a[1] - b[1]).map(([id]) => id);
  }

  function render() {
    search.update();
    const focused = document.activeElement && document.activeElement.dataset
      ? document.activeElement.dataset.conversation : undefined;
    const ids = sorted(session.order.filter((id) => !id.startsWith("self:") && inChosenWorkspace(id)));
    const old = ids.filter(isArchived);
    const quiet = ids.filter((id) => !isArchived(id) && isMuted(id));
    replace(list, ...ids.filter((id) => !isArchived(id) && !isMuted(id)).map(entry));
    muted.hidden = quiet.length === 0;
    replace(mutedList, ...quiet.map(entry));
    archived.hidden = old.length === 0;
    replace(archivedList, ...old.map(entry));
    if (!ids.length) list.append(el("li", { class: "empty", text: "No conversations yet." }));
    if (focused) {
      const again = view.querySelector(`[data-conversation="${CSS.escape(focused)}"]`);
      if (again) again.focus();
    }
  }

  const lists = el("div", { class: "lists" }, list, muted, archived);
  const search = messageSearch({ selected, onOpen, onActive: (active) => { lists.hidden = active; } });
  const view = el("section", { class: "sidebar", attrs: { role: "region", "aria-label": "Conversation list" } },
                  search.node,
                  // The ways to start a conversation behind one "New…"; the bookmarks and the open channels
                  // to browse beside it, where the list begins.
                  el("div", { class: "sidebar-actions" },
                     menuButton(() => [
                       ["New direct message", () => newDirectMessage(onOpen)],
                       ["New group message", () => newGroupMessage(onOpen)],
                       ["New channel", () => newChannel(onOpen)],
                       ["New open channel", () => newOpenChannel(onOpen)],
                     ], { label: "New…", cls: "new-conversation" }).node,
                     iconButton("browse", "Browse open channels", () => browseOpenChannels(onOpen)),
                     iconButton("bookmark", "Bookmarks", () => showBookmarks(onOpen))),
                  errors.node, lists);
  onSession(render);
  onUnread(render);
  onUserSettings(render);
  onArchive(render);
  render();
  return {
    node: view,
    render,
    /// The message search above the list.
    search,
    /// The conversations the list shows, in its order (the muted, then the archived, after the others).
    order: () => [...lists.querySelectorAll("button[data-conversation]")].map((b) => b.dataset.conversation),
  };
}

function newDirectMessage(onOpen) {
  const errors = errorRegion();
  // An unsecured DM is the person's choice, in words: the server reads it.
  const unsecured = el("input", { type: "checkbox" });
  const dialog = openDialog("New direct message", userSearch(errors, async (user) => {
    const conv = await attempt(errors, async () => {
      learnName(user.userId, user.displayName);
      const workspaceId = await activeWorkspace();
      if (unsecured.checked) return call("open_unsecured_dm", { peer: user.userId, workspaceId }, "opening the conversation");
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
  }), el("label", { class: "field" }, unsecured, el("span", { text: "Without end-to-end encryption (the server can read it)" })),
  errors.node);
}

function newGroupMessage(onOpen) {
  const errors = errorRegion();
  const chosen = new Map();  // user id → name
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Chosen members" } });
  const showChosen = () => replace(list, ...[...chosen].map(([id, name]) => el("li", {}, el("span", { text: name }), " ",
    button("Remove", () => { chosen.delete(id); showChosen(); }, { name: `Remove ${name}` }))));
  const start = button("Start the group", async () => {
    if (chosen.size < 2) return errors.show("Choose at least two people.");
    const conv = await attempt(errors, async () =>
      call("open_group_dm", { peers: [...chosen.keys()], workspaceId: await activeWorkspace() }, "opening the group"));
    if (conv === undefined) return;
    dialog.close();
    noteConversation(conv);
    await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    onOpen(conv);
  });
  const dialog = openDialog("New group message", userSearch(errors, (user) => {
    learnName(user.userId, user.displayName);
    chosen.set(user.userId, user.displayName || user.userId);
    showChosen();
  }), list, start, errors.node);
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
