// The messages pinned in a conversation: the server's list (`list_pinned`; for a stored conversation the
// core gives its own copies of the ids the server names), pinned and unpinned by its members (`pin_message`, `unpin_message`), another
// member's change heard as a "membership" event ("pinned", "unpinned", naming the message). Dialog "Pinned
// messages" lists them, each opened in its place.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog } from "../../lib/dialog.js";
import { onUiEvent } from "../../lib/events.js";
import { nameOf } from "../../lib/session.js";
import { shortTime } from "../../lib/time.js";

/// The pins of `conv`; `changed()` is called when they change; `mayChange()` says whether the person is
/// offered pinning and unpinning (an open channel's moderators only).
export function pinsOf(conv, changed, { mayChange = () => true } = {}) {
  const ids = new Set();
  let listed = [];  // the pinned messages as the core gives them (a stored conversation's: its own copies)
  async function load() {
    const pinned = await attempt(null, () => call("list_pinned", { conv }, "reading the pinned messages"));
    if (!pinned) return;
    listed = pinned;
    ids.clear();
    for (const m of pinned) ids.add(m.id);
    changed();
  }
  const off = onUiEvent("membership", (m) => {
    if (m.conversation !== conv || !["pinned", "unpinned"].includes(m.action)) return;
    if (m.action === "pinned") ids.add(m.user);
    else ids.delete(m.user);
    changed();
  });
  load();
  const api = {
    has: (id) => ids.has(id),
    mayChange,
    /// Pins or unpins `id`; answers true once the server agreed.
    async set(id, on) {
      await call(on ? "pin_message" : "unpin_message", { conv, messageId: id }, on ? "pinning" : "unpinning");
      if (on) ids.add(id);
      else ids.delete(id);
      changed();
      return true;
    },
    /// Dialog "Pinned messages": each pinned message with "Open",
    /// which shows it in its place (`openAt(id)`), and "Unpin".
    show(openAt) {
      const errors = errorRegion();
      const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Pinned messages" } },
                      el("li", { text: "Loading…" }));
      const dialog = openDialog("Pinned messages", list, errors.node);
      (async () => {
        await load();
        const rows = [];
        for (const m of listed) {
          const id = m.id;
          const words = `${nameOf(m.senderUser)}, ${shortTime(m.sentAt)}: ${(m.body || "").slice(0, 120)}`;
          rows.push(el("li", { class: "pin" }, el("span", { text: words }), " ",
                       button("Open", () => { dialog.close(); openAt(id); }, { name: `Open ${words}` }),
                       !mayChange() ? null : button("Unpin", async () => {
                         if (await attempt(errors, () => api.set(id, false))) rows.splice(rows.indexOf(row), 1);
                         replace(list, ...rows);
                       }, { name: `Unpin ${words}` })));
          const row = rows[rows.length - 1];
        }
        replace(list, ...(rows.length ? rows : [el("li", { text: "No message is pinned." })]));
      })();
    },
    close: () => off(),
  };
  return api;
}
