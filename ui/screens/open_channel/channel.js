// What an open channel adds to its conversation's screen: its controls (in the header's menu: files, search,
// a decorated post, members, settings for whom may manage it, leave), its state in words (mode, slow mode,
// a mute), the thread beside the timeline with each root's replies counted, what a message offers by the
// person's role (delete another's post, decorate, move), its decorations drawn, and the server's refusal of
// a post shown in its words. The timeline and its pins are the conversation's (screens/conversation/).
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { onUiEvent } from "../../lib/events.js";
import { session, refreshConversations } from "../../lib/session.js";
import { confirmDialog, openDialog } from "../../lib/dialog.js";
import { timeLabel } from "../../lib/time.js";
import { rightsIn, freshMeta } from "./roles.js";
import { threadPane, repliesText } from "./thread.js";
import { channelReading } from "./reading.js";
import { decorate, decorationsOf } from "./decorations.js";
import { channelSettings } from "./settings.js";
import { channelMembers } from "./members.js";
import { decorateMessage, sendDecorated } from "./decorate.js";
import { moveToChannel, gatherIntoThread } from "./moves.js";
import { iconButton } from "../../lib/icons.js";
import { focusAgain } from "../../lib/focus_spot.js";

/// The open channel `conv`'s parts. `errors` is the screen's alert region, `timeline` its timeline,
/// `draw(record, state)` draws a message, `onGone()` is called once the person left the channel.
export function openChannelParts(conv, { errors, timeline, draw, onGone }) {
  const unsubscribers = [];
  // The channel's record as the server last listed it: the conversations' records, read again from the
  // core's cache, may not carry its roles and rules as they stand.
  let meta = null;
  const record = () => meta || session.metas.get(conv) || {};
  const rights = () => rightsIn(record());
  const stateLine = el("p", { class: "note channel-state", attrs: { role: "status" } });
  let mutedUntil = 0;
  // The server's refusal of a post, in its words: apart from the screen's errors, which the next call clears.
  const refusal = errorRegion();

  const thread = threadPane(conv, {
    draw: (record, state) => draw(record, state),
    rights,
    // The focus goes back where the thread was opened from (the root's button), else to the timeline.
    onClose: (opener) => {
      covered();
      if (!focusAgain(opener, timeline.node)) timeline.focus();
    },
    onSent: () => timeline.refold(),
  });
  // Where the thread lies over the timeline (too little room beside it: the stylesheet places it over),
  // the timeline beneath is inert, so that nothing hidden under the thread takes the focus.
  const covered = () => {
    timeline.node.inert = !thread.node.hidden && getComputedStyle(thread.node).position === "absolute";
  };
  const coverWatch = new ResizeObserver(covered);
  coverWatch.observe(thread.node);
  coverWatch.observe(timeline.node);
  const reading = channelReading(conv, {
    inTimeline: (id) => {
      const article = timeline.node.querySelector(`[data-message-id="${CSS.escape(id)}"]`);
      if (!article) return false;
      article.scrollIntoView({ block: "center" });
      article.focus();
      return true;
    },
  });

  // The channel's own controls, in the conversation header's menu: the settings only for whom may manage it.
  const menuEntries = () => [
    ["Files", () => reading.files()],
    ["Search in channel", () => reading.search()],
    ["Send with decorations", () => sendDecorated(conv, { onDone: () => timeline.loadNewest() })],
    ["Members", () => channelMembers(conv, { onChanged: () => metaChanged() })],
    rights().manage ? ["Channel settings", () => channelSettings(conv, { onChanged: () => metaChanged() })] : null,
    ["Leave channel", () => leave()],
  ];

  function showState() {
    const m = record();
    const r = rights();
    const words = [];
    if (m.archived) words.push("Archived.");
    if (m.modsOnly) words.push("Only moderators post.");
    if (m.threadOnly) words.push("Replies in threads only.");
    if (m.slowModeSecs) words.push(`Slow mode: one message every ${m.slowModeSecs} seconds.`);
    if (m.focusMode) words.push("Focus mode.");
    if (mutedUntil > Date.now()) words.push(`You are muted until ${timeLabel(mutedUntil)}.`);
    if (r.role !== "member") words.push(`You are ${r.role === "owner" ? "its owner" : r.role === "admin" ? "a channel admin" : "a moderator"}.`);
    stateLine.textContent = words.join(" ");
    stateLine.hidden = !words.length;
  }
  async function metaChanged() {
    meta = (await attempt(null, () => freshMeta(conv))) || meta;
    showState();
    timeline.redraw();
  }
  function leave() {
    confirmDialog("Leave channel", "Leave this channel? You can join it again while it is open to you.", "Leave",
                  async () => {
                    if (await attempt(errors, () => call("leave_open", { conv }, "leaving the channel")) === undefined) return;
                    await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
                    onGone();
                  });
  }

  // Whatever reads the fold again reads the thread again too: an edit, a reaction, a deletion in it. A
  // refusal stays said until the person posts again.
  const refold = timeline.refold;
  timeline.refold = async () => {
    await refold();
    if (thread.rootId()) await thread.reload();
  };
  const showPending = timeline.showPending;
  timeline.showPending = (record) => {
    refusal.clear();
    showPending(record);
  };

  unsubscribers.push(onUiEvent("membership", (m) => {
    if (m.conversation !== conv) return;
    const action = String(m.action || "");
    if (action.startsWith("post_rejected:")) {
      refusal.show(`Not posted: ${action.slice("post_rejected:".length)}`);
      timeline.refold();
    } else if (action === "pinned" || action === "unpinned") {
      // The conversation's pins hear of it.
    } else if (action.startsWith("muted:")) {
      if (m.user === session.selfUser) mutedUntil = action === "muted:removed" ? 0 : Number(action.slice("muted:".length)) || 0;
      showState();
    } else if (["messages_rerouted", "channels_merged", "thread_consolidated", "thread_released"].includes(action)) {
      timeline.loadNewest();
      if (thread.rootId()) thread.reload();
    } else {
      metaChanged();
    }
  }));

  // A message's decorations changed (its author's or a moderator's): the fold shows them.
  unsubscribers.push(onUiEvent("decorations", (d) => { if (d.conversation === conv) timeline.refold(); }));

  showState();
  metaChanged();

  return {
    /// The entries the conversation header's menu takes from the channel.
    menuEntries,
    stateLine,
    refusal: refusal.node,
    /// Whether the person is offered pinning: the channel's moderators.
    mayPin: () => rights().moderate,
    /// Closes the thread shown, if one is: answers whether one was.
    closeThread() {
      if (!thread.rootId()) return false;
      thread.close();
      return true;
    },
    /// Shows the reply `id` in the thread of `rootId` (a reply opened in its place).
    openReply: (rootId, id) => thread.open({ id: rootId }, { at: id }),
    /// The timeline with the thread beside it.
    frame: (timelineNode) => el("div", { class: "channel-body" }, timelineNode, thread.node),
    /// A live message: a reply goes to its thread, and its root's count is read again. Answers whether it
    /// took the message.
    arrived(m) {
      if (m.reactTarget || m.editTarget || m.deleteTarget) {
        if (thread.rootId()) thread.reload();
        return false;
      }
      if (!m.replyTo) return false;
      if (thread.rootId() === m.replyTo) thread.reload();
      refold();
      return true;
    },
    /// The handlers a message's article calls, beside the conversation's `handlers`.
    handlers(handlers) {
      return {
        ...handlers,
        // A reply is made in the thread of the message (of its root, for a reply).
        reply: (record) => thread.open(record.replyTo ? { id: record.replyTo } : record),
        parts: (record, state) => messageParts(record, state),
      };
    },
    close() {
      coverWatch.disconnect();
      for (const u of unsubscribers) u();
      timeline.refold = refold;
      timeline.showPending = showPending;
    },
  };

  /// The messages the timeline shows before `id`, newest first: where a post can be moved into a thread.
  function rootsBefore(id) {
    const articles = [...timeline.node.querySelectorAll(":scope > [data-message-id]")];
    const at = articles.findIndex((a) => a.dataset.messageId === id);
    return articles.slice(0, Math.max(at, 0)).reverse()
      .map((a) => ({ id: a.dataset.messageId, text: a.querySelector(".body")?.textContent || a.getAttribute("aria-label") }));
  }

  // What the channel offers on a message beyond the conversation's actions, in dialog "Channel actions":
  // its decorations (its author, or a moderator), and a moderator's moves.
  function channelActions(record, state) {
    const r = rights();
    const then = (work) => () => { dialog.close(); work(); };
    const dialog = openDialog("Channel actions", el("div", { class: "action-list" },
      button("Decorate", then(() => decorateMessage(conv, record, { errors, onDone: () => timeline.refold() }))),
      r.moderate && !state.inThread ? button("Move to another channel", then(() => moveToChannel(conv, record,
        { onDone: () => timeline.loadNewest() }))) : null,
      r.moderate && !state.inThread ? button("Move into a thread", then(() => gatherIntoThread(conv, record,
        { roots: rootsBefore(record.id), onDone: () => timeline.loadNewest() }))) : null));
  }

  function messageParts(record, state) {
    const r = rights();
    const own = record.senderUser === session.selfUser;
    return {
      replyLabel: state.inThread ? "Reply" : "Reply in thread",
      mayDelete: r.moderate,
      blocks: !state.inThread && state.replies > 0
        ? button(repliesText(state.replies), () => thread.open(record), { cls: "replies", name: `${repliesText(state.replies)}: open the thread` })
        : null,
      buttons: own || r.moderate ? iconButton("sparkle", "Channel actions", () => channelActions(record, state)) : null,
      decorate: (article, body) => decorate(article, body, decorationsOf(record)),
    };
  }
}
