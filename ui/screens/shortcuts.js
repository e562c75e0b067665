// The window's keyboard shortcuts, those desktop messengers share: jump to a conversation by its name,
// search, the previous and the next conversation, the next unread one, and Escape to leave a thread or a
// search; and dialog "Keyboard shortcuts", which lists them with the keys of the timeline and the composer.
// Each is a key with Ctrl or Alt, or Escape: none types or edits text, so a text field loses nothing to
// them (Alt+Up and Down are a select's own, and left to it); a dialog open keeps the keys for itself.
import { el, replace } from "../lib/dom.js";
import { openDialog, field } from "../lib/dialog.js";
import { session, titleOf } from "../lib/session.js";
import { unreadOf } from "../lib/unread.js";
import { inChosenWorkspace } from "../lib/workspaces.js";

/// The shortcuts of the whole window, as the dialog lists them.
export const kShortcuts = [
  ["Ctrl+K", "Jump to a conversation by its name"],
  ["Ctrl+F", "Search messages"],
  ["Alt+Up", "The previous conversation of the list"],
  ["Alt+Down", "The next conversation of the list"],
  ["Alt+Shift+Up", "The previous conversation with unread messages"],
  ["Alt+Shift+Down", "The next conversation with unread messages"],
  ["Escape", "Leave the thread, or the search"],
];
/// The keys of the messages and of the composer, listed beside them.
export const kConversationKeys = [
  ["Up, Down", "In the messages: the previous, the next message"],
  ["Home, End", "In the messages: the first, the last message shown"],
  ["Tab", "From a message into its actions"],
  ["Enter", "In the composer: send"],
  ["Shift+Enter", "In the composer: a new line"],
  ["Up", "In an empty composer: edit your last message"],
  ["Escape", "In the composer: cancel a reply or an edit"],
];

/// Listens for the shortcuts. `to` answers what they act on: {open(conv), current() (the conversation open,
/// or null), listed() (the conversations of the list, in its order), search (the message search), leave()
/// (leaves what the open conversation shows beside its timeline: answers whether it did)}. Answers the
/// function that stops listening.
export function listenForShortcuts(to) {
  const onKey = (e) => {
    if (e.defaultPrevented || e.isComposing || e.metaKey || document.querySelector("dialog[open]")) return;
    const act = shortcutOf(e);
    if (act && act(to, e) !== false) e.preventDefault();
  };
  document.addEventListener("keydown", onKey);
  return () => document.removeEventListener("keydown", onKey);
}

/// What the key of `e` does, or null.
function shortcutOf(e) {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (e.ctrlKey && !e.altKey && !e.shiftKey) {
    if (key === "k") return (to) => jumpDialog(to);
    if (key === "f") return (to) => to.search.focus();
  }
  if (e.altKey && !e.ctrlKey && (key === "ArrowUp" || key === "ArrowDown") && e.target.localName !== "select") {
    const step = key === "ArrowUp" ? -1 : 1;
    return (to) => move(to, step, e.shiftKey);
  }
  if (key === "Escape" && !e.ctrlKey && !e.altKey && !e.shiftKey) return (to) => leave(to, e.target);
  return null;
}

/// Opens the conversation `step` places from the open one in the list (the first or the last while none is
/// open), among those with unread messages with `unread`.
function move(to, step, unread) {
  const listed = to.listed();
  const at = listed.indexOf(to.current());
  const from = at < 0 ? (step > 0 ? -1 : listed.length) : at;
  for (let i = from + step; i >= 0 && i < listed.length; i += step) {
    if (!unread || unreadOf(listed[i]) > 0) return to.open(listed[i]);
  }
  return false;
}

/// Escape: the search, when the focus is in it or nothing else is open; else the thread.
function leave(to, target) {
  const inSearch = !!target.closest?.('[role="search"]');
  if (to.search.active() && (inSearch || !to.current())) {
    to.search.clear();
    if (inSearch) to.search.focus();
    return true;
  }
  if (to.leave()) return true;
  if (to.search.active()) {
    to.search.clear();
    return true;
  }
  return false;
}

/// Dialog "Jump to a conversation": the conversations whose title holds what is typed; Enter opens the
/// first of them.
function jumpDialog(to) {
  const box = el("input", { type: "search", autocomplete: "off", placeholder: "Conversation name",
                            attrs: { "aria-label": "Conversation name" } });
  const found = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Conversations found" } });
  const all = () => session.order.filter((id) => !id.startsWith("self:") && inChosenWorkspace(id));
  const go = (conv) => {
    dialog.close();
    to.open(conv);
  };
  let shown = [];
  function show() {
    const words = box.value.trim().toLowerCase();
    shown = all().filter((id) => titleOf(id).toLowerCase().includes(words));
    replace(found, ...shown.map((id) => el("li", {}, el("button", { type: "button", text: titleOf(id), on: { click: () => go(id) } }))));
    if (!shown.length) found.append(el("li", { class: "empty", text: "No conversation by that name." }));
  }
  box.addEventListener("input", show);
  box.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.isComposing) {
      e.preventDefault();
      if (shown.length) go(shown[0]);
    }
  });
  const dialog = openDialog("Jump to a conversation", field("Conversation name", box), found);
  show();
}

/// Dialog "Keyboard shortcuts".
export function shortcutsDialog() {
  const table = (caption, rows) => el("table", { class: "shortcuts" }, el("caption", { text: caption }),
    el("thead", {}, el("tr", {}, el("th", { scope: "col", text: "Keys" }), el("th", { scope: "col", text: "What they do" }))),
    el("tbody", {}, rows.map(([keys, what]) => el("tr", {}, el("td", {}, el("kbd", { text: keys })), el("td", { text: what })))));
  openDialog("Keyboard shortcuts", table("Anywhere in the window", kShortcuts), table("In a conversation", kConversationKeys));
}
