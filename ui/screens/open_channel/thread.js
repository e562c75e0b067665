// A thread of an open channel beside its timeline (region "Thread"): the root and the replies the core's
// fold gives (`open_thread`), read again when the channel changes, and a box to answer in the thread.
// Focus mode's own move is offered on it to whom may manage the channel: its replies go back to the
// channel (`release_focus_thread`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { nameOf } from "../../lib/session.js";
import { showFound } from "../../lib/found.js";
import { iconButton } from "../../lib/icons.js";
import { rovingMessages } from "../../lib/roving.js";
import { focusSpot } from "../../lib/focus_spot.js";

/// The newest replies a thread shows at first, and how many more each "Earlier replies" shows: a long
/// thread never becomes a long DOM.
export const kThreadShown = 50;

/// The thread pane of `conv`. `draw(record, state)` draws a message as the timeline does; `rights()` tells
/// what the person may do; `onClose(opener)` is called once the pane is closed, with the spot the focus was
/// on when it opened (see focus_spot.js); `onSent()` after a reply is sent.
export function threadPane(conv, { draw, rights, onClose, onSent }) {
  const errors = errorRegion();
  const heading = el("h3", { text: "Thread", attrs: { id: "thread-title" } });
  const rootBox = el("div", { class: "thread-root" });
  const count = el("p", { class: "note thread-count", attrs: { "aria-live": "polite" } });
  const replies = el("div", { class: "thread-replies", attrs: { role: "log", "aria-label": "Replies", "aria-live": "polite" } });
  // The replies are one Tab stop too, the arrow keys from reply to reply.
  const keys = rovingMessages(replies);
  const text = el("textarea", { rows: 2, class: "composer-text", placeholder: "Reply in thread",
                                attrs: { "aria-label": "Reply in thread" } });
  const release = button("Send the replies back to the channel", () => releaseThread());
  let rootId = null;
  let opener = null;
  let reading = 0;
  let shown = kThreadShown;
  const earlier = button("Earlier replies", () => {
    shown += kThreadShown;
    load({ toBottom: false });
  });
  earlier.hidden = true;
  // The title and its close button stay at the top and the reply box at the bottom, whatever the pane's
  // size: the root and its replies scroll between them.
  const body = el("div", { class: "thread-body" }, errors.node, rootBox, count, earlier, replies, keys.description);
  const node = el("aside", { class: "thread", hidden: true, attrs: { role: "complementary", "aria-labelledby": "thread-title" } },
                  el("header", { class: "thread-header" }, heading, iconButton("close", "Close thread", () => close()), release),
                  body,
                  el("div", { class: "thread-composer" }, text, button("Send reply", () => submit())));

  text.addEventListener("keydown", (e) => {
    if (e.isComposing || e.key !== "Enter" || e.shiftKey) return;
    e.preventDefault();
    submit();
  });

  /// Reads the thread and draws it; answers the article of the reply `at` where it is drawn.
  async function load({ toBottom = true, at = null } = {}) {
    if (!rootId) return null;
    const asked = ++reading;
    const started = performance.now();
    const page = await attempt(errors, () => call("open_thread", { conv, rootId }, "reading the thread"));
    if (page === undefined || asked !== reading || !rootId) return null;
    // A reply opened in its place is among the replies drawn, however early it came.
    const atIndex = at ? page.replies.findIndex((m) => m.id === at) : -1;
    if (atIndex >= 0) shown = Math.max(shown, page.replies.length - atIndex);
    if (page.root) heading.textContent = `Thread of ${nameOf(page.root.senderUser)}`;
    replace(rootBox, page.root ? draw(page.root, { ...marksState(page.rootMarks), inThread: true })
                               : el("p", { class: "deleted", text: "This message was deleted" }));
    const from = Math.max(0, page.replies.length - shown);
    replace(replies, page.replies.slice(from).map((m, i) => draw(m, { ...marksState(page.marks[from + i]), inThread: true })));
    earlier.hidden = from === 0;
    earlier.textContent = `Earlier replies (${from})`;
    count.textContent = repliesText(page.replies.length);
    release.hidden = !(rights().manage && page.root && page.root.focus);
    body.scrollTop = toBottom ? body.scrollHeight : 0;
    node.dataset.shownMs = String(Math.round(performance.now() - started));
    return at ? replies.querySelector(`[data-message-id="${CSS.escape(at)}"]`) : null;
  }
  async function submit() {
    const body = text.value;
    if (!body.trim() || !rootId) return;
    const sent = await attempt(errors, () => call("send_reply", { conv, body, replyTo: rootId }, "sending the reply"));
    if (sent === undefined) return;
    text.value = "";
    await load();
    onSent();
  }
  async function releaseThread() {
    const released = await attempt(errors, () => call("release_focus_thread", { conv, rootId }, "sending the replies back"));
    if (released !== undefined) count.textContent = `${repliesText(released)} went back to the channel.`;
  }
  function close() {
    rootId = null;
    node.hidden = true;
    replies.replaceChildren();
    rootBox.replaceChildren();
    onClose(opener);
    opener = null;
  }

  return {
    node,
    /// Opens the thread of `root` ({id}, and its record's senderUser where it is at hand) and puts the focus
    /// in its reply box, or with `at` on that reply, shown in its place; the thread already open keeps what
    /// it shows while it is read again.
    open(root, { at = null } = {}) {
      if (node.hidden) opener = focusSpot();
      if (rootId !== root.id) {
        rootId = root.id;
        shown = kThreadShown;
        heading.textContent = root.senderUser ? `Thread of ${nameOf(root.senderUser)}` : "Thread";
        replies.replaceChildren();
        rootBox.replaceChildren();
      }
      node.hidden = false;
      load({ at }).then((reply) => {
        if (!reply) return text.focus();
        reply.scrollIntoView({ block: "center" });
        showFound(reply);
      });
    },
    rootId: () => rootId,
    /// Reads the thread again (something changed in the channel).
    reload: () => load(),
    close,
  };
}

/// "1 reply", "2 replies".
export function repliesText(n) {
  return n === 1 ? "1 reply" : `${n} replies`;
}

function marksState(marks) {
  return { edited: !!(marks && marks.edited), reactions: (marks && marks.reactions) || [], replies: (marks && marks.replies) || 0 };
}
