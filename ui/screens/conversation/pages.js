// Where the timeline reads a conversation's pages. A page is {messages (oldest first), marks (one per
// message: {edited, reactions}), hasMore, oldestPosition (the next older page's `before`; 0 for none)}.
// A conversation of this device is read from the store (`message_page`), whose records are the core's
// fold; an open channel is the server's (`open_history`), read through openChannelPages, which stands
// alone so that it can be replaced by a fold of its own.
import { call } from "../../lib/calls.js";

/// The page reader of `conv`: {read(before, limit, label)} answering a page.
export function pageReader(conv) {
  return conv.startsWith("open:") ? openChannelPages(conv) : storedPages(conv);
}

function storedPages(conv) {
  return {
    read: (before, limit, label) => call("message_page", { conv, before, limit }, label),
  };
}

// The server keeps an open channel: its pages carry no marks, and its reaction, edit and deletion
// records are not shown as messages.
function openChannelPages(conv) {
  return {
    async read(before, limit, label) {
      const page = await call("open_history", { conv, beforeSeq: before, limit }, label);
      const shown = page.messages.filter((m) => !m.reactTarget && !m.editTarget && !m.deleteTarget);
      return { messages: shown, marks: [], hasMore: page.hasMore, oldestPosition: page.hasMore ? page.oldestSeq : 0 };
    },
  };
}
