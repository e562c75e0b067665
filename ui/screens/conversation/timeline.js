// The timeline of one conversation: the core's records as they come, the newest page first, older pages as
// the person scrolls up (the view anchored on the message that was on screen), live messages as they
// arrive, a day's heading before its first message. An edit, a deletion or a reaction makes it read the
// core's page again, so the core's fold is the one shown. What the page knows beside a record (pending,
// failed, deleted, its marks) is its state. A message's article is drawn again only when its record or its
// state changed: the others stay as they are (and a screen reader hears only what is new).
import { el, button } from "../../lib/dom.js";
import { call, attempt } from "../../lib/calls.js";
import { session, nameOf, kindOf } from "../../lib/session.js";
import { markRead, noteLast, cursorOf } from "../../lib/unread.js";
import { dayKey, dayLabel, isTime } from "../../lib/time.js";
import { continuesRun, setMark, showActions } from "./message.js";
import { attachmentOf } from "../../lib/files.js";
import { carriedWords, onlyChanges } from "../../lib/carried.js";
import { pageReader } from "./pages.js";
import { showFound } from "../../lib/found.js";
import { rovingMessages } from "../../lib/roving.js";
import { focusSpot, focusAgain } from "../../lib/focus_spot.js";
import { readReceiptsShown } from "../../lib/org_switches.js";

/// The messages one page of the timeline asks for.
export const kPageSize = 50;
/// The most messages the timeline keeps in the page; older ones scrolled past are dropped from the top,
/// newer ones from the bottom (and read again when the person scrolls back).
export const kMaxShownMessages = 150;
/// How many messages on each side of one opened in its place are shown.
const kWindowRadius = 25;
/// How long after a message's expiry time the timeline asks the core to delete it.
const kPurgeLagMs = 250;
/// The longest a timer is set for (a timer of more than 2^31 ms fires at once).
const kLongestTimerMs = 2 ** 31 - 1;
/// How near the top (in pixels) the scroll must come for the next older page to be asked for.
const kLoadOlderMargin = 200;
/// How near the bottom (in pixels) counts as at the bottom.
const kAtBottomMargin = 40;
/// What the page knows of a message that changes its article in place, not by drawing it again: its mark,
/// and the way of one's own message (being sent, awaiting the server's word, sent from this window).
const kDrawnInPlace = new Set(["mark", "pending", "awaiting", "sentHere"]);
/// The keys of a live "message" event that its message's record, as a page gives it, does not carry.
const kEventOnly = new Set(["kind", "conversation", "mentionsSelf"]);
/// A value that says nothing: absent, empty, false, no list.
const saysNothing = (v) => v === undefined || v === null || v === false || v === "" || (Array.isArray(v) && !v.length);

/// The timeline of `conv`. `errors` shows a page that could not be read; `draw(record, state)` makes a
/// message's article (state: {pending, failed, deleted, edited, reactions, notDelivered, replyQuote,
/// continued, mark} and what `flags(record)` adds: {pinned, bookmarked}); render(true) after a flag
/// changed draws again the messages whose flags did. `openReply(rootId, id)` shows a message that the
/// timeline leaves to its thread (an open channel's reply) when it is opened in its place.
export function timeline(conv, { errors, draw, flags, openReply, onTimer }) {
  const pages = pageReader(conv);
  const records = new Map();      // id → record, as the core gave it
  const states = new Map();       // id → what the page knows beside the record (pending, failed, deleted...)
  let order = [];                 // ids shown, oldest first
  let older = { hasMore: false, position: 0 };
  let newestDropped = false;
  let loadingOlder = false;
  const drawn = new Map();        // id → {node, record, key}: the article as last drawn
  const days = new Map();         // day key → its heading
  // One's own messages on their way: id → {sent (the server confirmed it), to (users whose device has it)}.
  const deliveries = new Map();
  const readers = new Map();      // user → how far they have read (ms), from their receipts
  let expireAfter = 0;            // the conversation's disappearing-message timer (ms; 0: none)
  const setTimer = (ms) => {
    expireAfter = ms;
    if (onTimer) onTimer(ms);
  };
  const direct = ["dm", "udm"].includes(kindOf(conv));
  // Where the unread begin when the conversation opens: the first of the others' messages after the read
  // cursor as it stood then, marked by a divider for as long as the conversation stays open.
  const openedCursor = cursorOf(conv);
  let unreadFrom = null;
  const divider = el("div", { class: "new-divider", attrs: { role: "separator", "aria-label": "New messages" } },
                     el("span", { text: "New messages" }));

  const node = el("div", { class: "timeline",
                           attrs: { role: "log", "aria-label": "Messages", "aria-live": "polite",
                                    "aria-relevant": "additions" } });
  // One Tab stop, the arrow keys from message to message.
  const keys = rovingMessages(node);
  const jump = button("Jump to latest", () => loadNewest(), { cls: "jump" });
  jump.hidden = true;

  // ---- rendering
  function stateOf(id) {
    if (!states.has(id)) states.set(id, {});
    return states.get(id);
  }
  /// What one's own message shows of its way: "Sending…", "Sent", "Delivered", "Read" ("Read by <names>"
  /// outside a direct conversation); null for the others' messages.
  function markOf(record, state) {
    if (record.senderUser !== session.selfUser || state.failed || state.deleted) return null;
    if (state.pending) return "Sending…";
    const readBy = !readReceiptsShown(conv) ? [] :
      [...readers].filter(([user, at]) => user !== session.selfUser && at >= record.sentAt).map(([user]) => user);
    if (readBy.length) return direct ? "Read" : `Read by ${readBy.map(nameOf).join(", ")}`;
    const way = deliveries.get(record.id);
    if (way && way.to.size) return "Delivered";
    if ((way && way.sent) || !state.awaiting) return "Sent";
    return "Sending…";
  }
  function drawState(id, previous) {
    const record = records.get(id);
    const state = { ...stateOf(id), ...(flags ? flags(record) : {}), continued: continuesRun(previous, record) };
    if (record.replyTo) {
      const quoted = records.get(record.replyTo);
      state.replyQuote = quoted && stateOf(quoted.id).deleted ? { ...quoted, body: "This message was deleted" } : quoted || null;
    }
    state.mark = markOf(record, state);
    return state;
  }
  // What the article's drawing depends on besides its record. Its mark and the way of one's own message
  // (being sent, sent here) change it in place; what says nothing (no reactions, not edited) is left
  // out, so that a message whose state the page learns later (one that arrived live, then is read again
  // with its marks) reads the same.
  const keyOf = (state) => JSON.stringify(Object.keys(state).sort()
    .filter((k) => !kDrawnInPlace.has(k) && !saysNothing(state[k]))
    .map((k) => [k, k === "replyQuote" ? (state[k] ? [state[k].id, state[k].body] : null) : state[k]]));
  // One record that does not draw never stops the rest of the timeline: it stands as a line of its own.
  function drawnOrPlaceholder(record, state) {
    try {
      return draw(record, state);
    } catch (error) {
      console.error(`a message could not be shown: ${error}`);
      return el("article", { class: "message", attrs: { role: "article", "aria-label": "Message that could not be shown",
                                                        "data-message-id": record.id, tabindex: "-1" } },
                el("p", { class: "undecryptable", text: "This message could not be shown" }));
    }
  }
  function articleFor(id, previous) {
    const record = records.get(id);
    const state = drawState(id, previous);
    const key = keyOf(state);
    const cached = drawn.get(id);
    if (cached && cached.record === record && cached.key === key) {
      if (state.mark !== null) setMark(cached.node, state.mark);
      return cached.node;
    }
    const article = drawnOrPlaceholder(record, state);
    drawn.set(id, { node: article, record, key });
    return article;
  }
  function dayHeading(sentAt) {
    const key = dayKey(sentAt);
    if (!days.has(key)) days.set(key, el("h3", { class: "day", text: dayLabel(sentAt) }));
    return days.get(key);
  }
  function render(keepAnchor) {
    const anchor = keepAnchor ? firstVisible() : null;
    const atBottom = isAtBottom();
    // Focus stays on the same control of the same message, for whoever works by keyboard.
    const focused = node.contains(document.activeElement) ? focusSpot() : null;

    const wanted = [];
    let previous = null;
    let day = null;
    for (const id of order) {
      const record = records.get(id);
      if (dayKey(record.sentAt) !== day) {
        day = dayKey(record.sentAt);
        wanted.push(dayHeading(record.sentAt));
        previous = null;
      }
      if (id === unreadFrom) {
        // The unread begin a run of their own.
        wanted.push(divider);
        previous = null;
      }
      wanted.push(articleFor(id, previous));
      previous = stateOf(id).deleted ? null : record;
    }
    node.setAttribute("aria-busy", "true");
    place(wanted);
    node.removeAttribute("aria-busy");
    for (const id of drawn.keys()) if (!records.has(id)) drawn.delete(id);
    for (const [key, heading] of days) if (!heading.isConnected) days.delete(key);

    // A control the message no longer has (Delete, once it is deleted) leaves the focus on the message.
    if (focused && !focused.node.isConnected) focusAgain(focused, node);
    if (anchor) {
      const again = articleNode(anchor.id);
      if (again) node.scrollTop += again.offsetTop - anchor.top;
    } else if (atBottom || !keepAnchor) {
      node.scrollTop = node.scrollHeight;
    }
    jump.hidden = !newestDropped && isAtBottom();
    schedulePurge();
  }
  // Puts `wanted` in the log in that order, moving only what is not in its place.
  function place(wanted) {
    const keep = new Set(wanted);
    for (const child of [...node.children]) if (!keep.has(child)) child.remove();
    let at = node.firstChild;
    for (const item of wanted) {
      if (item === at) at = at.nextSibling;
      else node.insertBefore(item, at);
    }
  }
  function rerender(id) {
    drawn.delete(id);
    render(true);
  }
  function updateMarks() {
    for (const id of order) {
      const record = records.get(id);
      const shown = drawn.get(id);
      if (!shown || record.senderUser !== session.selfUser) continue;
      setMark(shown.node, markOf(record, stateOf(id)));
    }
  }
  const articleNode = (id) => (drawn.get(id) || {}).node || null;
  function firstVisible() {
    for (const child of node.children) {
      if (!child.dataset.messageId) continue;
      if (child.offsetTop + child.offsetHeight > node.scrollTop) return { id: child.dataset.messageId, top: child.offsetTop };
    }
    return null;
  }
  const isAtBottom = () => node.scrollHeight - node.scrollTop - node.clientHeight < kAtBottomMargin;

  // ---- reading the core's pages
  // A page's records with their marks (edited, reactions), as the core's fold gives them. A record that
  // reads the same as the one held is kept, so that its article is not drawn again.
  function take(page) {
    page.messages.forEach((m, i) => {
      // One's own message sent from this window keeps the time taken before its send.
      if (!sameRecord(records.get(m.id), m, { ownTime: !!stateOf(m.id).sentHere })) records.set(m.id, m);
      const marks = (page.marks || [])[i] || {};
      const state = stateOf(m.id);
      state.edited = !!marks.edited;
      state.reactions = marks.reactions || [];
      if (marks.replies) state.replies = marks.replies;
      else delete state.replies;
    });
  }
  const unsent = (id) => stateOf(id).pending || stateOf(id).failed;
  // Shows `page` in place of what is shown (one's messages on their way stay after it); `newer` says that
  // newer messages exist than the page holds.
  function showPage(page, newer) {
    take(page);
    const ids = page.messages.map((m) => m.id);
    const fresh = new Set(ids);
    order = [...ids, ...order.filter((id) => unsent(id) && !fresh.has(id))];
    const shown = new Set(order);
    for (const id of [...records.keys()]) {
      if (shown.has(id)) continue;
      records.delete(id);
      states.delete(id);
    }
    for (const id of ids) delete stateOf(id).deleted;
    older = { hasMore: page.hasMore, position: page.oldestPosition };
    newestDropped = newer;
  }
  /// Finds, once, the first unread message of what is shown (see `unreadFrom`).
  function markUnread() {
    if (unreadFrom !== null) return;
    // A conversation never read (or whose cursor the window has not read yet) has no divider to draw.
    if (!(openedCursor > 0)) {
      unreadFrom = "";
      return;
    }
    const first = order.map((id) => records.get(id))
      .find((r) => r && r.senderUser !== session.selfUser && isTime(r.sentAt) && r.sentAt > openedCursor && !onlyChanges(r));
    unreadFrom = first ? first.id : "";
  }
  async function loadNewest() {
    const page = await attempt(errors, () => pages.read(0, kPageSize, "loading messages"));
    if (page === undefined) return;
    showPage(page, false);
    markUnread();
    render(false);
    read();
    loadReceipts();
    fillView();
    if (!["open", "udm"].includes(kindOf(conv))) {
      attempt(null, () => call("expire_timer", { conv }, "reading the disappearing messages")).then((ms) => {
        if (typeof ms === "number") setTimer(ms);
      });
    }
  }
  /// Shows the message `id` in its place: the messages around it (where the conversation's pages have
  /// them), scrolled to it, marked (unless `mark` is false) and focused; the newest page when it is not
  /// there (said, unless `quiet`). Answers whether it was found.
  async function openAt(id, { quiet = false, mark = true } = {}) {
    const around = pages.around ? await attempt(errors, () => pages.around(id, kWindowRadius, "finding the message")) : null;
    if (around && around.inThreadOf && openReply) {
      // A reply is shown in its root's thread, its root in its place in the timeline (where it still is).
      await openAt(around.inThreadOf, { quiet: true });
      openReply(around.inThreadOf, id);
      return true;
    }
    if (!around || around.inThreadOf) {
      await loadNewest();
      if (!articleNode(id)) {
        if (around !== undefined && !quiet) errors.show("That message is no longer in this conversation.");
        return false;
      }
    } else {
      showPage(around, around.hasMoreAfter);
      render(false);
      loadReceipts();
    }
    const article = articleNode(id);
    if (!article) return false;
    node.scrollTop = article.offsetTop - Math.max(0, (node.clientHeight - article.offsetHeight) / 2);
    if (mark) showFound(article);
    jump.hidden = !newestDropped && isAtBottom();
    return true;
  }
  async function loadOlder() {
    if (loadingOlder || !older.hasMore) return;
    loadingOlder = true;
    const page = await attempt(errors, () => pages.read(older.position, kPageSize, "loading older messages"));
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
    fillView();
  }
  // A page may not fill the view (its messages few and short, or most of them drawn in what they change:
  // votes, a note's operations): older pages are read until the view scrolls, as scrolling up would.
  function fillView() {
    if (node.isConnected && older.hasMore && !newestDropped && node.scrollHeight <= node.clientHeight + kLoadOlderMargin) loadOlder();
  }
  // The core's fold of what is shown, read again after an edit, deletion or reaction. A shown message is
  // taken as deleted only where the re-read covers it: between the oldest shown message the re-read holds
  // and the newest.
  async function refold() {
    if (newestDropped) return;
    const shown = order.filter((id) => !unsent(id));
    const page = await attempt(errors, () => pages.reread(shown.length, "updating messages"));
    if (page === undefined) return;
    const fresh = new Set(page.messages.map((m) => m.id));
    take({ messages: page.messages.filter((m) => records.has(m.id)),
           marks: (page.marks || []).filter((_, i) => records.has(page.messages[i].id)) });
    const covered = shown.findIndex((id) => fresh.has(id));
    if (covered >= 0) {
      for (const id of shown.slice(covered)) if (!fresh.has(id)) stateOf(id).deleted = true;
    }
    render(true);
    const newest = page.messages[page.messages.length - 1];
    if (newest) noteLast(conv, newest);
  }
  node.addEventListener("scroll", () => {
    if (node.scrollTop < kLoadOlderMargin) loadOlder();
    jump.hidden = !newestDropped && isAtBottom();
    if (isAtBottom()) read();
  });

  /// Moves the read cursor to the newest message shown.
  function read() {
    const newest = newestWhere((r) => r.sentAt);
    if (newest) {
      markRead(conv, newest.sentAt);
      noteLast(conv, newest);
    }
  }

  // ---- disappearing messages: at the soonest expiry time of what is shown, the core deletes what has
  // expired (`purge_expired`, every conversation's), and what it deleted of this one leaves the timeline.
  let purgeTimer = null;
  let purgeAt = Infinity;
  function schedulePurge() {
    let soonest = Infinity;
    for (const id of order) {
      const at = (records.get(id) || {}).expireAt;
      if (typeof at === "number" && at < soonest) soonest = at;
    }
    if (soonest === purgeAt) return;
    clearTimeout(purgeTimer);
    purgeAt = soonest;
    if (soonest === Infinity) return;
    purgeTimer = setTimeout(purge, Math.min(Math.max(soonest - Date.now(), 0) + kPurgeLagMs, kLongestTimerMs));
  }
  async function purge() {
    purgeAt = Infinity;
    const gone = await attempt(null, () => call("purge_expired", {}, "removing expired messages"));
    expired((gone || []).filter(([c]) => c === conv).map(([, id]) => id));
  }
  /// The messages `ids` expired: they leave the timeline.
  function expired(ids) {
    const now = Date.now();
    // What expired and was deleted by another's purge (another window, the sweep of a page) goes as well.
    const due = order.filter((id) => { const at = (records.get(id) || {}).expireAt; return typeof at === "number" && at <= now; });
    const leaving = new Set([...ids, ...due]);
    if (leaving.size) {
      for (const id of leaving) if (records.has(id)) forget(id);
      render(true);
    } else {
      schedulePurge();
    }
  }

  // ---- receipts: how far the other members have read (`list_read_receipts`, then their events)
  async function loadReceipts() {
    if (["open", "me", "self"].includes(kindOf(conv))) return;
    const receipts = await attempt(null, () => call("list_read_receipts", { conversation: conv }, "reading the read receipts"));
    for (const r of receipts || []) readUpTo(r.user, r.lastReadMs);
  }
  function readUpTo(user, lastReadMs) {
    if (!(lastReadMs <= (readers.get(user) || 0))) readers.set(user, lastReadMs);
    updateMarks();
  }
  function wayOf(id) {
    if (!deliveries.has(id)) deliveries.set(id, { sent: false, to: new Set() });
    return deliveries.get(id);
  }

  // ---- live
  /// A "message" UiEvent of this conversation.
  function arrived(m) {
    if (m.reactTarget || m.editTarget || m.deleteTarget) {
      // A deletion by someone other than the author (a moderator) says who made it.
      if (m.deleteTarget && records.has(m.deleteTarget)) stateOf(m.deleteTarget).deletedBy = m.senderUser;
      refold();
      return;
    }
    if (m.systemAction) {
      node.append(el("p", { class: "system", text: m.body || m.systemAction }));
      return;
    }
    if (typeof m.expireTimerMs === "number") setTimer(m.expireTimerMs);
    if (records.has(m.id) || newestDropped) return;
    const atBottom = isAtBottom();
    records.set(m.id, m);
    order.push(m.id);
    render(true);
    if (atBottom) node.scrollTop = node.scrollHeight;
    if (document.hasFocus() && atBottom) read();
    else jump.hidden = false;
  }

  // ---- one's own messages on their way
  /// Shows `record` (under a local id) as being sent, at the bottom. It disappears as the core stores it
  /// to: its time and the conversation's timer.
  function showPending(record) {
    if (expireAfter > 0 && typeof record.expireAt !== "number") record.expireAt = record.sentAt + expireAfter;
    records.set(record.id, record);
    stateOf(record.id).pending = true;
    order.push(record.id);
    render(false);
  }
  /// The message shown under `localId` was sent as `id` (the core's): it takes that id in place (its
  /// record, its state, its article, which shows its actions now), and shows "Sending…" until the server
  /// confirms it where the server does (not in an open channel or an unsecured DM, whose posts it
  /// confirms by no message). With `anew` its article is drawn again instead (what it carries, a poll or
  /// a note, is named by its id).
  function settle(localId, id, { anew = false } = {}) {
    const record = records.get(localId);
    if (!record) return;
    if (records.has(id)) {
      // Shown already (read again meanwhile): the one shown stays.
      forget(localId);
    } else {
      const state = stateOf(localId);
      record.id = id;
      records.delete(localId);
      records.set(id, record);
      states.delete(localId);
      states.set(id, state);
      order[order.indexOf(localId)] = id;
      delete state.pending;
      state.awaiting = !["open", "udm"].includes(kindOf(conv));
      state.sentHere = true;
      const shown = drawn.get(localId);
      drawn.delete(localId);
      if (shown && !anew) {
        shown.node.dataset.messageId = id;
        showActions(shown.node);
        drawn.set(id, shown);
      }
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
  function newestWhere(test) {
    for (let i = order.length - 1; i >= 0; --i) {
      const r = records.get(order[i]);
      if (r && test(r)) return r;
    }
    return null;
  }

  return {
    node,
    jump,
    /// What the timeline's keys do, in words (the log's description): an element to put in the page.
    keysWords: keys.description,
    /// Focuses the message that takes Tab (the newest, or the one the person was on).
    focus: () => keys.focus(),
    close: () => clearTimeout(purgeTimer),
    isAtBottom,
    loadNewest,
    openAt,
    refold,
    render,
    /// Draws anew the articles of the messages for which `which(record, state)` holds (every one without
    /// it), for what they show beside their record and state (whom this device distrusts, custom emoji).
    redraw: (which = null) => {
      for (const id of [...drawn.keys()]) if (!which || (records.has(id) && which(records.get(id), stateOf(id)))) drawn.delete(id);
      render(true);
    },
    rerender,
    read,
    arrived,
    showPending,
    settle,
    fail,
    forget,
    stateOf,
    has: (id) => records.has(id),
    /// The server confirmed one's message ("sent" event).
    sent(id) {
      wayOf(id).sent = true;
      updateMarks();
    },
    /// A device of `user` has one's message ("delivered" event).
    delivered(id, user) {
      wayOf(id).to.add(user);
      updateMarks();
    },
    /// `user` has read the conversation up to `lastReadMs` ("read_receipt" event).
    readUpTo,
    /// The person set the conversation's timer (`set_expire_timer` answered with the message carrying it).
    timerSet: (ms) => setTimer(ms),
    /// One's newest message that can be edited (sent, with no file, no poll, note, artifact or meeting).
    lastOwn: () => newestWhere((r) => r.senderUser === session.selfUser && !stateOf(r.id).pending && !stateOf(r.id).failed &&
                                      !attachmentOf(r) && !onlyChanges(r) && !carriedWords(r)),
  };
}

/// Whether two records of one message read the same: each key the same value, a key that says nothing the
/// same as one absent, and the keys only a live event carries left out; with `ownTime`, the times too
/// (one's own message keeps the time taken before its send).
function sameRecord(a, b, { ownTime = false } = {}) {
  if (!a || !b) return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const k of keys) {
    if (kEventOnly.has(k) || (ownTime && k === "sentAt")) continue;
    const [x, y] = [a[k], b[k]];
    if (x === y || (saysNothing(x) && saysNothing(y))) continue;
    if (typeof x !== "object" || typeof y !== "object" || JSON.stringify(x) !== JSON.stringify(y)) return false;
  }
  return true;
}
