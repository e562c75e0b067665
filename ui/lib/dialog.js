// Modal dialogs: a <dialog> named by its title, closed with Escape or its Close button; focus goes to its
// first field and back where it was when it closes (to the same control of the same message when the
// message was drawn anew meanwhile, to the message when the control is gone). Escape in a filled search
// field empties it first; the next Escape closes the dialog (WebKit's search field keeps every Escape for
// itself, so the dialog would never hear it).
import { el, button } from "./dom.js";
import { focusSpot, focusAgain } from "./focus_spot.js";

/// Opens a dialog titled `title` holding `content` (elements); answers {node, close}.
export function openDialog(title, ...content) {
  const opener = focusSpot();
  const node = el("dialog", { class: "dialog", attrs: { "aria-label": title } },
                  el("h2", { text: title }), ...content);
  const close = () => {
    if (node.open) node.close();
    node.remove();
    if (opener && !focusAgain(opener)) opener.node.parentElement?.closest("[tabindex]")?.focus();
  };
  node.append(el("div", { class: "dialog-actions" }, button("Close", close)));
  node.addEventListener("cancel", (e) => { e.preventDefault(); close(); });
  node.addEventListener("keydown", (e) => {
    if (e.key !== "Escape" || e.defaultPrevented || e.isComposing) return;
    e.preventDefault();
    const field = e.target;
    if (field.localName === "input" && field.type === "search" && field.value) {
      field.value = "";
      field.dispatchEvent(new Event("input", { bubbles: true }));
    } else {
      close();
    }
  });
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
