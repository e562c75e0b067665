// One conversation: its title, the timeline (conversation/timeline.js), what a person does in it
// (conversation/actions.js), the typing notices, and the composer.
import { el, counted } from "../lib/dom.js";
import { icon, iconButton } from "../lib/icons.js";
import { menuButton } from "../lib/menu.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { session, onSession, titleOf, kindOf, nameOf } from "../lib/session.js";
import { messageArticle, afterWords } from "./conversation/message.js";
import { timeline as makeTimeline } from "./conversation/timeline.js";
import { conversationActions } from "./conversation/actions.js";
import { conversationDetails } from "./conversation/details.js";
import { unsecuredBanner } from "./conversation/unsecured.js";
import { pinsOf } from "./conversation/pins.js";
import { scheduledDialog } from "./conversation/schedule.js";
import { conversationExtras } from "./conversation/extras.js";
import { onBookmarks, loadBookmarks, isBookmarked } from "../lib/bookmarks.js";
import { composer } from "./composer.js";
import { trustPanel } from "./trust.js";
import { loadCustomEmoji } from "../lib/emoji.js";
import { isNoWorkspace, workspaceOfConversation } from "../lib/workspaces.js";
import { rekeyLine } from "./rekey.js";
import { onTrust, distrustedUsers } from "../lib/trust_state.js";
import { presenceBadge, onlineLine } from "../lib/presence.js";
import { openChannelParts } from "./open_channel/channel.js";
import { focusSpot, focusAgain } from "../lib/focus_spot.js";
import { onOrgSwitches, readReceiptsShown, typingAllowed } from "../lib/org_switches.js";

/// How long a typing notice stays shown without a new one.
const kTypingShownMs = 6000;

/// The view of `conv`, opened at its newest messages, or in the place of the message `at`; with `focusAt`
/// (a spot of focus_spot.js that `lastFocus()` gave, the view being made anew) the focus goes back there.
export function conversationView(conv, { onGone, at, focusAt, poppedOut = false } = {}) {
  const errors = errorRegion();
  const unsubscribers = [];

  const heading = el("h2", { text: titleOf(conv), attrs: { id: "conversation-title" } });
  const typing = el("p", { class: "typing", attrs: { "aria-live": "polite" } });
  const kind = kindOf(conv);
  const canAdd = kind === "ch" || kind === "gdm";
  const trust = trustPanel(conv, errors, { refocus: () => compose.focus() });
  // A message's reactions may name the custom emoji of the conversation's workspace. Polls, notes, artifacts
  // and meetings are drawn in their messages; a change of one is drawn in what it changes.
  const draw = (record, state) => (extras.quiet(record)
    ? el("article", { hidden: true, attrs: { "data-message-id": record.id } })
    : messageArticle(record, { ...state, conv, workspaceId: workspaceOfConversation(conv) },
                     { ...handlers, content: (r) => extras.content(r, handlers.openUrl) }));
  const timeline = makeTimeline(conv, {
    errors,
    draw,
    flags: (record) => ({ pinned: pins.has(record.id), bookmarked: isBookmarked(conv, record.id) }),
    openReply: (rootId, id) => channel && channel.openReply(rootId, id),
    onTimer: (ms) => showTimer(ms),
  });
  // In an open channel, pinning is its moderators' (open_channel/roles.js).
  const pins = pinsOf(conv, () => timeline.render(true), { mayChange: () => !channel || channel.mayPin() });
  const actions = conversationActions(conv, { timeline, errors, trust, pins, compose: () => compose });
  const extras = conversationExtras(conv, { timeline, errors, trust });
  // An open channel's own parts: its controls, its threads, what a message offers by role (open_channel/).
  const channel = kind === "open" ? openChannelParts(conv, { errors, timeline, draw, onGone: () => onGone && onGone() }) : null;
  const handlers = channel ? channel.handlers(actions.onMessage) : actions.onMessage;
  const compose = composer(conv, {
    errors,
    send: async (body, replyTo, linkPreview) => (await extras.sendAction(body, replyTo)) ?? actions.send(body, replyTo, null, linkPreview),
    edit: (id, body) => actions.edit(id, body),
    attach: (file) => actions.sendFile(file),
    lastOwn: () => timeline.lastOwn(),
  });

  // The header is one line of the title and one of what matters: a DM's other member's presence, a
  // conversation of more members how many they are and who is online, the disappearing-message timer and
  // the topic. Its frequent actions are named icon buttons; the rest is in one menu.
  const direct = kind === "dm" || kind === "udm";
  const peerOf = () => (session.metas.get(conv)?.memberUsers || []).find((u) => u !== session.selfUser);
  let peer = direct ? peerOf() : null;
  const rekey = rekeyLine(conv);
  const members = el("span", { class: "members-count", hidden: true });
  const timer = el("span", { class: "timer-line", hidden: true }, icon("timer", "icon inline-icon"), el("span", {}));
  const topic = el("span", { class: "topic" });
  let who = peer ? presenceBadge(peer) : kind === "me" ? null : onlineLine(conv);
  const headerLine = el("div", { class: "header-line" }, who, members, timer, topic);
  const unsecured = kind === "udm" ? unsecuredBanner(conv, errors) : null;
  const more = menuButton(() => [
    ["Scheduled messages", () => scheduledDialog(conv)],
    ["Add a poll, a note, an artifact or a meeting", () => extras.open()],
    ...(channel ? channel.menuEntries() : []),
    poppedOut ? null : ["Pop out", () => attempt(errors, () => call("open_popout",
      { conv, title: titleOf(conv), thread: null, huddle: null, notes: null, note: null, artifact: null },
      "opening the conversation in a window of its own"))],
  ], { icon: "more", name: "Conversation actions", align: "end" });
  const view = el("section", { class: "conversation", attrs: { role: "region", "aria-labelledby": "conversation-title" } },
                  el("header", { class: "conversation-header" },
                     el("div", { class: "conversation-title" }, heading, headerLine),
                     el("div", { class: "header-actions" },
                        iconButton("pin", "Pinned messages", () => pins.show((id) => timeline.openAt(id))),
                        canAdd ? iconButton("addPerson", "Add member", () => actions.addMember()) : null,
                        iconButton("settings", "Conversation settings", () => conversationDetails(conv, {
                          onGone: () => onGone && onGone(), onTimer: (ms) => timeline.timerSet(ms) })),
                        more.node)),
                  unsecured && unsecured.node, channel ? [channel.stateLine, channel.refusal] : null,
                  rekey.node, trust.node, errors.node, channel ? channel.frame(timeline.node) : timeline.node, timeline.keysWords,
                  el("div", { class: "below-timeline" }, typing, timeline.jump),
                  compose.node);
  function retitle() {
    heading.textContent = titleOf(conv);
    compose.setPlaceholder(`Message ${titleOf(conv)}`);
    // A DM whose other member was not known yet when it opened (a new one) shows their presence once known.
    if (direct && !peer && peerOf()) {
      peer = peerOf();
      const badge = presenceBadge(peer);
      if (who) who.replaceWith(badge);
      else headerLine.prepend(badge);
      who = badge;
    }
    const meta = session.metas.get(conv);
    topic.textContent = meta && meta.topic ? meta.topic : "";
    topic.hidden = !topic.textContent;
    const count = meta && Array.isArray(meta.memberUsers) ? meta.memberUsers.length : 0;
    members.textContent = counted(count, "member");
    members.hidden = !canAdd || count < 2;
    if (unsecured) unsecured.refresh();
  }
  /// The conversation's disappearing-message timer, said in the header.
  function showTimer(ms) {
    timer.hidden = !(ms > 0);
    timer.lastChild.textContent = ms > 0 ? `Messages disappear ${afterWords(ms).toLowerCase()}` : "";
  }
  retitle();

  // ---- live
  unsubscribers.push(onSession(retitle));
  unsubscribers.push(onBookmarks(() => timeline.render(true)));
  loadBookmarks().catch((e) => console.error(`bookmarks: ${e}`));
  // Whom this device distrusts shows beside their names: the timeline draws again when that changes.
  let distrusted = new Set(distrustedUsers());
  unsubscribers.push(onTrust(() => {
    const now = new Set(distrustedUsers());
    const changed = new Set([...now, ...distrusted].filter((u) => now.has(u) !== distrusted.has(u)));
    distrusted = now;
    if (changed.size) timeline.redraw((record) => changed.has(record.senderUser));
  }));
  // Who is typing: user → the timer that ends their notice.
  const typers = new Map();
  unsubscribers.push(onUiEvent("message", (m) => {
    if (m.conversation !== conv) return;
    // What its writer was typing has come: their notice ends.
    if (typers.has(m.senderUser)) {
      clearTimeout(typers.get(m.senderUser));
      typers.delete(m.senderUser);
      showTyping();
    }
    if (!(channel && channel.arrived(m))) timeline.arrived(m);
  }));
  unsubscribers.push(onUiEvent("typing", (t) => {
    if (t.conversation !== conv || t.user === session.selfUser || !typingAllowed(conv)) return;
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
  // What the organisation and the person switched off is not shown: read marks, typing notices, previews.
  unsubscribers.push(onOrgSwitches(() => {
    if (!typingAllowed(conv)) {
      for (const t of typers.values()) clearTimeout(t);
      typers.clear();
      showTyping();
    }
    timeline.redraw();
  }));
  let receiptsShown = readReceiptsShown(conv);
  unsubscribers.push(onSession(() => {
    if (readReceiptsShown(conv) === receiptsShown) return;
    receiptsShown = !receiptsShown;
    timeline.redraw();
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

  // Where the focus was last in the view, for whoever makes it anew (back from another screen).
  let lastFocus = null;
  view.addEventListener("focusin", (e) => { lastFocus = focusSpot(e.target); });
  const loaded = at ? timeline.openAt(at) : timeline.loadNewest();
  if (focusAt) {
    loaded.then(async () => {
      // A message no longer among the newest is shown in its place.
      if (focusAt.messageId && !timeline.has(focusAt.messageId)) await timeline.openAt(focusAt.messageId, { quiet: true, mark: false });
      if (!view.isConnected || view.contains(document.activeElement)) return;
      if (focusAgain(focusAt, view)) document.activeElement.scrollIntoView({ block: "nearest" });
      else compose.focus();
    });
  }
  const workspaceId = workspaceOfConversation(conv);
  if (!isNoWorkspace(workspaceId)) {
    // The articles whose reactions name the workspace's emoji are drawn anew once the emoji came: an
    // article is otherwise kept while its record and state stay the same, and the emoji are neither.
    loadCustomEmoji(workspaceId).then((list) => {
      if (list.length) timeline.redraw((record, state) => (state.reactions || []).some((r) => /^:[^:]+:$/.test(r.emoji)));
    }).catch((error) => console.error(`custom emoji: ${error}`));
  }
  return {
    node: view,
    /// Shows the message `id` in its place.
    openAt: (id) => timeline.openAt(id),
    focus: () => compose.focus(),
    /// Focuses the timeline's current message.
    focusMessages: () => timeline.focus(),
    /// Where the focus was last in the view (a spot of focus_spot.js), or null.
    lastFocus: () => lastFocus,
    /// Leaves what the view shows beside its timeline (an open channel's thread): answers whether it did.
    leave: () => !!channel && channel.closeThread(),
    close() {
      for (const u of unsubscribers) u();
      compose.close();
      trust.close();
      rekey.close();
      timeline.close();
      pins.close();
      extras.close();
      if (channel) channel.close();
    },
    retitle,
  };
}
