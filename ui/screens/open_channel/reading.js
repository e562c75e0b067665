// What a member reads of an open channel beside its timeline, each in a dialog: the files
// (`open_attachments`, page by page), a search in the channel (`search_open`), and a message in its place
// (`locate_local`: in the timeline where it is drawn, else `open_context` with the posts before it,
// `open_history`, and after it, `open_history_after`). Every entry is the core's fold; the pins are the
// conversation's (screens/conversation/pins.js).
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog } from "../../lib/dialog.js";
import { nameOf } from "../../lib/session.js";
import { shownFileName } from "../../lib/names.js";
import { attachmentOf } from "../../lib/files.js";

/// The posts the context of a message asks for on each side of it, and a page of files or of the posts
/// before or after a context.
const kContextRadius = 5;
const kReadingPage = 50;

/// One message as a list entry: its sender and words (a file by its name), and `controls`.
function entry(record, ...controls) {
  const file = attachmentOf(record);
  const words = record.body || (file && file.name ? shownFileName(file.name) : "");
  return el("li", { class: "reading-entry", attrs: { "data-message-id": record.id } },
            el("span", { class: "sender-name", text: nameOf(record.senderUser) }), ": ",
            el("span", { class: "body", text: words }),
            file && record.body && file.name ? el("span", { class: "file-name", text: ` (${shownFileName(file.name)})` }) : null,
            " ", ...controls);
}

/// The reading dialogs of `conv`. `inTimeline(id)` shows the message in the timeline when it is drawn
/// there and answers whether it did.
export function channelReading(conv, { inTimeline }) {
  /// Shows the message `id` in its place: in the timeline when it is drawn there, else in its context.
  async function locate(id) {
    const local = await attempt(null, () => call("locate_local", { conv, anchorId: id }, "finding the message"));
    if (local && inTimeline(id)) return;
    const errors = errorRegion();
    const list = el("ol", { class: "reading", attrs: { "aria-label": "Messages around it" } });
    const earlier = button("Earlier messages", () => more(false));
    const later = button("Later messages", () => more(true));
    openDialog("In the channel", errors.node, earlier, list, later);
    const page = await attempt(errors, () => call("open_context", { conv, anchorId: id, radius: kContextRadius }, "reading around the message"));
    if (page === undefined) return;
    let oldest = page.oldestSeq;
    let newest = page.newestSeq;
    list.append(...page.messages.map((m) => {
      const item = entry(m);
      if (m.id === id) item.setAttribute("aria-current", "true");
      return item;
    }));
    earlier.hidden = !page.hasMoreBefore;
    later.hidden = !page.hasMoreAfter;
    const anchor = list.querySelector("[aria-current]");
    if (anchor) anchor.scrollIntoView({ block: "center" });
    async function more(after) {
      const next = after
        ? await attempt(errors, () => call("open_history_after", { conv, afterSeq: newest, limit: kReadingPage }, "reading later messages"))
        : await attempt(errors, () => call("open_history", { conv, beforeSeq: oldest, limit: kReadingPage }, "reading earlier messages"));
      if (next === undefined) return;
      const items = next.messages.filter((m) => !list.querySelector(`[data-message-id="${CSS.escape(m.id)}"]`)).map((m) => entry(m));
      if (after) {
        list.append(...items);
        if (next.newestSeq) newest = next.newestSeq;
        later.hidden = !next.hasMore;
      } else {
        list.prepend(...items);
        if (next.oldestSeq) oldest = next.oldestSeq;
        earlier.hidden = !next.hasMore;
      }
    }
  }

  async function files() {
    const errors = errorRegion();
    const list = el("ul", { class: "reading", attrs: { "aria-label": "Files" } });
    const older = button("Older files", () => page());
    const dialog = openDialog("Files", errors.node, list, older);
    let before = 0;
    async function page() {
      const p = await attempt(errors, () => call("open_attachments", { conv, beforeSeq: before, limit: kReadingPage }, "reading the files"));
      if (p === undefined) return;
      // Newest first: each older page goes below.
      list.append(...[...p.messages].reverse().map((m) => entry(m,
        button("Show in channel", () => { dialog.close(); locate(m.id); }))));
      before = p.oldestSeq;
      older.hidden = !p.hasMore || !before;
      if (!list.children.length) list.append(el("li", { text: "No files." }));
    }
    await page();
  }

  function search() {
    const errors = errorRegion();
    const box = el("input", { type: "search", attrs: { "aria-label": "Search in channel" } });
    const list = el("ul", { class: "reading", attrs: { "aria-label": "Search results" } });
    const status = el("p", { class: "note", attrs: { role: "status" } });
    const dialog = openDialog("Search in channel", el("form", { class: "search-form", on: { submit: (e) => { e.preventDefault(); run(); } } },
                                                     box, el("button", { type: "submit", text: "Search" })),
                              errors.node, status, list);
    async function run() {
      const query = box.value.trim();
      if (!query) return;
      const hits = await attempt(errors, () => call("search_open", { query, conv }, "searching"));
      if (hits === undefined) return;
      list.replaceChildren(...hits.filter((h) => h.conversation === conv).map((h) => entry(h,
        button("Show in channel", () => { dialog.close(); locate(h.id); }))));
      status.textContent = list.children.length ? `${list.children.length} found.` : "Nothing found.";
    }
  }

  return { files, search, locate };
}
