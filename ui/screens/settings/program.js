// Settings → The program: the server (where Velnor connects, another address checked before it is kept,
// the management session), updates, startup, the local MCP server, the assistant, and what this desktop
// gives for calls and location.
import { el, button, replace, readOnlyText } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field, confirmDialog } from "../../lib/dialog.js";
import { onEvent } from "../../lib/events.js";
import { section, checkbox, choice } from "../../lib/form.js";
import { formatSize } from "../conversation/attachment.js";
import { assistantSection } from "./assistant.js";

/// How the updater answers when this build has no release endpoint or key: words, not a failure.
const kUpdatesOff = "updates are off";

function versionWords(doc) {
  if (!doc || typeof doc !== "object") return "The server's version document could not be read.";
  const issuer = typeof doc.oidc_issuer === "string" && doc.oidc_issuer ? `signs people in with ${doc.oidc_issuer}` : "has no identity provider";
  return `The server speaks protocol version ${JSON.stringify(doc.protocol_version)} and ${issuer}.`;
}

function serverSection() {
  const errors = errorRegion();
  const now = statusLine();
  now.say("Asking…");
  // Each line says "Asking…" until its answer comes, so that the sections below do not move as the
  // answers fill in: a click aimed at them would land on something else.
  const meta = statusLine();
  meta.say("Asking…");
  const probed = el("div", {});
  const address = el("input", { type: "url", autocomplete: "url", attrs: { "aria-label": "Server address" } });
  attempt(errors, async () => {
    const [config, http, kc, version] = await Promise.all([call("get_server_config"), call("http_url"), call("kc_url"), call("version")]);
    now.say((config ? `Velnor connects to ${config.wsUrl}, with its web address at ${http}.` : "No server is set: enter its address below.") +
                      ` Sign-in with an identity provider goes to ${kc || "no address"}.` +
                      ` This program speaks protocol version ${version.protocolVersion} and accepts servers from version ${version.minSupported}.`);
    if (config) address.value = config.serverUrl;
    return true;
  }).then((done) => { if (!done) now.say(""); });
  attempt(null, () => call("server_meta", {}, "reading the server's version")).then((doc) => {
    meta.say(doc === undefined ? "The server did not answer with its version." : versionWords(doc));
  });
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
  return section("Server", now.node, meta.node,
                 el("form", { class: "inline-form", on: { submit: (e) => { e.preventDefault(); check(); } } },
                    field("Server address", address), el("button", { type: "submit", text: "Check this server" })),
                 probed, errors.node, managementSession());
}

// The session of the server's management pages, kept in this profile; its token is never shown.
function managementSession() {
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
  attempt(null, () => call("huddle_call_available")).then((available) => {
    calls.say(available ? "This desktop handles calls itself." :
      "Calls: this desktop has no call facility of its own; a huddle's call cannot be placed or answered from it.");
  });
  attempt(null, () => call("location_status")).then((state) => {
    location.say(state === "unsupported" || state === undefined
      ? "Location: this desktop has no source of positions, so it cannot share where you are."
      : `Location: ${state}.`);
  });
  return section("Calls and location", calls.node, location.node,
                 button("Share my location", async () => {
                   await attempt(errors, () => call("location_watch_start", {}, "sharing your location"));
                 }),
                 errors.node);
}

export function programGroup() {
  return [serverSection(), updatesSection(), startupSection(), mcpSection(), assistantSection(), callsSection()];
}
