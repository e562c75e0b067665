// Building the page's elements. Every text, whoever wrote it, is set as textContent or as an attribute's
// value: nothing here parses markup, so a body, a name or an error text can never become elements or script.

/// An element `tag` with `props` and children. props: `text` (textContent), `class`, `on` ({event: handler}),
/// `attrs` ({name: value}, set with setAttribute; handler attributes are refused), any other key a DOM
/// property (`value`, `type`, `disabled`, `hidden`...). Children: elements, or texts set as text nodes;
/// null, undefined and false are skipped.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === "text") node.textContent = String(value);
    else if (key === "class") node.className = value;
    else if (key === "on") for (const [event, handler] of Object.entries(value)) node.addEventListener(event, handler);
    else if (key === "attrs") {
      for (const [name, attr] of Object.entries(value)) {
        if (attr === undefined || attr === null || attr === false) continue;
        if (/^on/i.test(name)) throw new Error(`no handler attributes: ${name}`);
        node.setAttribute(name, attr === true ? "" : String(attr));
      }
    } else node[key] = value;
  }
  append(node, children);
  return node;
}

/// The attributes of an element that shows a text to read or copy (a phrase, a fingerprint, a token) under
/// the name `name`: a read-only textbox, a role that takes a name, where a plain code or span may not carry
/// one (an empty one, before its text comes, would have no name at all).
export function readOnlyText(name) {
  return { role: "textbox", "aria-readonly": "true", "aria-label": name };
}

/// Appends children as el() takes them.
export function append(node, children) {
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return node;
}

/// A button with a visible label and, where it differs, an accessible name of its own.
export function button(label, onClick, { name, cls, disabled } = {}) {
  return el("button", { type: "button", text: label, class: cls, disabled: !!disabled,
                        attrs: { "aria-label": name && name !== label ? name : null }, on: { click: onClick } });
}

/// The text of http: and https: links in `text` as anchors, and of the program's own message and
/// conversation links (velnor://msg/…, velnor://<host>/<workspace>/msg/… and …/channel/…), the rest as text
/// nodes. A link is handed to `openUrl(url)` (which opens a web link through the program's `open_url` and a
/// message link in the window), never followed by the web view; any other scheme stays text.
export function linkedText(text, openUrl) {
  const parts = [];
  let last = 0;
  for (const { url, index } of linksIn(text)) {
    if (index > last) parts.push(text.slice(last, index));
    parts.push(el("a", { text: url, href: "#", attrs: { "data-url": url },
                         on: { click: (e) => { e.preventDefault(); openUrl(url); } } }));
    last = index + url.length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

/// The links the page makes of `text` (web links, and the program's own links to messages and channels),
/// in order, each {url, index}: a trailing stop, comma or closing bracket is not part of a link.
export function linksIn(text) {
  const pattern = /\b(?:https?:\/\/|velnor:\/\/(?:msg\/|[^\s<>"'/]+\/[^\s<>"'/]+\/(?:msg|channel)\/))[^\s<>"']+/gi;
  return [...String(text).matchAll(pattern)].map((match) => ({ url: match[0].replace(/[.,;:!?)\]]+$/, ""), index: match.index }));
}

/// A count with its noun: "1 member", "2 members" (the noun's plural is the noun and "s").
export function counted(n, noun) {
  return `${n} ${n === 1 ? noun : `${noun}s`}`;
}

/// Removes every child of `node` and appends `children`.
export function replace(node, ...children) {
  node.replaceChildren();
  return append(node, children);
}
