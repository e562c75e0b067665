// Dialog "GIF": a search of the organisation's GIF service through the server (`giphy_search`), each result
// named by its title; a chosen one is sent as its link. Where the organisation has GIF search off
// (`get_org_settings`: giphyEnabled), the dialog says so; where it holds no key for the service
// (giphyKeyed), it says so and offers to set one (`set_giphy_key`), which the server lets only an
// organisation administrator do.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";

/// Opens the dialog; `onPick(gif)` gets the chosen {id, url, preview, title}.
export async function gifDialog(onPick) {
  const errors = errorRegion();
  const body = el("div", {}, el("p", { text: "Reading the organisation's settings…" }));
  const dialog = openDialog("GIF", body, errors.node);
  const settings = await attempt(errors, () => call("get_org_settings", {}, "reading the organisation's settings"));
  if (settings && settings.giphyKeyed && settings.giphyEnabled !== false) {
    const box = el("input", { type: "search", autocomplete: "off" });
    const results = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "GIFs" } });
    const search = async (e) => {
      e.preventDefault();
      if (!box.value.trim()) return;
      const gifs = await attempt(errors, () => call("giphy_search", { query: box.value.trim() }, "searching GIFs"));
      if (gifs === undefined) return;
      replace(results, ...gifs.map((g) => el("li", {}, button(g.title || g.url, () => { dialog.close(); onPick(g); },
                                                                { name: `Send ${g.title || "the GIF"}` }))));
      if (!gifs.length) results.append(el("li", { text: "No GIF found." }));
    };
    replace(body, el("form", { class: "field-row", on: { submit: search } }, field("Search GIFs", box),
                     el("button", { type: "submit", text: "Search" })), results);
    box.focus();
    return;
  }
  if (settings && settings.giphyEnabled === false) {
    replace(body, el("p", { text: "GIF search is off in this organisation. An organisation administrator can turn it on." }));
    return;
  }
  const key = el("input", { type: "password", autocomplete: "off" });
  replace(body, el("p", { text: "The organisation has no key for its GIF service yet. An organisation administrator can set it." }),
          el("form", { class: "field-row", on: { submit: async (e) => {
            e.preventDefault();
            const done = await attempt(errors, () => call("set_giphy_key", { apiKey: key.value }, "setting the GIF service's key"));
            if (done === undefined) return;
            dialog.close();
            gifDialog(onPick);
          } } }, field("GIF service key", key), el("button", { type: "submit", text: "Save the key" })));
}
