// The pieces the settings' panels are made of: a named section, a checkbox with its label, a choice among
// options, a time in words. Texts are set as text, as everywhere.
import { el } from "./dom.js";

/// A section named `title` (region role through its label) holding `content`.
export function section(title, ...content) {
  return el("section", { class: "settings-section", attrs: { "aria-label": title } }, el("h3", { text: title }), ...content);
}

/// A checkbox named `label`: {input, node}.
export function checkbox(label) {
  const input = el("input", { type: "checkbox", attrs: { "aria-label": label } });
  return { input, node: el("label", { class: "field" }, input, el("span", { text: label })) };
}

/// A select named `label` over `options` ([value, words] pairs).
export function choice(label, options) {
  return el("select", { attrs: { "aria-label": label } },
            options.map(([value, words]) => el("option", { value, text: words })));
}

/// A time in milliseconds since 1970 in words ("never" for 0 and for what Date cannot hold).
export function formatTime(ms) {
  const at = new Date(Number(ms));
  if (!Number(ms) || Number.isNaN(at.getTime())) return "never";
  return at.toLocaleString();
}
