// A developer's part of the diagnostics: the session of the server's management pages.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";

/// The session of the server's management pages, kept in this profile: kept, forgotten, and whether one is
/// kept; its token is never shown.
export function managementSession() {
  const errors = errorRegion();
  const status = statusLine();
  status.say("Asking…");
  const token = el("input", { type: "password", autocomplete: "off", attrs: { "aria-label": "Management session token" } });
  async function load() {
    const kept = await attempt(errors, () => call("load_mgmt_session"));
    status.say(kept === undefined ? "" : kept ? "A management session is kept for this profile." : "No management session is kept.");
  }
  load();
  return el("div", { class: "subsection", attrs: { role: "group", "aria-label": "Management session" } },
            el("h4", { text: "Management session" }), status.node,
            el("form", { class: "inline-form", on: { submit: async (e) => {
              e.preventDefault();
              const done = await attempt(errors, () => call("save_mgmt_session", { token: token.value }, "keeping the management session"));
              token.value = "";
              if (done !== undefined) load();
            } } }, field("Management session token", token), el("button", { type: "submit", text: "Keep this session" })),
            button("Forget the management session", async () => {
              if (await attempt(errors, () => call("clear_mgmt_session")) !== undefined) load();
            }),
            errors.node);
}
