// One conversation: its title, the timeline (the newest page first, older pages as the person scrolls up,
// live messages as they arrive) and the composer. The timeline holds the core's records as they come; an
// edit, a deletion or a reaction makes it read the core's page again, so the core's fold is the one shown.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { openDialog } from "../lib/dialog.js";
import { onUiEvent } from "../lib/events.js";
import { session, onSession, titleOf, kindOf, nameOf, learnName, refreshConversations } from "../lib/session.js";
import { markRead, noteLast, arrived } from "../lib/unread.js";
import { messageArticle, kQuickReactions, attachmentOf } from "./message.js";
import { composer } from "./composer.js";
import { userSearch } from "./user_search.js";
import { trustPanel } from "./trust.js";

/// The messages one page of the timeline asks for.
export const kPageSize = 50;
/// The most messages the timeline keeps in the page; older ones scrolled past are dropped from the top,
/// newer ones from the bottom (and read again when the person scrolls back).
export const kMaxShownMessages = 150;
/// How near the top (in pixels) the scroll must come for the next older page to be asked for.
const kLoadOlderMargin = 200;
/// How long a typing notice stays shown without a new one.
const kTypingShownMs = 6000;

export function conversationView(conv, { onGone } = {}) {
  const errors = errorRegion();
  const records = new Map();      // id → record, as the core gave it
  const states = new Map();       // id → what the page knows beside the record (pending, failed, deleted...)
  let order = [];                 // ids shown, oldest first
  let older = { hasMore: false, position: 0 };
  let newestDropped = false;
  let loadingOlder = false;
  const unsubscribers = [];

  const heading = el("h2", { text: titleOf(conv), attrs: { id: "conversation-title" } });
  const typing = el("p", { class: "typing", attrs: { "aria-live": "polite" } });
  const receipts = el("p", { class: "receipts" });
  const timeline = el("div", { class: "timeline", tabIndex: 0,
                               attrs: { role: "log", "aria-label": "Messages", "aria-live": "polite" } });
  const jump = button("Jump to latest", () => loadNewest(), { cls: "jump" });
  jump.hidden = true;
  const kind = kindOf(conv);
  const canAdd = kind === "ch" || kind === "gdm";
  const trust = trustPanel(conv, errors);
  const compose = composer(conv, {
    errors,
    send: (body, replyTo) => send(body, replyTo),
    edit: (id, body) => edit(id, body),
    attach: (file) => sendFile(file),
    lastOwn: () => [...order].reverse().map((id) => records.get(id))
      .find((r) => r && r.senderUser === session.selfUser && !states.get(r.id)?.pending && !attachmentOf(r)),
  });

  const view = el("section", { class: "conversation", attrs: { role: "region", "aria-labelledby": "conversation-title" } },
                  el("header", { class: "conversation-header" }, heading,
                     canAdd ? button("Add member", () => addMember()) : null),
                  trust.node, errors.node, timeline, jump, typing, receipts, compose.node);

  // ---- rendering
  function stateOf(id) {
    if (!states.has(id)) states.set(id, {});
    return states.get(id);
  }
  const actions = {
    reply: (record) => compose.replyTo(record),
    react: (record, article) => pickReaction(record, article),
    edit: (record) => compose.editMessage(record),
    remove: (record) => confirmDelete(record),
    toggleReaction: (record, r) => react(record, r.emoji, !!r.mine),
    open: (record, attachment) => openAttachment(attachment),
    save: (record, attachment) => saveAttachment(attachment),
    retry: (record) => {
      // A failed send is sent again in its place; a message given up stays, and a new one is sent.
      if (stateOf(record.id).failed) forget(record.id);
      send(record.body, record.replyTo, record.attachment);
    },
    openUrl: (url) => attempt(errors, () => call("open_url", { url }, "opening the link")),
  };
  function articleOf(id) {
    const record = records.get(id);
    const state = { ...stateOf(id) };
    if (record.replyTo) {
      const quoted = records.get(record.replyTo);
      state.replyQuote = quoted && stateOf(quoted.id).deleted ? { ...quoted, body: "This message was deleted" } : quoted || null;
    }
    return messageArticle(record, state, actions);
  }
  function render(keepAnchor) {
    const anchor = keepAnchor ? firstVisible() : null;
    const atBottom = isAtBottom();
    // Focus stays on the same control of the same message, for whoever works by keyboard.
    const active = document.activeElement;
    const focusedArticle = active && timeline.contains(active) ? active.closest("[data-message-id]") : null;
    const focusedId = focusedArticle ? focusedArticle.dataset.messageId : null;
    const focusedLabel = focusedArticle && active !== focusedArticle ? active.textContent : null;
    timeline.setAttribute("aria-busy", "true");
    replace(timeline, ...order.map(articleOf));
    timeline.removeAttribute("aria-busy");
    if (focusedId) {
      const again = timeline.querySelector(`[data-message-id="${CSS.escape(focusedId)}"]`);
      const control = again && focusedLabel !== null
        ? [...again.querySelectorAll("button")].find((b) => b.textContent === focusedLabel) : again;
      if (control) control.focus({ preventScroll: true });
    }
    if (anchor) {
      const again = timeline.querySelector(`[data-message-id="${CSS.escape(anchor.id)}"]`);
      if (again) timeline.scrollTop += again.offsetTop - anchor.top;
    } else if (atBottom || !keepAnchor) {
      timeline.scrollTop = timeline.scrollHeight;
    }
    jump.hidden = !newestDropped && isAtBottom();
  }
  function rerender(id) {
    const old = timeline.querySelector(`[data-message-id="${CSS.escape(id)}"]`);
    if (!old || !records.has(id)) return render(true);
    const focused = old.contains(document.activeElement) ? document.activeElement.textContent : null;
    const fresh = articleOf(id);
    old.replaceWith(fresh);
    if (focused) [...fresh.querySelectorAll("button")].find((b) => b.textContent === focused)?.focus();
  }
  function firstVisible() {
    for (const node of timeline.children) {
      if (node.offsetTop + node.offsetHeight > timeline.scrollTop) return { id: node.dataset.messageId, top: node.offsetTop };
    }
    return null;
  }
  const isAtBottom = () => timeline.scrollHeight - timeline.scrollTop - timeline.clientHeight < 40;

  // ---- reading the core's pages
  // One page before a position: the store's for a conversation of this device, the server's for an open
  // channel (which the server keeps; its pages carry no marks, and its reaction, edit and deletion records
  // are not shown as messages).
  async function readPage(before, limit, label) {
    if (kind !== "open") return call("message_page", { conv, before, limit }, label);
    const page = await call("open_history", { conv, beforeSeq: before, limit }, label);
    const shown = page.messages.filter((m) => !m.reactTarget && !m.editTarget && !m.deleteTarget);
    return { messages: shown, marks: [], hasMore: page.hasMore, oldestPosition: page.hasMore ? page.oldestSeq : 0 };
  }
  // A page's records with their marks (edited, reactions), as the core's fold gives them.
  function take(page) {
    page.messages.forEach((m, i) => {
      records.set(m.id, m);
      const marks = (page.marks || [])[i] || {};
      const state = stateOf(m.id);
      state.edited = !!marks.edited;
      state.reactions = marks.reactions || [];
    });
  }
  async function loadNewest() {
    const page = await attempt(errors, () => readPage(0, kPageSize, "loading messages"));
    if (page === undefined) return;
    records.clear();
    for (const [id, s] of states) if (!s.pending && !s.failed) states.delete(id);
    take(page);
    order = page.messages.map((m) => m.id);
    for (const [id, s] of states) if (s.pending || s.failed) order.push(id);
    older = { hasMore: page.hasMore, position: page.oldestPosition };
    newestDropped = false;
    render(false);
    read();
  }
  async function loadOlder() {
    if (loadingOlder || !older.hasMore) return;
    loadingOlder = true;
    const page = await attempt(errors, () => readPage(older.position, kPageSize, "loading older messages"));
    loadingOlder = false;
    if (page === undefined) return;
    take(page);
    order = [...page.messages.map((m) => m.id).filter((id) => !order.includes(id)), ...order];
    older = { hasMore: page.hasMore, position: page.oldestPosition };
    if (order.length > kMaxShownMessages) {
      for (const id of order.splice(kMaxShownMessages)) {
        records.delete(id);
        states.delete(id);
      }
      newestDropped = true;
    }
    render(true);
  }
  // The core's fold of what is shown, read again after an edit, deletion or reaction.
  async function refold() {
    if (newestDropped) return;
    const shown = order.filter((id) => !stateOf(id).pending && !stateOf(id).failed).length;
    const page = await attempt(errors, () => readPage(0, Math.max(shown, 1), "updating messages"));
    if (page === undefined) return;
    const fresh = new Set(page.messages.map((m) => m.id));
    take({ messages: page.messages.filter((m) => records.has(m.id)),
           marks: (page.marks || []).filter((_, i) => records.has(page.messages[i].id)) });
    for (const id of order) {
      if (fresh.has(id)) continue;
      else if (records.has(id) && !stateOf(id).pending && !stateOf(id).failed) stateOf(id).deleted = true;
    }
    render(true);
    const newest = page.messages[page.messages.length - 1];
    if (newest) noteLast(conv, newest);
  }
  timeline.addEventListener("scroll", () => {
    if (timeline.scrollTop < kLoadOlderMargin) loadOlder();
    jump.hidden = !newestDropped && isAtBottom();
    if (isAtBottom()) read();
  });

  function read() {
    const newest = [...order].reverse().map((id) => records.get(id)).find((r) => r && r.sentAt);
    if (newest) {
      markRead(conv, newest.sentAt);
      noteLast(conv, newest);
    }
  }

  // ---- live
  unsubscribers.push(onSession(() => { heading.textContent = titleOf(conv); }));
  unsubscribers.push(onUiEvent("message", (m) => {
    if (m.conversation !== conv) return;
    if (m.reactTarget || m.editTarget || m.deleteTarget) {
      refold();
      return;
    }
    if (m.systemAction) {
      timeline.append(el("p", { class: "system", text: m.body || m.systemAction }));
      return;
    }
    if (records.has(m.id) || newestDropped) return;
    const atBottom = isAtBottom();
    records.set(m.id, m);
    order.push(m.id);
    timeline.append(articleOf(m.id));
    if (atBottom) timeline.scrollTop = timeline.scrollHeight;
    if (document.hasFocus() && atBottom) read();
    else jump.hidden = false;
  }));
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
  const readers = new Map();
  unsubscribers.push(onUiEvent("read_receipt", (r) => {
    if (r.conversation !== conv || r.user === session.selfUser) return;
    readers.set(r.user, r.lastReadMs);
    const newestOwn = [...order].reverse().map((id) => records.get(id)).find((x) => x && x.senderUser === session.selfUser);
    const seen = newestOwn ? [...readers].filter(([, at]) => at >= newestOwn.sentAt).map(([u]) => nameOf(u)) : [];
    receipts.textContent = seen.length ? `Seen by ${seen.join(", ")}` : "";
  }));
  unsubscribers.push(onUiEvent("notDelivered", (n) => {
    if (n.conversation !== conv || !records.has(n.messageId)) return;
    stateOf(n.messageId).notDelivered = n.reason || "not delivered";
    rerender(n.messageId);
  }));
  unsubscribers.push(onUiEvent("deleted", (d) => {
    if (d.conversation === conv && onGone) onGone();
  }));

  // ---- acting
  let pendingCount = 0;
  function forget(id) {
    order = order.filter((x) => x !== id);
    records.delete(id);
    states.delete(id);
  }
  async function send(body, replyTo, attachmentJson) {
    const localId = `pending:${++pendingCount}`;
    const record = { id: localId, sender: session.deviceId, senderUser: session.selfUser, body, replyTo: replyTo || null,
                     attachment: attachmentJson || null, sentAt: Date.now(), unverified: false };
    records.set(localId, record);
    stateOf(localId).pending = true;
    order.push(localId);
    timeline.append(articleOf(localId));
    timeline.scrollTop = timeline.scrollHeight;
    try {
      let id;
      if (attachmentJson) id = await call("send_attachment", { conv, body, attachmentJson, replyTo: replyTo || null }, "sending the file");
      else if (replyTo) id = await call("send_reply", { conv, body, replyTo }, "sending");
      else id = await call("send_message", { conv, body }, "sending");
      const sent = { ...record, id, sentAt: Date.now() };
      const at = order.indexOf(localId);
      forget(localId);
      if (!records.has(id)) {
        records.set(id, sent);
        order.splice(at < 0 ? order.length : at, 0, id);
      }
      render(true);
      read();
      return true;
    } catch (error) {
      stateOf(localId).pending = false;
      stateOf(localId).failed = String(error);
      rerender(localId);
      if (String(error).startsWith("trust_gate:")) trust.gateClosed(String(error), () => {
        forget(localId);
        render(true);
        send(body, replyTo, attachmentJson);
      });
      return false;
    }
  }
  // A change the send gate holds back ("trust_gate:<users>") is offered again once the person lets it go.
  async function gated(work) {
    errors.clear();
    try {
      return await work();
    } catch (error) {
      const text = String(error);
      if (text.startsWith("trust_gate:")) trust.gateClosed(text, () => gated(work));
      else errors.show(text);
      return undefined;
    }
  }
  async function edit(id, body) {
    const done = await gated(async () => {
      await call("edit", { conv, target: id, newBody: body }, "editing");
      await refold();
      return true;
    });
    return done === true;
  }
  async function react(record, emoji, remove) {
    await gated(async () => {
      await call("react", { conv, target: record.id, emoji, remove }, "reacting");
      await refold();
    });
  }
  function pickReaction(record, article) {
    const dialog = openDialog("React", el("div", { class: "emoji-choices" },
      kQuickReactions.map((emoji) => button(emoji, () => { dialog.close(); react(record, emoji, false); },
                                            { name: `React with ${emoji}` }))));
  }
  function confirmDelete(record) {
    const dialog = openDialog("Delete message", el("p", { text: "Delete this message for everyone in the conversation?" }),
                              button("Delete for everyone", async () => {
                                dialog.close();
                                await gated(async () => {
                                  await call("delete_message", { conv, target: record.id }, "deleting");
                                  await refold();
                                });
                              }));
  }
  async function sendFile(file) {
    const inline = await attempt(errors, () => inlineAttachment(file));
    if (inline === undefined) return;
    await send("", null, JSON.stringify(inline));
  }
  async function saveAttachment(attachment) {
    const path = await attempt(errors, () => call("save_download", {
      name: String(attachment.name || "attachment"), mime: String(attachment.mime || "application/octet-stream"),
      dataB64: attachment.dataB64 }, "saving the file"));
    if (path !== undefined) compose.say(`Saved to ${path}`);
    return path;
  }
  async function openAttachment(attachment) {
    const path = await saveAttachment(attachment);
    if (path !== undefined) await attempt(errors, () => call("open_download", { path }, "opening the file"));
  }
  function addMember() {
    const dialogErrors = errorRegion();
    const dialog = openDialog("Add member", userSearch(dialogErrors, async (user) => {
      const done = await attempt(dialogErrors, () => call("add_to_channel", { conv, peer: user.userId }, "adding the member"));
      if (done === undefined) return;
      learnName(user.userId, user.displayName);
      dialog.close();
      compose.say(`${user.displayName || user.userId} was added.`);
      refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    }), dialogErrors.node);
  }

  // Files dropped on the conversation are sent as they are.
  view.addEventListener("dragover", (e) => { if (e.dataTransfer.types.includes("Files")) e.preventDefault(); });
  view.addEventListener("drop", (e) => {
    if (!e.dataTransfer.files.length) return;
    e.preventDefault();
    for (const file of e.dataTransfer.files) sendFile(file);
  });

  // The window coming back to the front reads what arrived while it was behind.
  const onFocus = () => { if (isAtBottom()) read(); };
  window.addEventListener("focus", onFocus);
  unsubscribers.push(() => window.removeEventListener("focus", onFocus));

  loadNewest();
  return {
    node: view,
    focus: () => compose.focus(),
    close() {
      for (const u of unsubscribers) u();
      compose.close();
      trust.close();
    },
    retitle: () => { heading.textContent = titleOf(conv); },
  };
}

/// The largest file sent inside its message (sealed with it by the group's encryption).
export const kInlineAttachmentLimit = 512 * 1024;

/// The attachment document of a file sent inline: {name, mime, size, dataB64}.
export async function inlineAttachment(file) {
  if (file.size > kInlineAttachmentLimit)
    throw `"${file.name}" is ${Math.ceil(file.size / 1024)} KiB; files up to ${kInlineAttachmentLimit / 1024} KiB can be sent`;
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { name: file.name, mime: file.type || "application/octet-stream", size: file.size, dataB64: btoa(binary) };
}
