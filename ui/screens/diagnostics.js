// The diagnostics view: the program's state as its commands report it, each fact said in a sentence with
// the raw records one click away; the profile's state with the way out of a degraded profile (retry,
// restore from a backup) and of one that its recovery phrase opens, locked or with a stored key that does
// not open it (the phrase, or a reset); and the events as they arrive.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent, onEvent } from "../lib/events.js";
import { readProfile } from "../lib/profile.js";
import { openDialog, field, confirmDialog } from "../lib/dialog.js";
import { formatSize } from "../lib/files.js";
import { clockTime } from "../lib/time.js";
import { eventWords } from "./diagnostics/event_words.js";
import { managementSession } from "./diagnostics/management.js";
import { assistantTestEvent } from "./diagnostics/assistant_event.js";

/// The events kept in the view, newest first.
const kShownEvents = 50;
/// The commands whose answers the view reads, with the arguments they take.
const kQueries = [
  ["app_version"], ["version"], ["desktop_info"], ["media_diagnostics"], ["list_local_profiles"], ["profile_state"],
  ["profile_degraded"], ["recovery_state"], ["get_server_config"], ["http_url"], ["kc_url"], ["connection_closed"],
  ["metrics"], ["is_first_device"], ["self_role"], ["posture"], ["plugin_native_invoke", { pluginId: "sync", cmd: "status" }],
  ["server_meta"],
];
/// The queries the running core answers: only an open profile has one, so they are not asked otherwise.
const kCoreQueries = new Set(["connection_closed", "metrics", "is_first_device", "self_role", "posture"]);

function show(value) {
  return typeof value === "string" ? value : JSON.stringify(value, null, 1);
}

/// The most characters of one event the view keeps (a message event carries its file whole).
const kShownEventChars = 2000;

// The events are gathered from the start, whether the view is open or not: each in words, its record
// (cut to kShownEventChars) kept beside them.
const seen = [];
function keep(name, payload) {
  const record = `${name} ${show(payload)}`;
  seen.unshift({ at: clockTime(), words: eventWords(name, payload),
                 record: record.length > kShownEventChars ? `${record.slice(0, kShownEventChars)}…` : record });
  if (seen.length > kShownEvents) seen.length = kShownEvents;
}
/// An event as the view lists it: its time and words, its record one click away.
const eventEntry = (e) => el("li", {}, el("span", { text: `${e.at} ${e.words}` }), " ",
                             el("details", { class: "raw-event" }, el("summary", { text: "Raw record" }), el("code", { text: e.record })));
onUiEvent("*", (event) => keep("velnor://event", event));
for (const name of ["velnor://open-url", "velnor://notify-open", "velnor://update-progress", "velnor://assistant"])
  onEvent(name, (payload) => keep(name, payload));

const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
/// `text` ended as a sentence: with a full stop unless it ends with one of its own.
const sentence = (text) => (/[.!?]$/.test(text) ? text : `${text}.`);

/// The facts in sentences, from the answers by command name (an answer is {value} or {error}).
function sentences(a) {
  const v = (name) => (a[name] && "value" in a[name] ? a[name].value : undefined);
  const lines = [];
  if (v("app_version") !== undefined) {
    const p = v("version");
    lines.push(`Velnor ${v("app_version")}${p ? ` speaks protocol version ${p.protocolVersion} and accepts servers from version ${p.minSupported}` : ""}.`);
  }
  const layer = v("media_diagnostics");
  if (layer) lines.push(`It draws its window with ${String(layer).trim().replace(/^shell: /, "")}.`);
  const state = v("profile_state");
  if (state) {
    const words = { open: "is open", opening: "is opening", locked: "is locked: its key is missing from the key store",
                    degraded: "could not be opened" }[state.state] || `is ${state.state}`;
    lines.push(sentence(`The profile "${state.profileId}" ${words}${state.error ? `: ${state.error}` : ""}`));
  }
  const open = state && state.state === "open";
  const profiles = v("list_local_profiles");
  if (Array.isArray(profiles)) {
    const total = profiles.reduce((sum, p) => sum + Number(p.sizeBytes || 0), 0);
    lines.push(`${plural(profiles.length, "profile")} on this computer ${profiles.length === 1 ? "takes" : "take"} ${formatSize(total)}.`);
  }
  const doc = v("server_meta");
  if (doc && typeof doc === "object") {
    const issuer = typeof doc.oidc_issuer === "string" && doc.oidc_issuer ? `signs people in with ${doc.oidc_issuer}` : "has no identity provider";
    lines.push(`The server speaks protocol version ${JSON.stringify(doc.protocol_version)} and ${issuer}.`);
  }
  const server = v("get_server_config");
  const web = server && (v("http_url") || server.serverUrl);
  if (!server) lines.push("No server is set.");
  else if (open) lines.push(`It connects to ${server.wsUrl}, with the server's web address at ${web}.`);
  else lines.push(`Its server is ${server.wsUrl}, with its web address at ${web}: it connects once the profile is open.`);
  if (v("kc_url")) lines.push(`Sign-in with an identity provider goes to ${v("kc_url")}.`);
  const closed = v("connection_closed");
  if (closed !== undefined) lines.push(closed ? "The link to the server is closed." : "The link to the server is up.");
  const m = v("metrics");
  if (m) {
    lines.push(`Since its core started it took in ${plural(m.messagesProcessed, "message")}: ` +
               `${m.undecryptable} could not be decrypted, ${plural(m.welcomeFailed, "invitation")} to a group could not be joined, ` +
               `and ${m.unsupported} carried nothing it can show.`);
  }
  if (v("is_first_device") !== undefined)
    lines.push(v("is_first_device") ? "This device registered the account: it is its first device."
                                    : "This run of Velnor did not register the account's first device here.");
  if (v("self_role")) lines.push(`The account's role on the server is ${v("self_role")}, and the server's posture ${v("posture")}.`);
  const sync = v("plugin_native_invoke");
  if (sync) lines.push(sync.enabled ? "Settings sync is on." : "Settings sync is off.");
  const failed = Object.entries(a).filter(([, r]) => "error" in r).map(([name, r]) => `${name} (${r.error})`);
  if (failed.length) lines.push(`Not answered: ${failed.join("; ")}.`);
  return lines;
}

/// What the window sees of cameras, microphones and speakers, reported to the program's log
/// (`media_probe_result`) and said in words.
async function mediaProbe() {
  let words;
  try {
    if (!navigator.mediaDevices || !navigator.mediaDevices.enumerateDevices) {
      words = "This window sees no media devices: the web view offers none.";
    } else {
      const devices = await navigator.mediaDevices.enumerateDevices();
      const count = (kind) => devices.filter((d) => d.kind === kind).length;
      words = `This window sees ${plural(count("videoinput"), "camera")}, ${plural(count("audioinput"), "microphone")} and ${plural(count("audiooutput"), "speaker")}.`;
    }
  } catch (error) {
    words = `The window could not list its media devices: ${error && error.message ? error.message : error}`;
  }
  try {
    await call("media_probe_result", { msg: words });
  } catch (error) {
    console.error(`media_probe_result: ${error}`);
  }
  return words;
}

/// The view in a region "Profile state"; `onOpened` is called once the profile opens after a retry.
export function diagnosticsView({ onOpened } = {}) {
  const errors = errorRegion();
  const profileLine = el("p", { class: "profile-line", text: "Profile: asking…" });
  const facts = el("ul", { class: "diagnostic-facts", attrs: { role: "list", "aria-label": "What the program reports" } });
  const state = el("dl", { class: "state" });
  const events = el("ol", { class: "events", attrs: { "aria-label": "Events" } });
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
  const locked = lockedPanel(errors);
  // The view scrolls: it takes the focus, so that the keyboard scrolls it too.
  const view = el("section", { class: "diagnostics", tabIndex: 0, attrs: { role: "region", "aria-label": "Profile state" } },
                  el("h2", { text: "Diagnostics" }), profileLine, el("div", { class: "actions" }, retry, restore),
                  locked.node, errors.node, el("h3", { text: "Program" }), facts,
                  el("details", {}, el("summary", { text: "Raw records" }), state),
                  el("h3", { text: "Events" }), events,
                  // A developer's controls, on an open profile's view (reached from the main view) only.
                  onOpened ? null : [el("h3", { text: "For developers" }), managementSession(), assistantTestEvent()]);

  async function refresh() {
    const profile = await readProfile();
    profileLine.textContent = `Profile ${profile.line.replace(/^profile /, "")}`;
    const degraded = profile.profile && profile.profile.state === "degraded";
    retry.hidden = !degraded && !profile.error;
    restore.hidden = !degraded;
    locked.show(profile.profile);
    const open = profile.profile && profile.profile.state === "open";
    const answers = {};
    const rows = [];
    for (const [command, args] of kQueries) {
      if (!open && kCoreQueries.has(command)) continue;
      try {
        answers[command] = { value: await velnor.invoke(command, args || {}) };
        rows.push(el("dt", { text: command }), el("dd", { text: show(answers[command].value) }));
      } catch (error) {
        answers[command] = { error: show(error) };
        rows.push(el("dt", { text: command }), el("dd", { text: show(error), class: "failed" }));
      }
    }
    replace(state, ...rows);
    replace(facts, ...sentences(answers).map((line) => el("li", { text: line })));
    mediaProbe().then((words) => facts.append(el("li", { text: words })));
    replace(events, ...seen.map(eventEntry));
    if (profile.profile && profile.profile.state === "open" && onOpened) onOpened();
  }
  refresh();
  return view;
}

// A profile its recovery phrase opens (its key missing from the key store, or a stored key that does not
// open it, while its recovery sidecar is there): opened with the phrase, whose key then goes into the key
// store, or reset, which deletes it. Both end in a restart of the program.
function lockedPanel(errors) {
  const phrase = el("textarea", { rows: 2, autocomplete: "off", spellcheck: false, attrs: { "aria-label": "Recovery phrase" } });
  const status = el("p", { class: "note", attrs: { role: "status" } });
  const why = el("p");
  const node = el("div", { class: "locked", hidden: true, attrs: { role: "group", "aria-label": "Locked profile" } },
                  why,
                  el("form", { on: { submit: async (e) => {
                    e.preventDefault();
                    if (!phrase.value.trim()) {
                      errors.show("Enter the profile's recovery phrase.");
                      return;
                    }
                    status.textContent = "Opening the profile; Velnor restarts…";
                    const done = await attempt(errors, () => call("recover_profile", { phrase: phrase.value }, "opening the profile"));
                    phrase.value = "";
                    if (done === undefined) status.textContent = "";
                  } } }, field("Recovery phrase", phrase), el("button", { type: "submit", text: "Unlock with the recovery phrase" })),
                  button("Reset this profile", () => confirmDialog("Reset this profile",
                    "Without its recovery phrase this profile cannot be opened again. Resetting deletes it with every message it holds on this computer; Velnor restarts and opens the profile \"default\".",
                    "Delete it and restart", () => attempt(errors, async () => {
                      status.textContent = "Velnor restarts…";
                      await call("reset_recovery_profile", {}, "resetting the profile");
                      return true;
                    }))),
                  status);
  /// Shown for a profile state that the phrase opens.
  function show(state) {
    node.hidden = !(state && (state.recoverable || state.state === "locked"));
    why.textContent = state && state.state === "locked"
      ? "This profile is locked: the key store no longer holds its key. Open it with its recovery phrase, or reset it."
      : "This profile is locked: the key store holds a key that does not open it. Open it with its recovery phrase, which puts its own key in the key store, or reset it.";
  }
  return { node, show };
}
