// Where the timeline reads a conversation's pages. A page is {messages (oldest first), marks (one per
// message: {edited, reactions}), hasMore, oldestPosition (the next older page's `before`; 0 for none)}.
// Every page is the core's fold: a conversation of this device is read from the store (`message_page`),
// an open channel from the server through the core (`open_history`), which folds what later posts did to
// a page's messages. The page counts and decides nothing of who may change a message.
import { call } from "../../lib/calls.js";

/// The posts an open channel's re-read asks for at a time.
const kRereadPosts = 200;

/// The page reader of `conv`: {read(before, limit, label)} answering a page, {reread(shown, label)}
/// answering the fold of everything from the oldest page read since the newest one, as {messages, marks},
/// and, where the messages around one can be read, {around(id, radius, label)} (an open channel's reply:
/// {inThreadOf}).
export function pageReader(conv) {
  return conv.startsWith("open:") ? openChannelPages(conv) : storedPages(conv);
}

/// How many more of the newest messages than are shown a stored conversation's re-read asks for, so that
/// messages that arrived meanwhile do not push the oldest shown out of it.
const kRereadSlack = 20;

function storedPages(conv) {
  const read = (before, limit, label) => call("message_page", { conv, before, limit }, label);
  return {
    read,
    reread: (shown, label) => read(0, shown + kRereadSlack, label),
    /// The messages around `id` as a page ({…, hasMoreAfter}), or null when no visible message has it.
    async around(id, radius, label) {
      const window = await call("message_window", { conv, anchorId: id, radius }, label);
      return window && { messages: window.messages, marks: window.marks, hasMore: window.hasMoreBefore,
                         oldestPosition: window.oldestPosition, hasMoreAfter: window.hasMoreAfter };
    },
  };
}

// An open channel's positions are the server's sequence numbers; `limit` counts posts, acting records
// included, so a page may show fewer messages than it asked for. Its re-read goes back from the newest post
// to the first post of the oldest page read, so it covers every message shown. Replies are shown in their
// thread, beside the timeline (screens/open_channel/thread.js), and counted on their root: a page leaves
// them out.
function openChannelPages(conv) {
  let first = 0;  // the first post of the oldest page read since the newest; 0 before any
  const page = async (before, limit, label) => withoutReplies(await call("open_history", { conv, beforeSeq: before, limit }, label));
  return {
    async read(before, limit, label) {
      // A page that holds mostly replies and acting records reads on, so that the timeline has enough to show
      // (and to scroll up from).
      const out = { messages: [], marks: [] };
      let p;
      let at = before;
      do {
        p = await page(at, limit, label);
        if ((before === 0 && at === 0) || (p.oldestSeq && p.oldestSeq < first)) first = p.oldestSeq;
        out.messages.unshift(...p.messages);
        out.marks.unshift(...p.marks);
        at = p.oldestSeq;
      } while (out.messages.length < limit / 2 && p.hasMore && at);
      return { ...out, hasMore: p.hasMore, oldestPosition: p.hasMore ? p.oldestSeq : 0 };
    },
    async reread(shown, label) {
      const out = { messages: [], marks: [] };
      for (let before = 0; ;) {
        const p = await page(before, first ? kRereadPosts : shown + kRereadSlack, label);
        out.messages.unshift(...p.messages);
        out.marks.unshift(...p.marks);
        if (!first || !p.hasMore || !p.oldestSeq || p.oldestSeq <= first) return out;
        before = p.oldestSeq;
      }
    },
    /// The posts around `id` (`open_context`) as a page ({…, hasMoreAfter}); for a reply, which the
    /// timeline leaves to its thread, {inThreadOf: its root's id}.
    async around(id, radius, label) {
      const raw = await call("open_context", { conv, anchorId: id, radius }, label);
      const anchor = raw.messages.find((m) => m.id === id);
      if (!anchor) return null;
      if (anchor.replyTo) return { inThreadOf: anchor.replyTo };
      const c = withoutReplies(raw);
      return { messages: c.messages, marks: c.marks, hasMore: c.hasMoreBefore, oldestPosition: c.hasMoreBefore ? c.oldestSeq : 0,
               hasMoreAfter: c.hasMoreAfter };
    },
  };
}

/// `page` without the replies among its messages (and their marks).
function withoutReplies(page) {
  const keep = page.messages.map((m) => !m.replyTo);
  return { ...page, messages: page.messages.filter((_, i) => keep[i]), marks: (page.marks || []).filter((_, i) => keep[i]) };
}
