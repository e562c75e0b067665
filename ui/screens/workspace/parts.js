// What the workspace page's sections share: a section as a region named by its title.
import { el } from "../../lib/dom.js";

/// A section of the workspace page: a region named `title`, with its heading and content.
export function section(title, ...content) {
  return el("section", { class: "ws-section", attrs: { role: "region", "aria-label": title } },
            el("h3", { text: title }), ...content);
}

/// The handler of a small form: `work()` in place of the page's navigation.
export const onSubmit = (work) => ({ submit: (e) => { e.preventDefault(); work(); } });
