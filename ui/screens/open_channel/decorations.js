// The decorations a message of an open channel shows (its record's "decorations": the JSON array the core
// chose from the channel's script and the message's own), drawn on its article. Every value is taken only
// from the decorations' own vocabulary (a colour, a style, an animation by name): anything else is not
// drawn, so a decoration can style a message and never reach the page's markup or script.
import { el, button } from "../../lib/dom.js";

const kColors = new Set(["red", "teal", "blue", "pink", "gray", "amber", "green", "orange", "purple"]);
const kBorderStyles = new Set(["solid", "dashed", "dotted", "double", "glow"]);
const kTextStyles = new Set(["cursive", "serif", "large", "small", "mono"]);
const kAnimations = new Set(["glow", "pulse", "shake", "bounce", "shimmer", "rainbow"]);
const kEffects = new Set(["sparkle", "fireworks", "confetti"]);
const kCalloutLevels = { info: "Note", success: "Done", warning: "Warning", danger: "Danger" };
const kPaletteColor = /^#[0-9a-fA-F]{6}$/;
/// The decorations drawn on one message at most (the core keeps no more).
const kMostDrawn = 10;

/// The decoration kinds a channel may enable, in their order, with their words.
export const kDecorationKinds = [
  ["background", "Background"], ["border", "Border"], ["text_style", "Text style"], ["flare", "Flare"],
  ["animation", "Animation"], ["effect", "Effect"], ["callout", "Callout"], ["label", "Label"],
  ["spoiler", "Spoiler"], ["highlight", "Highlight"], ["pixel_map", "Pixel map"],
];

/// The decorations of `record`, read from its JSON text; [] when it has none or it does not read.
export function decorationsOf(record) {
  if (!record.decorations) return [];
  try {
    const list = JSON.parse(record.decorations);
    return Array.isArray(list) ? list.filter((d) => d && typeof d === "object" && typeof d.kind === "string").slice(0, kMostDrawn) : [];
  } catch {
    return [];
  }
}

/// Draws `list` on `article` (a message's), whose body paragraph is `body` (or null).
export function decorate(article, body, list) {
  if (!list.length) return;
  const words = [];
  for (const d of list) {
    switch (d.kind) {
      case "background":
        if (kColors.has(d.color)) article.classList.add(`deco-bg-${d.color}`);
        break;
      case "border":
        if (kColors.has(d.color) && kBorderStyles.has(d.style)) article.classList.add(`deco-border-${d.color}`, `deco-border-${d.style}`);
        break;
      case "text_style":
        if (kTextStyles.has(d.style)) article.classList.add(`deco-text-${d.style}`);
        break;
      case "animation":
        if (kAnimations.has(d.name)) article.classList.add(`deco-anim-${d.name}`);
        break;
      case "effect":
        if (kEffects.has(d.name)) words.push(el("span", { class: `deco-effect deco-effect-${d.name}`, text: d.name }));
        break;
      case "flare":
        if (typeof d.emoji === "string" && d.emoji) article.querySelector(":scope > header")?.prepend(el("span", { class: "deco-flare", text: `${d.emoji} ` }));
        break;
      case "label":
        if (typeof d.text === "string" && d.text) {
          words.push(el("span", { class: ["deco-label", kColors.has(d.color) ? `deco-bg-${d.color}` : ""].filter(Boolean).join(" "), text: d.text }));
        }
        break;
      case "callout":
        if (kCalloutLevels[d.level]) {
          article.classList.add("deco-callout", `deco-callout-${d.level}`);
          article.querySelector(":scope > header")?.after(el("p", { class: "deco-callout-title",
            text: typeof d.title === "string" && d.title ? `${kCalloutLevels[d.level]}: ${d.title}` : kCalloutLevels[d.level] }));
        }
        break;
      case "spoiler":
        if (body && !body.hidden) {
          body.hidden = true;
          body.after(button("Show spoiler", (e) => { body.hidden = false; e.currentTarget.remove(); }));
        }
        break;
      case "highlight":
        if (body && typeof d.term === "string" && d.term) highlight(body, d.term, kColors.has(d.color) ? d.color : "amber");
        break;
      case "pixel_map": {
        const map = pixelMap(d);
        if (map) words.push(map);
        break;
      }
      default:
        break;
    }
  }
  if (words.length) article.append(el("div", { class: "decorations", attrs: { role: "group", "aria-label": "Decorations" } }, words));
}

/// Marks each place of `term` (case ignored) in the text nodes of `body`.
function highlight(body, term, color) {
  const wanted = term.toLowerCase();
  const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  for (const node of nodes) {
    const text = node.data;
    const lower = text.toLowerCase();
    let at = lower.indexOf(wanted);
    if (at < 0) continue;
    const parts = [];
    let last = 0;
    while (at >= 0) {
      if (at > last) parts.push(text.slice(last, at));
      parts.push(el("mark", { class: `deco-bg-${color}`, text: text.slice(at, at + term.length) }));
      last = at + term.length;
      at = lower.indexOf(wanted, last);
    }
    if (last < text.length) parts.push(text.slice(last));
    node.replaceWith(...parts);
  }
}

/// A small picture of cells, each a palette colour; null when the map does not read.
function pixelMap(d) {
  const { width, height, palette, pixels } = d;
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 || width > 32 || height > 32) return null;
  if (!Array.isArray(palette) || !palette.every((c) => kPaletteColor.test(c)) || typeof pixels !== "string" ||
      pixels.length !== width * height) return null;
  const canvas = el("canvas", { width, height, class: "deco-pixels", attrs: { role: "img", "aria-label": "Pixel picture" } });
  const g = canvas.getContext("2d");
  for (let i = 0; i < pixels.length; ++i) {
    const c = palette[parseInt(pixels[i], 16)];
    if (!c) return null;
    g.fillStyle = c;
    g.fillRect(i % width, Math.floor(i / width), 1, 1);
  }
  return canvas;
}
