// The profiles on this computer: one per account, each with its own encrypted database. Listed with their
// size (`list_local_profiles`), one opened by its account's address (`select_profile`: a profile never
// used before is made; a locked one makes Velnor restart into it), one deleted with everything it holds
// (`delete_local_profiles`: the one in use makes Velnor restart on the profile "default"). Every change
// says beforehand what happens to the program.
import { el, button, replace } from "./dom.js";
import { call, errorRegion, attempt, statusLine } from "./calls.js";
import { field, confirmDialog } from "./dialog.js";

import { formatSize } from "./files.js";

/// The page starts over on the profile just opened: its core, its account and its conversations.
function startOver() {
  location.reload();
}

/// The panel: {node, load}.
export function profilesPanel() {
  const errors = errorRegion();
  const list = el("ul", { class: "profiles", attrs: { role: "list", "aria-label": "Profiles" } });
  const status = statusLine();
  const address = el("input", { type: "email", autocomplete: "email", attrs: { "aria-label": "Account's e-mail address" } });

  async function load() {
    const profiles = await attempt(errors, () => call("list_local_profiles", {}, "listing the profiles"));
    if (!profiles) return;
    replace(list, ...profiles.map((p) => el("li", {},
      el("span", { text: `${p.id}${p.active ? " (in use)" : ""}, ${formatSize(Number(p.sizeBytes))}` }), " ",
      p.active ? null : button("Open", () => open(p.id), { name: `Open the profile ${p.id}` }), " ",
      button("Delete", () => remove(p), { name: `Delete the profile ${p.id}` }))));
    if (!profiles.length) list.append(el("li", { text: "No profile yet." }));
  }

  async function open(email) {
    status.say("Opening the profile…");
    const done = await attempt(errors, () => call("select_profile", { email }, "opening the profile"));
    if (done === undefined) {
      status.say("");
      return;
    }
    startOver();
  }

  function remove(p) {
    const words = p.active
      ? `Delete the profile ${p.id}, which is in use, with every message it holds on this computer? Its account stays on the server. Velnor restarts and opens the profile "default".`
      : `Delete the profile ${p.id} with every message it holds on this computer? Its account stays on the server.`;
    confirmDialog(`Delete the profile ${p.id}`, words, p.active ? "Delete it and restart" : "Delete the profile", () => attempt(errors, async () => {
      if (p.active) status.say("Velnor restarts…");
      const warnings = await call("delete_local_profiles", { ids: [p.id] }, "deleting the profile");
      status.say(warnings && warnings.length ? warnings.join(" ") : `The profile ${p.id} was deleted.`);
      await load();
      return true;
    }));
  }

  const node = el("div", { class: "profiles-panel" },
                  el("p", { class: "note", text: "Each account you use on this computer has a profile of its own. Opening another one signs you in to its messages; when it is locked, Velnor restarts into it." }),
                  list,
                  el("form", { class: "inline-form", on: { submit: (e) => {
                    e.preventDefault();
                    const wanted = address.value.trim();
                    if (!wanted) {
                      errors.show("Enter the e-mail address of the account whose profile to open.");
                      return;
                    }
                    open(wanted);
                  } } }, field("Account's e-mail address", address), el("button", { type: "submit", text: "Open this profile" })),
                  status.node, errors.node);
  load();
  return { node, load };
}
