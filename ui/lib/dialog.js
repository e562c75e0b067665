// Modal dialogs: a <dialog> named by its title, closed with Escape or its Close button; focus goes to its
// first field and back where it was when it closes (to what holds that control, when it can take the
// focus no more).
import { el, button } from "./dom.js";

/// Opens a dialog titled `title` holding `content` (elements); answers {node, close}.
export function openDialog(title, ...content) {
  const returnFocus = document.activeElement;
  const node = el("dialog", { class: "dialog", attrs: { "aria-label": title } },
                  el("h2", { text: title }), ...content);
  const close = () => {
    if (node.open) node.close();
    node.remove();
    if (returnFocus && returnFocus.isConnected) {
      returnFocus.focus();
      // A control drawn only while the pointer was there (a message's actions): its holder takes the focus.
      if (document.activeElement !== returnFocus) returnFocus.parentElement?.closest("[tabindex]")?.focus();
    }
  };
  node.append(el("div", { class: "dialog-actions" }, button("Close", close)));
  node.addEventListener("cancel", (e) => { e.preventDefault(); close(); });
  document.body.append(node);
  node.showModal();
  const first = node.querySelector("input, textarea, select, button");
  if (first) first.focus();
  return { node, close };
}

/// A dialog that asks before something that cannot be undone: `question`, the button `actionLabel` that closes
/// the dialog and runs `action`, and Close, which has the focus, so that Enter does no harm.
export function confirmDialog(title, question, actionLabel, action) {
  const dialog = openDialog(title, el("p", { text: question }), button(actionLabel, () => { dialog.close(); action(); }));
  dialog.node.querySelector(".dialog-actions button").focus();
  return dialog;
}

/// A labelled field: a <label> holding its text and `input`.
export function field(label, input) {
  return el("label", { class: "field" }, el("span", { text: label }), input);
}
