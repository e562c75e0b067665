// Dialog "Bookmarks": the messages the user bookmarked in any conversation, the newest bookmark first, each
// read from the store around its id, with "Open" (the message in its place) and "Remove".
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { openDialog } from "../lib/dialog.js";
import { titleOf, nameOf, kindOf } from "../lib/session.js";
import { bookmarks, loadBookmarks, setBookmark } from "../lib/bookmarks.js";

/// Opens the dialog; `onOpen(conv, messageId)` opens a bookmarked message.
export function showBookmarks(onOpen) {
  const errors = errorRegion();
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Bookmarked messages" } },
                  el("li", { text: "Loading…" }));
  const dialog = openDialog("Bookmarks", list, errors.node);
  (async () => {
    await attempt(errors, () => loadBookmarks(true));
    const rows = [];
    for (const b of bookmarks()) {
      const around = kindOf(b.conversation) === "open" ? null : await attempt(null, () =>
        call("message_window", { conv: b.conversation, anchorId: b.messageId, radius: 0 }, "reading a bookmarked message"));
      const m = around && around.messages.find((x) => x.id === b.messageId);
      const words = `${titleOf(b.conversation)}: ${m ? `${nameOf(m.senderUser)}: ${(m.body || "").slice(0, 120)}` : "a message"}`;
      const row = el("li", { class: "bookmark" }, el("span", { text: words }), " ",
                     button("Open", () => { dialog.close(); onOpen(b.conversation, b.messageId); }, { name: `Open ${words}` }),
                     button("Remove", async () => {
                       if (await attempt(errors, () => setBookmark(b.conversation, b.messageId, false))) row.remove();
                     }, { name: `Remove the bookmark of ${words}` }));
      rows.push(row);
    }
    replace(list, ...(rows.length ? rows : [el("li", { text: "No message is bookmarked." })]));
  })();
}
