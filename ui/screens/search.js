// The search of messages: searchbox "Search messages" above the conversation list, over every conversation
// or the open one ("Search in"). A stored conversation's messages are searched in the store's index
// (`search_stored`, the core's fold: an edit counts only where its author's applies, a deleted message is
// not found); open channels, which the server keeps, through the server (`search_open`). The results stand
// in place of the list while there is a query: each names its conversation, sender and time, and opens the
// message in its place.
import { el, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { session, titleOf, nameOf, kindOf } from "../lib/session.js";
import { shortTime } from "../lib/time.js";

/// The pause after the last key before the search is sent.
export const kMessageSearchDelayMs = 250;
/// The most results a search shows.
export const kSearchResults = 50;

const spoken = (text) => el("span", { class: "sr-only", text });

/// The search; `selected()` names the open conversation, `onOpen(conv, messageId)` opens a result, and
/// `onActive(active)` hears whether results are shown (while a query stands).
export function messageSearch({ selected, onOpen, onActive }) {
  const errors = errorRegion();
  const box = el("input", { type: "search", autocomplete: "off", attrs: { "aria-label": "Search messages" } });
  const scope = el("select", { attrs: { "aria-label": "Search in" } },
                   el("option", { value: "all", text: "Every conversation" }),
                   el("option", { value: "open", text: "This conversation" }));
  const status = el("p", { class: "note", attrs: { role: "status" } });
  const results = el("ul", { class: "search-results", attrs: { role: "list", "aria-label": "Search results" } });
  const panel = el("div", { class: "search-panel", hidden: true }, status, errors.node, results);
  let timer;
  let asked = 0;

  function conversationsToSearch() {
    const open = selected();
    if (scope.value === "open" && open) return [open];
    return session.order.filter((id) => !id.startsWith("self:"));
  }

  async function search() {
    const query = box.value.trim();
    const mine = ++asked;
    panel.hidden = !query;
    onActive(!!query);
    if (!query) return replace(results);
    status.textContent = "Searching…";
    const convs = conversationsToSearch();
    const stored = convs.filter((id) => kindOf(id) !== "open");
    const open = convs.filter((id) => kindOf(id) === "open");
    const hits = await attempt(errors, async () => {
      const found = stored.length ? await call("search_stored", { convs: stored, query, limit: kSearchResults }, "searching") : [];
      // An open channel is searched on the server: the one open, or all of them at once.
      if (open.length === 1) found.push(...await call("search_open", { query, conv: open[0] }, "searching the open channel"));
      else if (open.length > 1) found.push(...(await call("search_open", { query, conv: null }, "searching the open channels"))
        .filter((h) => open.includes(h.conversation)));
      return found.slice(0, kSearchResults);
    });
    if (mine !== asked) return;
    if (hits === undefined) {
      status.textContent = "";
      return;
    }
    status.textContent = hits.length ? `${hits.length} ${hits.length === 1 ? "message" : "messages"} found` : "No message found.";
    replace(results, ...hits.map(result));
  }

  // A result is named by its visible text: "<conversation>, <sender>, <time>: <text>".
  function result(hit) {
    const text = (hit.body || (hit.attachment ? "Attachment" : "")).replace(/\s+/g, " ").slice(0, 120);
    return el("li", {},
              el("button", { type: "button", class: "search-result", attrs: { "data-conversation": hit.conversation, "data-message-id": hit.id },
                             on: { click: () => onOpen(hit.conversation, hit.id) } },
                 el("span", { class: "title", text: titleOf(hit.conversation) }), spoken(", "),
                 el("span", { class: "sender", text: nameOf(hit.senderUser) }), spoken(", "),
                 el("span", { class: "when", text: shortTime(hit.sentAt) }), spoken(": "),
                 el("span", { class: "last", text })));
  }

  box.addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(search, kMessageSearchDelayMs);
  });
  box.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      clearTimeout(timer);
      search();
    } else if (e.key === "Escape" && box.value) {
      e.preventDefault();
      clear();
    }
  });
  scope.addEventListener("change", () => { if (box.value.trim()) search(); });

  function clear() {
    box.value = "";
    ++asked;
    panel.hidden = true;
    replace(results);
    status.textContent = "";
    onActive(false);
  }

  const node = el("div", { class: "message-search", attrs: { role: "search", "aria-label": "Messages" } },
                  el("div", { class: "search-row" }, box, scope), panel);
  return {
    node,
    /// Shows "Search in" only while a conversation is open.
    update() {
      scope.hidden = !selected();
      if (scope.hidden) scope.value = "all";
    },
    clear,
  };
}
