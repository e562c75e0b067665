// The timeline of one conversation: the core's records as they come, the newest page first, older pages as
// the person scrolls up (the view anchored on the message that was on screen), live messages as they
// arrive. An edit, a deletion or a reaction makes it read the core's page again, so the core's fold is the
// one shown. What the page knows beside a record (pending, failed, deleted, its marks) is its state.
import { el, button, replace } from "../../lib/dom.js";
import { call, attempt } from "../../lib/calls.js";
import { session } from "../../lib/session.js";
import { markRead, noteLast } from "../../lib/unread.js";
import { attachmentOf } from "./message.js";

/// The messages one page of the timeline asks for.
export const kPageSize = 50;
/// The most messages the timeline keeps in the page; older ones scrolled past are dropped from the top,
/// newer ones from the bottom (and read again when the person scrolls back).
export const kMaxShownMessages = 150;
/// How near the top (in pixels) the scroll must come for the next older page to be asked for.
const kLoadOlderMargin = 200;
/// How near the bottom (in pixels) counts as at the bottom.
const kAtBottomMargin = 40;

/// The timeline of `conv`. `errors` shows a page that could not be read; `draw(record, state)` makes a
/// message's article (state: {pending, failed, deleted, edited, reactions, notDelivered, replyQuote}).
export function timeline(conv, { errors, draw }) {
  const records = new Map();      // id → record, as the core gave it
  const states = new Map();       // id → what the page knows beside the record (pending, failed, deleted...)
  let order = [];                 // ids shown, oldest first
  let older = { hasMore: false, position: 0 };
  let newestDropped = false;
  let loadingOlder = false;
  const isOpen = conv.startsWith("open:");

  const node = el("div", { class: "timeline", tabIndex: 0,
                           attrs: { role: "log", "aria-label": "Messages", "aria-live": "polite" } });
  const jump = button("Jump to latest", () => loadNewest(), { cls: "jump" });
  jump.hidden = true;

  // ---- rendering
  function stateOf(id) {
    if (!states.has(id)) states.set(id, {});
    return states.get(id);
  }
  function articleOf(id) {
    const record = records.get(id);
    const state = { ...stateOf(id) };
    if (record.replyTo) {
      const quoted = records.get(record.replyTo);
      state.replyQuote = quoted && stateOf(quoted.id).deleted ? { ...quoted, body: "This message was deleted" } : quoted || null;
    }
    return draw(record, state);
  }
  const articleNode = (id) => node.querySelector(`[data-message-id="${CSS.escape(id)}"]`);
  function render(keepAnchor) {
    const anchor = keepAnchor ? firstVisible() : null;
    const atBottom = isAtBottom();
    // Focus stays on the same control of the same message, for whoever works by keyboard.
    const active = document.activeElement;
    const focusedArticle = active && node.contains(active) ? active.closest("[data-message-id]") : null;
    const focusedId = focusedArticle ? focusedArticle.dataset.messageId : null;
    const focusedLabel = focusedArticle && active !== focusedArticle ? active.textContent : null;
    node.setAttribute("aria-busy", "true");
    replace(node, ...order.map(articleOf));
    node.removeAttribute("aria-busy");
    if (focusedId) {
      const again = articleNode(focusedId);
      // A control the message no longer has (Delete, once it is deleted) leaves the focus on the message.
      const control = again && focusedLabel !== null
        ? [...again.querySelectorAll("button")].find((b) => b.textContent === focusedLabel) : null;
      if (control || again) (control || again).focus({ preventScroll: true });
    }
    if (anchor) {
      const again = articleNode(anchor.id);
      if (again) node.scrollTop += again.offsetTop - anchor.top;
    } else if (atBottom || !keepAnchor) {
      node.scrollTop = node.scrollHeight;
    }
    jump.hidden = !newestDropped && isAtBottom();
  }
  function rerender(id) {
    const old = articleNode(id);
    if (!old || !records.has(id)) return render(true);
    const focused = old.contains(document.activeElement) ? document.activeElement.textContent : null;
    const fresh = articleOf(id);
    old.replaceWith(fresh);
    if (focused) [...fresh.querySelectorAll("button")].find((b) => b.textContent === focused)?.focus();
  }
  function firstVisible() {
    for (const child of node.children) {
      if (child.offsetTop + child.offsetHeight > node.scrollTop) return { id: child.dataset.messageId, top: child.offsetTop };
    }
    return null;
  }
  const isAtBottom = () => node.scrollHeight - node.scrollTop - node.clientHeight < kAtBottomMargin;

  // ---- reading the core's pages
  // One page before a position: the store's for a conversation of this device, the server's for an open
  // channel (which the server keeps; its pages carry no marks, and its reaction, edit and deletion records
  // are not shown as messages).
  async function readPage(before, limit, label) {
    if (!isOpen) return call("message_page", { conv, before, limit }, label);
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
  const unsent = (id) => stateOf(id).pending || stateOf(id).failed;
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
    const shown = order.filter((id) => !unsent(id)).length;
    const page = await attempt(errors, () => readPage(0, Math.max(shown, 1), "updating messages"));
    if (page === undefined) return;
    const fresh = new Set(page.messages.map((m) => m.id));
    take({ messages: page.messages.filter((m) => records.has(m.id)),
           marks: (page.marks || []).filter((_, i) => records.has(page.messages[i].id)) });
    for (const id of order) {
      if (fresh.has(id)) continue;
      else if (records.has(id) && !unsent(id)) stateOf(id).deleted = true;
    }
    render(true);
    const newest = page.messages[page.messages.length - 1];
    if (newest) noteLast(conv, newest);
  }
  // The keyboard moves between messages: Up and Down (from the timeline itself, to the newest), Home and
  // End; Tab then goes into the focused message's actions, which are drawn while the focus is in it.
  node.addEventListener("keydown", (e) => {
    if (!["ArrowUp", "ArrowDown", "Home", "End"].includes(e.key) || e.altKey || e.ctrlKey || e.metaKey) return;
    const articles = [...node.querySelectorAll(":scope > [data-message-id]")];
    if (!articles.length) return;
    const at = articles.indexOf(e.target);
    if (at < 0 && e.target !== node) return;
    let next;
    if (e.key === "Home") next = articles[0];
    else if (e.key === "End" || at < 0) next = articles[articles.length - 1];
    else next = articles[Math.min(Math.max(at + (e.key === "ArrowUp" ? -1 : 1), 0), articles.length - 1)];
    e.preventDefault();
    next.focus();
  });
  node.addEventListener("scroll", () => {
    if (node.scrollTop < kLoadOlderMargin) loadOlder();
    jump.hidden = !newestDropped && isAtBottom();
    if (isAtBottom()) read();
  });

  /// Moves the read cursor to the newest message shown.
  function read() {
    const newest = [...order].reverse().map((id) => records.get(id)).find((r) => r && r.sentAt);
    if (newest) {
      markRead(conv, newest.sentAt);
      noteLast(conv, newest);
    }
  }

  // ---- live
  /// A "message" UiEvent of this conversation.
  function arrived(m) {
    if (m.reactTarget || m.editTarget || m.deleteTarget) {
      refold();
      return;
    }
    if (m.systemAction) {
      node.append(el("p", { class: "system", text: m.body || m.systemAction }));
      return;
    }
    if (records.has(m.id) || newestDropped) return;
    const atBottom = isAtBottom();
    records.set(m.id, m);
    order.push(m.id);
    node.append(articleOf(m.id));
    if (atBottom) node.scrollTop = node.scrollHeight;
    if (document.hasFocus() && atBottom) read();
    else jump.hidden = false;
  }

  // ---- one's own messages on their way
  /// Shows `record` (under a local id) as being sent, at the bottom.
  function showPending(record) {
    records.set(record.id, record);
    stateOf(record.id).pending = true;
    order.push(record.id);
    node.append(articleOf(record.id));
    node.scrollTop = node.scrollHeight;
  }
  /// The message shown under `localId` was sent as `record` (its id the core's): it takes its place.
  function settle(localId, record) {
    const at = order.indexOf(localId);
    forget(localId);
    if (!records.has(record.id)) {
      records.set(record.id, record);
      order.splice(at < 0 ? order.length : at, 0, record.id);
    }
    render(true);
    read();
  }
  /// The message shown under `localId` was not sent: it stays with `error` and a way to send it again.
  function fail(localId, error) {
    stateOf(localId).pending = false;
    stateOf(localId).failed = error;
    rerender(localId);
  }
  function forget(id) {
    order = order.filter((x) => x !== id);
    records.delete(id);
    states.delete(id);
  }
  const newestWhere = (test) => [...order].reverse().map((id) => records.get(id)).find((r) => r && test(r));

  return {
    node,
    jump,
    isAtBottom,
    loadNewest,
    refold,
    render,
    rerender,
    read,
    arrived,
    showPending,
    settle,
    fail,
    forget,
    stateOf,
    has: (id) => records.has(id),
    /// One's newest message that can be edited (sent, with no file).
    lastOwn: () => newestWhere((r) => r.senderUser === session.selfUser && !stateOf(r.id).pending && !attachmentOf(r)),
    /// One's newest message shown.
    newestOwn: () => newestWhere((r) => r.senderUser === session.selfUser),
  };
}
