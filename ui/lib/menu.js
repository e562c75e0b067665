// A menu button: a button that opens, beneath it, a menu of actions (the ways to start a conversation, what a
// conversation offers beyond its header's buttons). The menu's entries are made when it opens, so each
// says what holds at that moment. Up and Down (Home, End) move along the entries, Enter or a click runs
// one, Escape and Tab close the menu, and so does a click elsewhere; the focus goes back to the button.
import { el, button } from "./dom.js";
import { iconButton } from "./icons.js";

/// The menu of `entries()` (each [label, run, {name}] or null, skipped) behind a button labelled `label`
/// (or showing the icon `icon`, named `name`); `align` "end" opens it under the button's right edge.
/// Answers {node, trigger}.
export function menuButton(entries, { label, name, icon, align = "start", cls } = {}) {
  const trigger = icon ? iconButton(icon, name || label, () => toggle(), { cls })
                       : button(label, () => toggle(), { name, cls });
  trigger.setAttribute("aria-haspopup", "menu");
  trigger.setAttribute("aria-expanded", "false");
  const menu = el("div", { class: `menu menu-${align}`, hidden: true, attrs: { role: "menu", "aria-label": name || label } });
  const node = el("div", { class: "menu-holder" }, trigger, menu);

  const items = () => [...menu.querySelectorAll('[role="menuitem"]')];
  function toggle() {
    if (menu.hidden) open();
    else close(true);
  }
  function open() {
    menu.replaceChildren(...entries().filter(Boolean).map(([text, run, options = {}]) => el("button", {
      type: "button", class: "menu-item", text, tabIndex: -1,
      attrs: { role: "menuitem", "aria-label": options.name && options.name !== text ? options.name : null },
      on: { click: () => { close(true); run(); } } })));
    menu.hidden = false;
    trigger.setAttribute("aria-expanded", "true");
    document.addEventListener("pointerdown", outside, true);
    const first = items()[0];
    if (first) first.focus();
  }
  function close(refocus) {
    if (menu.hidden) return;
    menu.hidden = true;
    trigger.setAttribute("aria-expanded", "false");
    document.removeEventListener("pointerdown", outside, true);
    if (refocus) trigger.focus();
  }
  function outside(e) {
    if (!node.contains(e.target)) close(false);
  }
  menu.addEventListener("keydown", (e) => {
    const all = items();
    const at = all.indexOf(document.activeElement);
    const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1 }[e.key];
    if (next !== undefined && all.length) {
      e.preventDefault();
      all[(next + all.length) % all.length].focus();
    } else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === "Tab") {
      close(false);
    }
  });
  menu.addEventListener("focusout", (e) => { if (!node.contains(e.relatedTarget) && e.relatedTarget) close(false); });
  return { node, trigger, close };
}
