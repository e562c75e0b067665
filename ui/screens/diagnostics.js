// The diagnostics view: the program's state as its commands report it, the profile's state with the way out
// of a degraded profile (retry, restore from a backup), and the events as they arrive.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent, onEvent } from "../lib/events.js";
import { readProfile } from "../lib/profile.js";
import { openDialog, field } from "../lib/dialog.js";

/// The events kept in the view, newest first.
const kShownEvents = 50;
const kQueries = ["app_version", "desktop_info", "media_diagnostics", "list_local_profiles", "profile_state",
                  "profile_degraded", "recovery_state", "get_server_config"];

function show(value) {
  return typeof value === "string" ? value : JSON.stringify(value, null, 1);
}

// The events are gathered from the start, whether the view is open or not.
const seen = [];
function keep(name, payload) {
  seen.unshift(`${new Date().toLocaleTimeString()} ${name} ${show(payload)}`);
  if (seen.length > kShownEvents) seen.length = kShownEvents;
}
onUiEvent("*", (event) => keep("velnor://event", event));
for (const name of ["velnor://open-url", "velnor://notify-open", "velnor://update-progress", "velnor://assistant"])
  onEvent(name, (payload) => keep(name, payload));

/// The view in a region "Profile state"; `onOpened` is called once the profile opens after a retry.
export function diagnosticsView({ onOpened } = {}) {
  const errors = errorRegion();
  const profileLine = el("p", { class: "profile-line", text: "Profile: asking…" });
  const state = el("dl", { class: "state" });
  const events = el("ol", { class: "events" });
  const retry = button("Retry opening the profile", async () => {
    const answer = await attempt(errors, () => call("retry_profile_open", {}, "opening the profile"));
    if (answer !== undefined) await refresh();
  });
  const restore = button("Restore from a backup", async () => {
    await attempt(errors, async () => {
      const picked = await call("pick_backup_file", {}, "choosing a backup");
      if (!picked) return;
      const code = el("input", { type: "password", autocomplete: "off" });
      const dialogErrors = errorRegion();
      const dialog = openDialog("Restore from a backup", el("p", { text: picked }), field("Backup code", code),
                                dialogErrors.node, button("Restore", async () => {
        const done = await attempt(dialogErrors,
                                   () => call("restore_from_backup", { path: picked, code: code.value }, "restoring the backup"));
        if (done === undefined) return;
        dialog.close();
        await refresh();
      }));
    });
  });
  // The view scrolls: it takes the focus, so that the keyboard scrolls it too.
  const view = el("section", { class: "diagnostics", tabIndex: 0, attrs: { role: "region", "aria-label": "Profile state" } },
                  el("h2", { text: "Diagnostics" }), profileLine, el("div", { class: "actions" }, retry, restore),
                  errors.node, el("h3", { text: "Program" }), state, el("h3", { text: "Events" }), events);

  async function refresh() {
    const profile = await readProfile();
    profileLine.textContent = `Profile ${profile.line.replace(/^profile /, "")}`;
    const degraded = profile.profile && profile.profile.state === "degraded";
    retry.hidden = !degraded && !profile.error;
    restore.hidden = !degraded;
    const rows = [];
    for (const command of kQueries) {
      let text;
      let failed = false;
      try {
        text = show(await velnor.invoke(command));
      } catch (error) {
        text = show(error);
        failed = true;
      }
      rows.push(el("dt", { text: command }), el("dd", { text, class: failed ? "failed" : null }));
    }
    replace(state, ...rows);
    replace(events, ...seen.map((line) => el("li", { text: line })));
    if (profile.profile && profile.profile.state === "open" && onOpened) onOpened();
  }
  refresh();
  return view;
}
