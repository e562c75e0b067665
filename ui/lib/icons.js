// The window's icons: small line drawings made as SVG elements (never parsed from text), and the buttons
// that show one in place of a label. An icon is decoration: the button carries its words as its accessible
// name and as its tooltip, so a listener hears them and a pointer shows them.
import { el } from "./dom.js";

const kSvg = "http://www.w3.org/2000/svg";

/// Each icon as the path data of a 24 × 24 drawing, stroked; `dot:` entries are filled circles (x, y, r).
const kIcons = {
  pin: ["M9 3h6", "M10 3v6l-4 4h12l-4-4V3", "M12 13v8"],
  settings: ["M4 7h9", "M17 7h3", "M4 17h3", "M11 17h9", "dot:15 7 2.2", "dot:9 17 2.2"],
  addPerson: ["M3 20c0-3.3 2.7-6 6-6s6 2.7 6 6", "dot:9 8 3.4", "M19 7v6", "M16 10h6"],
  more: ["dot:5 12 1.7", "dot:12 12 1.7", "dot:19 12 1.7"],
  plus: ["M12 5v14", "M5 12h14"],
  bookmark: ["M7 3h10v18l-5-4-5 4z"],
  browse: ["M9 4L7 20", "M17 4l-2 16", "M4 9h16", "M3 15h16"],
  attach: ["M16 7l-7 7a2 2 0 0 0 3 3l7-7a4 4 0 0 0-6-6l-7 7a6 6 0 0 0 8.5 8.5L20 14"],
  clock: ["M12 3a9 9 0 1 0 0.01 0z", "M12 7v5l3 2"],
  timer: ["M7 3h10", "M7 21h10", "M8 3c0 5 8 5 8 9s-8 4-8 9", "M16 3c0 5-8 5-8 9s8 4 8 9"],
  popOut: ["M14 4h6v6", "M20 4l-8 8", "M18 14v6H4V6h6"],
  close: ["M6 6l12 12", "M18 6L6 18"],
  send: ["M4 11l16-7-7 16-2-7z", "M11 13l9-9"],
  join: ["M10 4h9v16h-9", "M3 12h11", "M10 8l4 4-4 4"],
  invitations: ["M3 6h18v12H3z", "M3 6l9 7 9-7"],
  reorder: ["M8 4v16", "M4 8l4-4 4 4", "M16 20V4", "M12 16l4 4 4-4"],
  check: ["M4 12.5l4.5 4.5L19 7"],
  checks: ["M2 12.5l4.5 4.5L16 7.5", "M11 16.5l0.5 0.5L22 7.5"],
  sending: ["M12 4a8 8 0 1 0 0.01 0z", "M12 8v4l2.5 1.5"],
  reply: ["M10 6l-6 6 6 6", "M4 12h10a6 6 0 0 1 6 6v1"],
  thread: ["M4 5h16v11H10l-5 4v-4H4z", "M8 9h8", "M8 12h5"],
  react: ["M12 3a9 9 0 1 0 0.01 0z", "M8.5 14.5c1.8 2 5.2 2 7 0", "dot:9 9.5 1.2", "dot:15 9.5 1.2"],
  edit: ["M4 20l1-4L16 5l3 3L8 19z", "M14 7l3 3"],
  trash: ["M4 7h16", "M9 7V4h6v3", "M6 7l1 13h10l1-13", "M10 11v6", "M14 11v6"],
  sparkle: ["M12 3v5", "M12 16v5", "M3 12h5", "M16 12h5", "M6 6l2.5 2.5", "M15.5 15.5L18 18", "M6 18l2.5-2.5", "M15.5 8.5L18 6"],
};

/// The icon `name`, hidden from the accessibility tree (its button or its words say what it means).
export function icon(name, cls = "icon") {
  const svg = document.createElementNS(kSvg, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  svg.setAttribute("class", cls);
  svg.setAttribute("aria-hidden", "true");
  svg.setAttribute("focusable", "false");
  for (const part of kIcons[name] || []) {
    let shape;
    if (part.startsWith("dot:")) {
      const [x, y, r] = part.slice(4).split(" ");
      shape = document.createElementNS(kSvg, "circle");
      shape.setAttribute("cx", x);
      shape.setAttribute("cy", y);
      shape.setAttribute("r", r);
      shape.setAttribute("class", "filled");
    } else {
      shape = document.createElementNS(kSvg, "path");
      shape.setAttribute("d", part);
    }
    svg.append(shape);
  }
  return svg;
}

/// A button that shows the icon `iconName` and is named `name` (its accessible name and its tooltip).
/// `text` adds a visible label beside the icon.
export function iconButton(iconName, name, onClick, { cls, text } = {}) {
  return el("button", { type: "button", class: ["icon-button", cls].filter(Boolean).join(" "), title: name,
                        attrs: { "aria-label": name }, on: { click: onClick } },
            icon(iconName), text ? el("span", { class: "icon-text", text }) : null);
}
