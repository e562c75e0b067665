// Settings → The program, what a person sets first: the server (where Velnor connects, another address
// checked before it is kept), updates, startup, the local agents (the MCP server, the assistant), and what
// this desktop gives for calls and location. The protocol versions and the management session are a
// developer's, in Diagnostics.
import { el, button, replace, readOnlyText } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field, confirmDialog } from "../../lib/dialog.js";
import { onEvent } from "../../lib/events.js";
import { section, checkbox, choice } from "../../lib/form.js";
import { formatSize } from "../../lib/files.js";
import { assistantSection } from "./assistant.js";

/// How the updater answers when this build has no release endpoint or key: words, not a failure.
const kUpdatesOff = "updates are off";

function serverSection() {
  const errors = errorRegion();
  const now = statusLine();
  now.say("Asking…");
  const probed = el("div", {});
  const address = el("input", { type: "url", autocomplete: "url", attrs: { "aria-label": "Server address" } });
  attempt(errors, async () => {
    const [config, http, kc] = await Promise.all([call("get_server_config"), call("http_url"), call("kc_url")]);
    now.say((config ? `Velnor connects to ${config.wsUrl}, with its web address at ${http}.` : "No server is set: enter its address below.") +
                      ` Sign-in with an identity provider goes to ${kc || "no address"}.`);
    if (config) address.value = config.serverUrl;
    return true;
  }).then((done) => { if (!done) now.say(""); });
  async function check() {
    replace(probed);
    const url = address.value.trim();
    if (!url) {
      errors.show("Enter the server's address, such as https://velnor.example.org.");
      return;
    }
    const config = await attempt(errors, () => call("probe_server", { url }, "checking the server"));
    if (!config) return;
    replace(probed, el("p", { class: "note", attrs: { role: "status" },
                              text: `${config.serverUrl} is a Velnor server: its socket is ${config.wsUrl}, and ${config.kcUrl ? `its identity provider ${config.kcUrl}` : "it has no identity provider"}.` }),
            button("Use this server", () => confirmDialog("Use this server",
              `Velnor connects to ${config.serverUrl} from now on. Your account is where you registered it: on another server you sign in or register again.`,
              "Connect to it", () => attempt(errors, async () => {
                await call("set_server_config", { config }, "changing the server");
                location.reload();
                return true;
              }))));
  }
  return section("Server", now.node,
                 el("form", { class: "inline-form", on: { submit: (e) => { e.preventDefault(); check(); } } },
                    field("Server address", address), el("button", { type: "submit", text: "Check this server" })),
                 probed, errors.node);
}

function updatesSection() {
  const errors = errorRegion();
  const status = statusLine();
  const notes = el("p", { class: "note", hidden: true });
  const progress = el("progress", { hidden: true, attrs: { "aria-label": "Update download" } });
  const install = button("Install the update", async () => {
    install.disabled = true;
    progress.hidden = false;
    progress.removeAttribute("value");
    status.say("Downloading the update…");
    const done = await attempt(errors, () => call("install_update", {}, "installing the update"));
    // Success restarts the program: only a failure comes back.
    install.disabled = false;
    if (done === undefined) {
      progress.hidden = true;
      status.say("The update was not installed.");
    }
  });
  install.hidden = true;
  const off = onEvent("velnor://update-progress", (p) => {
    if (!progress.isConnected) return off();
    progress.hidden = false;
    if (p && p.total) {
      progress.max = Number(p.total);
      progress.value = Number(p.downloaded);
      status.say(`Downloading the update: ${formatSize(Number(p.downloaded))} of ${formatSize(Number(p.total))}.`);
    } else if (p) {
      status.say(`Downloading the update: ${formatSize(Number(p.downloaded))}.`);
    }
  });
  const check = button("Check for updates", async () => {
    errors.clear();
    status.say("Checking…");
    install.hidden = true;
    notes.hidden = true;
    try {
      const found = await call("check_update", {}, "checking for updates");
      if (!found) {
        const version = await attempt(null, () => call("app_version"));
        status.say(`No release newer than ${version ? `Velnor ${version}` : "this one"} is available.`);
        return;
      }
      status.say(`Version ${found.version} is available.`);
      notes.textContent = found.notes || "";
      notes.hidden = !found.notes;
      install.hidden = false;
    } catch (error) {
      const text = String(error);
      status.say(text.startsWith(kUpdatesOff) ? `${text[0].toUpperCase()}${text.slice(1)}.` : "");
      if (!text.startsWith(kUpdatesOff)) errors.show(text);
    }
  });
  return section("Updates", el("div", { class: "actions" }, check, install), status.node, notes, progress, errors.node);
}

function startupSection() {
  const errors = errorRegion();
  const mode = choice("At start", [["window", "Open the window"], ["tray", "Stay in the tray"]]);
  const autostart = checkbox("Start with the session");
  const show = (s) => {
    if (!s) return;
    if (s.mode) mode.value = s.mode;
    autostart.input.checked = !!s.isEnabled;
    autostart.input.disabled = s.isSupported === false;
  };
  attempt(errors, () => call("startup_settings")).then(show);
  const save = async () => {
    await attempt(errors, () => call("set_startup_settings", { enabled: autostart.input.checked, mode: mode.value },
                                     "saving the startup settings"));
    show(await attempt(null, () => call("startup_settings")));
  };
  mode.addEventListener("change", save);
  autostart.input.addEventListener("change", save);
  return section("Startup", field("At start", mode), autostart.node, errors.node);
}

// The local MCP server. Its switch shows whether the server runs: when the port cannot be had it stays
// off, with the reason beside it, however mcp.json is set.
function mcpSection() {
  const errors = errorRegion();
  const enabled = el("input", { type: "checkbox", attrs: { "aria-label": "MCP server" } });
  const port = el("input", { type: "number", min: 1024, max: 65535, attrs: { "aria-label": "Port", role: "spinbutton" } });
  const token = el("code", { class: "token", attrs: readOnlyText("MCP token") });
  const state = statusLine();
  function show(status) {
    enabled.checked = !!status.enabled && !!status.running;
    if (document.activeElement !== port) port.value = status.port;
    token.textContent = status.token || "(none)";
    state.say(status.running ? `Running on 127.0.0.1:${status.port}` :
      status.enabled && status.lastError ? `Not running: ${status.lastError}` : status.lastError ? `Off. Last failure: ${status.lastError}` : "Off");
  }
  async function load() {
    const status = await attempt(null, () => call("mcp_status", {}, "reading the MCP server's state"));
    if (status) show(status);
  }
  // One configuration at a time, in the order the person made the changes. Leaving the port field and
  // clicking the switch make two changes a moment apart; run side by side, the earlier one could finish
  // last and leave the server as it asked. Each change is taken as the controls stood when it was made.
  let configuring = Promise.resolve();
  let waiting = 0;
  let rangeShown = false;
  function apply() {
    const wanted = { enabled: enabled.checked, port: Number(port.value) };
    waiting += 1;
    configuring = configuring.then(() => configure(wanted)).finally(() => { waiting -= 1; });
  }
  async function configure(wanted) {
    if (!Number.isInteger(wanted.port) || wanted.port < 1024 || wanted.port > 65535) {
      errors.show("The port is a whole number from 1024 to 65535.");
      rangeShown = true;
      return;
    }
    // A failure to start stays shown until the server is asked to run again: saving a port while it is off
    // does not hide why it is off.
    try {
      await call("mcp_configure", wanted, "configuring the MCP server");
      if (wanted.enabled || rangeShown) errors.clear();
      rangeShown = false;
    } catch (error) {
      errors.show(String(error));
      rangeShown = false;
    }
    // The state read back once the last change is made: a read between two would flip the switch back.
    if (waiting === 1) await load();
  }
  enabled.addEventListener("change", apply);
  port.addEventListener("change", apply);
  load();
  return section("MCP server",
                 el("label", { class: "field" }, enabled, el("span", { text: "MCP server" })),
                 field("Port", port),
                 el("div", { class: "field" }, el("span", { text: "Token" }), token),
                 button("Regenerate token", async () => {
                   const done = await attempt(errors, () => call("mcp_regenerate_token", {}, "making a new token"));
                   if (done !== undefined) await load();
                 }),
                 state.node, errors.node);
}

function callsSection() {
  const errors = errorRegion();
  const calls = statusLine();
  calls.say("Asking…");
  const location = statusLine();
  location.say("Asking…");
  // Sharing one's location is offered only where the desktop has a source of positions.
  const share = button("Share my location", async () => {
    await attempt(errors, () => call("location_watch_start", {}, "sharing your location"));
  });
  share.hidden = true;
  attempt(null, () => call("huddle_call_available")).then((available) => {
    calls.say(available ? "This desktop handles calls itself." :
      "Calls: this desktop has no call facility of its own; a huddle's call cannot be placed or answered from it.");
  });
  attempt(null, () => call("location_status")).then((state) => {
    const none = state === "unsupported" || state === undefined;
    location.say(none ? "Location: this desktop has no source of positions, so it cannot share where you are."
                      : `Location: ${state}.`);
    share.hidden = none;
  });
  return section("Calls and location", calls.node, location.node, share, errors.node);
}

export function programGroup() {
  return [serverSection(), updatesSection(), startupSection(), mcpSection(), assistantSection(), callsSection()];
}
