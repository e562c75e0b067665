// A log of messages as one Tab stop (a roving tabindex, as listboxes and grids have): one message at a time
// takes Tab, the current one (the newest, until the person moves to another); Up and Down move the focus
// from message to message, Home and End to the first and the last shown; the controls of a message (its
// sender's name, its links, reactions and actions) take Tab only while it is the current one, so that Tab
// goes from the message into its controls and then on out of the log. The log says so: its keys in
// `aria-keyshortcuts`, and a description in words.
import { el } from "./dom.js";

/// The keys that move between messages, as `aria-keyshortcuts` names them.
export const kMessageKeys = "ArrowUp ArrowDown Home End";
/// What the keys do, said to whoever enters the log.
export const kMessageKeysWords = "Up and Down arrows move from message to message, Home and End to the first and the last; " +
  "Tab goes into the message's actions.";

/// What takes Tab inside a message unless the log takes it away.
const kControls = "a[href], button, input, select, textarea, summary, [tabindex]";
const kArticle = "article[data-message-id]";

let described = 0;

/// Makes `log` (an element whose children are, among others, the message articles) one Tab stop. Answers
/// {description (the words, an element to put in the page), focus() (focuses the current message, or the
/// log while it has none)}.
export function rovingMessages(log) {
  const description = el("p", { hidden: true, id: `message-keys-${++described}`, text: kMessageKeysWords });
  log.setAttribute("aria-keyshortcuts", kMessageKeys);
  log.setAttribute("aria-describedby", description.id);
  log.tabIndex = 0;
  let current = null;
  // Whether the current message is the newest: then a newer one, once it comes, takes its place (unless
  // the focus is in the log, which is left where it is).
  let newest = true;

  const articles = () => [...log.querySelectorAll(`:scope > ${kArticle}:not([hidden])`)];
  // Takes Tab from the controls under `node` (each keeps, in data-rove, the tabindex it had).
  function quiet(node) {
    for (const control of [node, ...node.querySelectorAll(kControls)]) {
      if (!control.matches(kControls) || control.matches(kArticle) || control.dataset.rove !== undefined || control.tabIndex < 0) continue;
      control.dataset.rove = control.getAttribute("tabindex") ?? "";
      control.tabIndex = -1;
    }
  }
  function wake(node) {
    for (const control of node.querySelectorAll("[data-rove]")) {
      const was = control.dataset.rove;
      delete control.dataset.rove;
      if (was === "") control.removeAttribute("tabindex");
      else control.setAttribute("tabindex", was);
    }
  }
  function makeCurrent(article) {
    if (article === current) return;
    if (current && current.isConnected) {
      current.tabIndex = -1;
      quiet(current);
    }
    current = article;
    if (article) {
      article.tabIndex = 0;
      wake(article);
    }
    log.tabIndex = article ? -1 : 0;
  }

  // What is drawn, or drawn anew, takes no Tab but on the current message; the current message drawn anew
  // is the current one again, and one that left gives its place to the newest.
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const added of change.addedNodes) {
        if (added.nodeType !== Node.ELEMENT_NODE || (current && current.contains(added))) continue;
        quiet(added);
        if (added.matches(kArticle) && added !== current) added.tabIndex = -1;
      }
    }
    const all = articles();
    const last = all[all.length - 1] || null;
    if (current && !current.isConnected) {
      const id = current.dataset.messageId;
      current = null;
      makeCurrent(all.find((a) => a.dataset.messageId === id) || last);
    } else if (!current || (newest && !log.contains(document.activeElement))) {
      makeCurrent(last);
    }
  }).observe(log, { childList: true, subtree: true });

  log.addEventListener("focusin", (e) => {
    const article = e.target.closest(kArticle);
    if (!article || article.parentElement !== log) return;
    makeCurrent(article);
    const all = articles();
    newest = article === all[all.length - 1];
  });
  log.addEventListener("keydown", (e) => {
    if (!["ArrowUp", "ArrowDown", "Home", "End"].includes(e.key) || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    if (e.target !== log && (!e.target.matches(kArticle) || e.target.parentElement !== log)) return;
    const all = articles();
    if (!all.length) return;
    const at = all.indexOf(e.target);
    let next;
    if (e.key === "Home") next = all[0];
    else if (e.key === "End" || at < 0) next = all[all.length - 1];
    else next = all[Math.min(Math.max(at + (e.key === "ArrowUp" ? -1 : 1), 0), all.length - 1)];
    e.preventDefault();
    next.focus();
  });

  return {
    description,
    focus() {
      if (current && current.isConnected) current.focus();
      else log.focus();
    },
  };
}
