// The home view, shown while no conversation is open: the home streams the person chose (the settings
// document's "home_streams", which the window keeps as a JSON list of conversation ids) offered first,
// each opening its conversation.
import { el, button, replace } from "./dom.js";
import { session, titleOf, onSession } from "./session.js";
import { setting, onSettings } from "./settings_doc.js";

/// The chosen conversations, in their order; [] when the text is empty or not such a list.
export function homeStreams() {
  try {
    const ids = JSON.parse(String(setting("home_streams", "") || "[]"));
    return Array.isArray(ids) ? ids.filter((id) => typeof id === "string") : [];
  } catch {
    return [];
  }
}

/// The view: {node, stop}; `onOpen(conv)` opens a conversation, `stop()` ends its following the settings.
export function homeView(onOpen) {
  const list = el("ul", { class: "home-streams", attrs: { role: "list", "aria-label": "Home streams" } });
  const node = el("div", { class: "placeholder home" }, el("h2", { text: "No conversation open" }),
                  el("p", { text: "Choose a conversation, or start one." }), list);
  function render() {
    const ids = homeStreams().filter((id) => session.metas.has(id) || session.order.includes(id));
    replace(list, ...ids.map((id) => el("li", {}, button(titleOf(id), () => onOpen(id), { name: `Open ${titleOf(id)}` }))));
    list.hidden = !ids.length;
  }
  const offSettings = onSettings(render);
  const offSession = onSession(render);
  function stop() {
    offSettings();
    offSession();
  }
  render();
  return { node, stop };
}
