// One conversation: its title, the timeline (conversation/timeline.js), what a person does in it
// (conversation/actions.js), the typing notices, and the composer.
import { el, button } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { session, onSession, titleOf, kindOf, nameOf } from "../lib/session.js";
import { messageArticle } from "./conversation/message.js";
import { timeline as makeTimeline } from "./conversation/timeline.js";
import { conversationActions } from "./conversation/actions.js";
import { composer } from "./composer.js";
import { trustPanel } from "./trust.js";
import { loadCustomEmoji } from "../lib/emoji.js";
import { isNoWorkspace, workspaceOfConversation } from "../lib/workspaces.js";
import { rekeyLine } from "./rekey.js";
import { onTrust, distrustedUsers } from "../lib/trust_state.js";
import { presenceBadge, onlineLine } from "../lib/presence.js";

/// How long a typing notice stays shown without a new one.
const kTypingShownMs = 6000;

export function conversationView(conv, { onGone, poppedOut = false } = {}) {
  const errors = errorRegion();
  const unsubscribers = [];

  const heading = el("h2", { text: titleOf(conv), attrs: { id: "conversation-title" } });
  const typing = el("p", { class: "typing", attrs: { "aria-live": "polite" } });
  const kind = kindOf(conv);
  const canAdd = kind === "ch" || kind === "gdm";
  const trust = trustPanel(conv, errors, { refocus: () => compose.focus() });
  // A message's reactions may name the custom emoji of the conversation's workspace.
  const draw = (record, state) => messageArticle(record, { ...state, conv, workspaceId: workspaceOfConversation(conv) }, actions.onMessage);
  const timeline = makeTimeline(conv, { errors, draw });
  const actions = conversationActions(conv, { timeline, errors, trust, compose: () => compose });
  const compose = composer(conv, {
    errors,
    send: (body, replyTo) => actions.send(body, replyTo),
    edit: (id, body) => actions.edit(id, body),
    attach: (file) => actions.sendFile(file),
    lastOwn: () => timeline.lastOwn(),
  });

  // A DM shows its other member's presence beside the title, a conversation of more members who is online.
  const peer = kind === "dm" || kind === "udm" ? (session.metas.get(conv)?.memberUsers || []).find((u) => u !== session.selfUser) : null;
  const rekey = rekeyLine(conv);
  const view = el("section", { class: "conversation", attrs: { role: "region", "aria-labelledby": "conversation-title" } },
                  el("header", { class: "conversation-header" }, heading, peer ? presenceBadge(peer) : kind === "me" ? null : onlineLine(conv),
                     canAdd ? button("Add member", () => actions.addMember()) : null,
                     poppedOut ? null : button("Pop out", () => attempt(errors, () => call("open_popout",
                       { conv, title: titleOf(conv), thread: null, huddle: null, notes: null, note: null, artifact: null },
                       "opening the conversation in a window of its own")))),
                  rekey.node, trust.node, errors.node, timeline.node, timeline.jump, typing, compose.node);

  // ---- live
  unsubscribers.push(onSession(() => { heading.textContent = titleOf(conv); }));
  // Whom this device distrusts shows beside their names: the timeline draws again when that changes.
  let distrusted = new Set(distrustedUsers());
  unsubscribers.push(onTrust(() => {
    const now = new Set(distrustedUsers());
    const changed = [...now, ...distrusted].some((u) => now.has(u) !== distrusted.has(u));
    distrusted = now;
    if (changed) timeline.redraw();
  }));
  unsubscribers.push(onUiEvent("message", (m) => { if (m.conversation === conv) timeline.arrived(m); }));
  const typers = new Map();
  unsubscribers.push(onUiEvent("typing", (t) => {
    if (t.conversation !== conv || t.user === session.selfUser) return;
    clearTimeout(typers.get(t.user));
    typers.set(t.user, setTimeout(() => { typers.delete(t.user); showTyping(); }, kTypingShownMs));
    showTyping();
  }));
  function showTyping() {
    const names = [...typers.keys()].map(nameOf);
    typing.textContent = names.length ? `${names.join(", ")} ${names.length > 1 ? "are" : "is"} typing…` : "";
  }
  // One's own messages on their way: confirmed by the server, had by another member's device, read.
  unsubscribers.push(onUiEvent("sent", (e) => { if (e.conversation === conv) timeline.sent(e.messageId); }));
  unsubscribers.push(onUiEvent("delivered", (e) => { if (e.conversation === conv) timeline.delivered(e.messageId, e.user); }));
  unsubscribers.push(onUiEvent("read_receipt", (r) => {
    if (r.conversation === conv && r.user !== session.selfUser) timeline.readUpTo(r.user, r.lastReadMs);
  }));
  unsubscribers.push(onUiEvent("notDelivered", (n) => {
    if (n.conversation !== conv || !timeline.has(n.messageId)) return;
    timeline.stateOf(n.messageId).notDelivered = n.reason || "not delivered";
    timeline.rerender(n.messageId);
  }));
  unsubscribers.push(onUiEvent("deleted", (d) => {
    if (d.conversation === conv && onGone) onGone();
  }));

  // Files dropped on the conversation are sent as they are.
  view.addEventListener("dragover", (e) => { if (e.dataTransfer.types.includes("Files")) e.preventDefault(); });
  view.addEventListener("drop", (e) => {
    if (!e.dataTransfer.files.length) return;
    e.preventDefault();
    for (const file of e.dataTransfer.files) actions.sendFile(file);
  });

  // The window coming back to the front reads what arrived while it was behind.
  const onFocus = () => { if (timeline.isAtBottom()) timeline.read(); };
  window.addEventListener("focus", onFocus);
  unsubscribers.push(() => window.removeEventListener("focus", onFocus));

  timeline.loadNewest();
  const workspaceId = workspaceOfConversation(conv);
  if (!isNoWorkspace(workspaceId)) {
    // The articles drawn before the workspace's emoji came are drawn anew: an article is otherwise kept
    // while its record and state stay the same, and the emoji are neither.
    loadCustomEmoji(workspaceId).then((list) => { if (list.length) timeline.redraw(); })
      .catch((error) => console.error(`custom emoji: ${error}`));
  }
  return {
    node: view,
    focus: () => compose.focus(),
    close() {
      for (const u of unsubscribers) u();
      compose.close();
      trust.close();
      rekey.close();
    },
    retitle: () => { heading.textContent = titleOf(conv); },
  };
}
