// Finding the window's elements the way a person with a screen reader does: by role and accessible name.
// The function below runs in the page (WebDriver's execute script) and follows the accessible-name rules
// the window relies on: aria-labelledby, then aria-label, then a label of a form control, then alt or
// title, and for roles whose name comes from their content (buttons, links, headings, list items,
// articles and the like) the element's visible text. Hidden elements (display none, visibility hidden,
// aria-hidden, or inside a closed dialog) are not found. The role is the explicit one, else the
// element's implicit role.

/// A name to look for: an exact text, or { startsWith }, { endsWith }, { includes } or { matches } (a
/// regular expression's source).
export function nameMatcher(name) {
  if (name === undefined || name === null) return null;
  if (typeof name === "string") return { exact: name };
  if (name instanceof RegExp) return { matches: name.source, flags: name.flags };
  return name;
}

// Runs in the page: (role, matcher, within) → the matching elements, in document order.
export function findByRoleInPage(role, matcher, within) {
  const squash = (text) => (text || "").replace(/\s+/g, " ").trim();
  const implicitRole = (el) => {
    const tag = el.localName;
    if (tag === "button") return "button";
    if (tag === "a") return el.hasAttribute("href") ? "link" : "";
    if (tag === "textarea") return "textbox";
    if (tag === "select") return el.multiple ? "listbox" : "combobox";
    if (tag === "input") {
      const type = (el.getAttribute("type") || "text").toLowerCase();
      if (["button", "submit", "reset", "image"].includes(type)) return "button";
      if (type === "checkbox") return "checkbox";
      if (type === "radio") return "radio";
      if (type === "number") return "spinbutton";
      if (type === "search") return "searchbox";
      if (type === "range") return "slider";
      if (type === "file" || type === "hidden") return "";
      return "textbox";
    }
    if (/^h[1-6]$/.test(tag)) return "heading";
    if (tag === "ul" || tag === "ol") return "list";
    if (tag === "li") return "listitem";
    if (tag === "nav") return "navigation";
    if (tag === "main") return "main";
    if (tag === "dialog") return "dialog";
    if (tag === "article") return "article";
    if (tag === "form") return "form";
    if (tag === "img") return "img";
    if (tag === "section") return el.hasAttribute("aria-label") || el.hasAttribute("aria-labelledby") ? "region" : "";
    if (tag === "output") return "status";
    if (tag === "p") return "paragraph";
    if (tag === "code") return "code";
    return "";
  };
  const roleOf = (el) => (el.getAttribute("role") || "").split(/\s+/)[0] || implicitRole(el);
  const fromContent = new Set([
    "button", "link", "heading", "listitem", "option", "tab", "menuitem", "checkbox", "radio", "switch",
    "cell", "row", "treeitem", "tooltip", "status", "alert",
  ]);
  const hidden = (el) => {
    for (let e = el; e; e = e.parentElement) {
      if (e.getAttribute && e.getAttribute("aria-hidden") === "true") return true;
      if (e.hidden) return true;
      if (e.localName === "dialog" && !e.open) return true;
      const style = getComputedStyle(e);
      if (style.display === "none" || style.visibility === "hidden") return true;
    }
    return false;
  };
  const textOf = (node) => {
    if (node.nodeType === Node.TEXT_NODE) return node.textContent;
    if (node.nodeType !== Node.ELEMENT_NODE || hidden(node)) return "";
    if (node.hasAttribute("aria-label")) return node.getAttribute("aria-label");
    if (node.localName === "img") return node.getAttribute("alt") || "";
    let text = "";
    for (const child of node.childNodes) text += textOf(child);
    return text;
  };
  const nameOf = (el) => {
    const labelledby = el.getAttribute("aria-labelledby");
    if (labelledby) {
      const parts = labelledby.split(/\s+/).map((id) => document.getElementById(id));
      const text = squash(parts.map((p) => (p ? p.textContent : "")).join(" "));
      if (text) return text;
    }
    const label = el.getAttribute("aria-label");
    if (label && squash(label)) return squash(label);
    if (el.labels && el.labels.length) return squash([...el.labels].map((l) => l.textContent).join(" "));
    if (el.localName === "img" && el.hasAttribute("alt")) return squash(el.getAttribute("alt"));
    if (fromContent.has(roleOf(el))) {
      const text = squash(textOf(el));
      if (text) return text;
    }
    if (el.hasAttribute("title")) return squash(el.getAttribute("title"));
    if (el.hasAttribute("placeholder")) return squash(el.getAttribute("placeholder"));
    return "";
  };
  const fits = (name) => {
    if (!matcher) return true;
    if (matcher.exact !== undefined) return name === matcher.exact;
    if (matcher.startsWith !== undefined && !name.startsWith(matcher.startsWith)) return false;
    if (matcher.endsWith !== undefined && !name.endsWith(matcher.endsWith)) return false;
    if (matcher.includes !== undefined && !name.includes(matcher.includes)) return false;
    if (matcher.matches !== undefined && !new RegExp(matcher.matches, matcher.flags || "").test(name)) return false;
    return true;
  };
  const root = within || document;
  const found = [];
  for (const el of root.querySelectorAll("*")) {
    if (roleOf(el) !== role) continue;
    if (hidden(el)) continue;
    if (fits(nameOf(el))) found.push(el);
  }
  return found;
}
