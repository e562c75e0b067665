// The search of messages: searchbox "Search messages" above the conversation list, over every conversation
// or the open one ("Search in"). A stored conversation's messages are searched in the store's index
// (`search_stored`, the core's fold: an edit counts only where its author's applies, a deleted message is
// not found); open channels, which the server keeps, through the server (`search_open`). The results stand
// in place of the list while there is a query: each names its conversation, sender and time, and opens the
// message in its place, which ends the search (the list comes back).
import { el, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { session, titleOf, nameOf, kindOf } from "../lib/session.js";
import { shortTime } from "../lib/time.js";
import { hasExpired, whenExpired } from "../lib/expiry.js";

/// The most results a search shows.
export const kSearchResults = 50;
/// The most characters of a result's text shown, around the first word found.
const kResultChars = 120;

const spoken = (text) => el("span", { class: "sr-only", text });

/// The words of a query, as the results mark them (lower-cased, each once, the longest first so that a
/// word inside another is not marked alone).
export function queryWords(query) {
  return [...new Set(query.toLowerCase().split(/\s+/).filter(Boolean))].sort((a, b) => b.length - a.length);
}

/// At most kResultChars of `text`, from a little before the first of `words` it holds.
export function excerpt(text, words) {
  if (text.length <= kResultChars) return text;
  const lower = text.toLowerCase();
  const at = Math.min(...words.map((w) => lower.indexOf(w)).filter((i) => i >= 0), text.length);
  const from = at === text.length || at < kResultChars / 3 ? 0 : at - Math.floor(kResultChars / 3);
  return `${from ? "…" : ""}${text.slice(from, from + kResultChars)}${from + kResultChars < text.length ? "…" : ""}`;
}

/// The pattern that finds any of `words` (case aside), made once for a search's results; null for none.
export function wordsPattern(words) {
  if (!words.length) return null;
  return new RegExp(words.map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|"), "gi");
}

/// `text` as nodes, each occurrence of `pattern` (wordsPattern) in a <mark>.
export function highlighted(text, pattern) {
  if (!pattern) return [text];
  const parts = [];
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    if (!match[0]) continue;
    if (match.index > last) parts.push(text.slice(last, match.index));
    parts.push(el("mark", { text: match[0] }));
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

/// The search; `selected()` names the open conversation, `onOpen(conv, messageId)` opens a result, and
/// `onActive(active)` hears whether results are shown (while a query stands).
export function messageSearch({ selected, onOpen, onActive }) {
  const errors = errorRegion();
  // The field says what it searches: messages (of every conversation, or of the open one as "Search in"
  // chooses), not people or channels.
  const box = el("input", { type: "search", autocomplete: "off", placeholder: "Search messages",
                            attrs: { "aria-label": "Search messages", "aria-keyshortcuts": "Control+F" } });
  const scope = el("select", { attrs: { "aria-label": "Search in" } },
                   el("option", { value: "all", text: "Every conversation" }),
                   el("option", { value: "open", text: "This conversation" }));
  const status = el("p", { class: "note", attrs: { role: "status" } });
  const results = el("ul", { class: "search-results", attrs: { role: "list", "aria-label": "Search results" } });
  // Where it searches is chosen beside what it found, while a conversation is open.
  const panel = el("div", { class: "search-panel", hidden: true }, el("div", { class: "search-scope" }, scope, status),
                   errors.node, results);
  let asked = 0;
  // Typing searches as it goes, with no pause to wait out: a search of the store starts at once when none
  // is under way, else once the one under way ends (with the box as it is then), so the first results of
  // the last key come one search after it at most. The open channels' search (the server's) runs beside
  // it, its results joining those of the store when they come.
  let storeSearch = null;
  let again = false;
  let lastKeyAt = 0;
  // The expiry waits of the results drawn: a disappearing message leaves them at its time.
  let expiries = [];
  function forgetResults() {
    for (const cancel of expiries) cancel();
    expiries = [];
    replace(results);
  }

  function conversationsToSearch() {
    const open = selected();
    if (scope.value === "open" && open) return [open];
    return session.order.filter((id) => !id.startsWith("self:"));
  }

  function ask() {
    if (storeSearch) {
      again = true;
      return;
    }
    storeSearch = search().finally(() => {
      storeSearch = null;
      if (again) {
        again = false;
        ask();
      }
    });
  }

  /// Searches for what the box holds: answers once the store's results are shown.
  async function search() {
    const query = box.value.trim();
    const mine = ++asked;
    panel.hidden = !query;
    onActive(!!query);
    if (!query) return forgetResults();
    status.textContent = "Searching…";
    const convs = conversationsToSearch();
    const stored = convs.filter((id) => kindOf(id) !== "open");
    const open = convs.filter((id) => kindOf(id) === "open");
    const words = queryWords(query);
    const storeHits = await attempt(errors, async () =>
      (stored.length ? await call("search_stored", { convs: stored, query, limit: kSearchResults }, "searching") : []));
    if (mine !== asked) return;
    if (storeHits === undefined) {
      status.textContent = "";
      return;
    }
    let hits = storeHits.slice(0, kSearchResults);
    show(hits, words, open.length > 0);
    // How long the first results of the last key took (from the key to the results drawn), kept on the
    // list for whoever measures it.
    if (lastKeyAt && query === box.value.trim()) {
      results.dataset.firstShownMs = String(Math.round(performance.now() - lastKeyAt));
      lastKeyAt = 0;
    }
    if (!open.length) return;
    // An open channel is searched on the server: the one open, or all of them at once.
    attempt(errors, async () => (open.length === 1 ? await call("search_open", { query, conv: open[0] }, "searching the open channel")
      : (await call("search_open", { query, conv: null }, "searching the open channels")).filter((h) => open.includes(h.conversation))))
      .then((openHits) => {
        if (mine !== asked) return;
        if (openHits !== undefined) hits = [...hits, ...openHits].slice(0, kSearchResults);
        show(hits, words, false);
      });
  }
  function show(hits, words, more) {
    forgetResults();
    const live = hits.filter((hit) => !hasExpired(hit));
    status.textContent = live.length ? `${live.length} ${live.length === 1 ? "message" : "messages"} found${more ? "; searching the open channels…" : ""}`
      : more ? "Searching the open channels…" : "No message found.";
    const pattern = wordsPattern(words);
    replace(results, ...live.map((hit) => result(hit, words, pattern)));
    expiries = live.map((hit) => whenExpired(hit, () => show(live.filter((h) => h !== hit), words, more)));
  }

  // A result is named by its visible text: "<conversation>, <sender>, <time>: <text>", the sender "You"
  // for one's own, the words found marked in the text.
  function result(hit, words, pattern) {
    const text = excerpt((hit.body || (hit.attachment ? "Attachment" : "")).replace(/\s+/g, " "), words);
    return el("li", {},
              el("button", { type: "button", class: "search-result", attrs: { "data-conversation": hit.conversation, "data-message-id": hit.id },
                             on: { click: () => { clear(); onOpen(hit.conversation, hit.id); } } },
                 el("span", { class: "title", text: titleOf(hit.conversation) }), spoken(", "),
                 el("span", { class: "sender", text: hit.senderUser === session.selfUser ? "You" : nameOf(hit.senderUser) }), spoken(", "),
                 el("span", { class: "when", text: shortTime(hit.sentAt) }), spoken(": "),
                 el("span", { class: "last" }, highlighted(text, pattern))));
  }

  box.addEventListener("input", () => {
    lastKeyAt = performance.now();
    delete results.dataset.firstShownMs;
    ask();
  });
  box.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      ask();
    } else if (e.key === "Escape" && box.value) {
      e.preventDefault();
      clear();
    }
  });
  scope.addEventListener("change", () => { if (box.value.trim()) ask(); });

  function clear() {
    box.value = "";
    ++asked;
    panel.hidden = true;
    forgetResults();
    status.textContent = "";
    onActive(false);
  }

  const node = el("div", { class: "message-search", attrs: { role: "search", "aria-label": "Messages" } },
                  el("div", { class: "search-row" }, box), panel);
  return {
    node,
    /// Shows "Search in" only while a conversation is open.
    update() {
      scope.hidden = !selected();
      if (scope.hidden) scope.value = "all";
    },
    clear,
    /// Whether results stand in the list's place.
    active: () => !panel.hidden,
    /// Puts the focus in the box, its words chosen.
    focus() {
      box.focus();
      box.select();
    },
  };
}
