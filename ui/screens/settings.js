// Settings: the MCP server (switch, port, the token shown and regenerated), display name, own devices,
// notification levels, message backup, startup. Each section reads its state when the screen opens and
// shows every failure in words.
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { field } from "../lib/dialog.js";
import { session, nameOf } from "../lib/session.js";
import { onEvent } from "../lib/events.js";
import { groupedFingerprint } from "../lib/names.js";

/// The newest entries of the assistant's activity log and chat shown.
const kAssistantShown = 30;

function section(title, ...content) {
  return el("section", { class: "settings-section", attrs: { "aria-label": title } }, el("h3", { text: title }), ...content);
}

function mcpSection() {
  const errors = errorRegion();
  const enabled = el("input", { type: "checkbox", attrs: { "aria-label": "MCP server" } });
  const port = el("input", { type: "number", min: 1024, max: 65535, attrs: { "aria-label": "Port", role: "spinbutton" } });
  const token = el("code", { class: "token", attrs: { "aria-label": "MCP token", role: "textbox", "aria-readonly": "true" } });
  const state = el("p", { class: "note" });
  function show(status) {
    enabled.checked = !!status.enabled;
    port.value = status.port;
    token.textContent = status.token || "(none)";
    state.textContent = status.running ? `Running on 127.0.0.1:${status.port}` :
      status.lastError ? `Not running: ${status.lastError}` : "Not running";
  }
  async function load() {
    const status = await attempt(errors, () => call("mcp_status", {}, "reading the MCP server's state"));
    if (status) show(status);
  }
  async function apply() {
    const wanted = Number(port.value);
    if (!Number.isInteger(wanted) || wanted < 1024 || wanted > 65535) {
      errors.show("The port is a whole number from 1024 to 65535.");
      return;
    }
    const status = await attempt(errors, () => call("mcp_configure", { enabled: enabled.checked, port: wanted },
                                                    "configuring the MCP server"));
    if (status !== undefined) await load();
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
                 state, errors.node);
}

function profileSection() {
  const errors = errorRegion();
  const name = el("input", { type: "text", value: nameOf(session.selfUser), attrs: { "aria-label": "Display name" } });
  const fingerprint = el("code", { class: "fingerprint", attrs: { "aria-label": "Your fingerprint" } });
  attempt(null, () => call("fingerprint")).then((fp) => { if (fp) fingerprint.textContent = groupedFingerprint(fp); });
  return section("Display name",
                 el("form", { on: { submit: async (e) => {
                   e.preventDefault();
                   const done = await attempt(errors, () => call("set_display_name", { displayName: name.value.trim() },
                                                                 "changing the display name"));
                   if (done !== undefined) session.names.set(session.selfUser, name.value.trim());
                 } } }, field("Display name", name), el("button", { type: "submit", text: "Save display name" })),
                 el("div", { class: "field" }, el("span", { text: "Your fingerprint" }), fingerprint),
                 errors.node);
}

function devicesSection() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Devices" } });
  async function load() {
    const devices = await attempt(errors, () => call("list_my_devices", {}, "listing your devices"));
    if (!devices) return;
    replace(list, ...devices.map((d) => el("li", {},
      el("span", { text: `${d.name || d.deviceId}${d.current ? " (this device)" : ""}${d.approved ? "" : " — not approved"}` }), " ",
      d.current ? null : button("Remove", async () => {
        const done = await attempt(errors, () => call("remove_device", { deviceId: d.deviceId }, "removing the device"));
        if (done !== undefined) load();
      }, { name: `Remove ${d.name || d.deviceId}` }))));
  }
  load();
  return section("Devices", list, errors.node);
}

function notificationsSection() {
  const errors = errorRegion();
  const level = el("select", { attrs: { "aria-label": "Notify me of" } },
                   el("option", { value: "all", text: "All messages" }),
                   el("option", { value: "mentions", text: "Mentions only" }),
                   el("option", { value: "nothing", text: "Nothing" }));
  attempt(null, () => call("export_user_settings")).then((doc) => {
    try {
      const stored = JSON.parse(doc).default_level;
      if (stored && typeof stored.value === "string") level.value = stored.value;
    } catch {
      // The document's level stays unshown; the choice still works.
    }
  });
  level.addEventListener("change", () => attempt(errors, () => call("set_default_level", { level: level.value },
                                                                     "changing notifications")));
  return section("Notifications", field("Notify me of", level), errors.node);
}

function backupSection() {
  const errors = errorRegion();
  const enabled = el("input", { type: "checkbox", attrs: { "aria-label": "Message backup" } });
  const status = el("p", { class: "note" });
  attempt(null, () => call("is_message_backup_enabled")).then((on) => { enabled.checked = !!on; });
  enabled.addEventListener("change", () => attempt(errors, () => call("set_message_backup", { on: enabled.checked },
                                                                       "changing the message backup")));
  return section("Backup",
                 el("label", { class: "field" }, enabled, el("span", { text: "Message backup" })),
                 button("Export a backup of this profile", async () => {
                   const done = await attempt(errors, () => call("export_backup", {}, "exporting the backup"));
                   if (done) status.textContent = `Backup written to ${done.path}. Keep its code: ${done.code}`;
                 }),
                 status, errors.node);
}

function startupSection() {
  const errors = errorRegion();
  const mode = el("select", { attrs: { "aria-label": "At start" } },
                  el("option", { value: "window", text: "Open the window" }),
                  el("option", { value: "tray", text: "Stay in the tray" }));
  const autostart = el("input", { type: "checkbox", attrs: { "aria-label": "Start with the session" } });
  attempt(errors, () => call("startup_settings")).then((s) => {
    if (!s) return;
    if (s.mode) mode.value = s.mode;
    autostart.checked = !!s.isEnabled;
    autostart.disabled = s.isSupported === false;
  });
  const save = () => attempt(errors, () => call("set_startup_settings", { enabled: autostart.checked, mode: mode.value },
                                                "saving the startup settings"));
  mode.addEventListener("change", save);
  autostart.addEventListener("change", save);
  return section("Startup", field("At start", mode),
                 el("label", { class: "field" }, autostart, el("span", { text: "Start with the session" })), errors.node);
}

// The assistant: its configuration (the master switch, start with the program, the agent's program and
// model), start and stop, its state and cost, the chat with it and its activity log. Every change sends the
// whole configuration back (`assistant_set_config`), as the panel read it.
function assistantSection() {
  const errors = errorRegion();
  const enabled = el("input", { type: "checkbox", attrs: { "aria-label": "Assistant" } });
  const onLaunch = el("input", { type: "checkbox", attrs: { "aria-label": "Start the assistant with the program" } });
  const cliPath = el("input", { type: "text", attrs: { "aria-label": "Agent program" } });
  const model = el("input", { type: "text", attrs: { "aria-label": "Model" } });
  const status = el("p", { class: "note", attrs: { "aria-live": "polite" } });
  const chat = el("ol", { class: "assistant-chat", attrs: { "aria-label": "Assistant chat" } });
  const log = el("ol", { class: "assistant-log", attrs: { "aria-label": "Assistant activity" } });
  const ask = el("textarea", { rows: 2, attrs: { "aria-label": "Ask the assistant" } });
  let config = null;

  function show(panel) {
    config = panel.config;
    enabled.checked = !!config.isEnabled;
    onLaunch.checked = !!config.startsOnLaunch;
    if (document.activeElement !== cliPath) cliPath.value = config.cliPath || "";
    if (document.activeElement !== model) model.value = config.model || "";
    const st = panel.status || {};
    status.textContent = [st.isRunning ? `Running${st.model ? ` (${st.model})` : ""}` : "Not running",
                          `cost $${Number(st.costUsd || 0).toFixed(2)}`,
                          st.lastError ? `last error: ${st.lastError}` : ""].filter(Boolean).join(" — ");
    replace(chat, ...(panel.chat || []).slice(-kAssistantShown).map((m) => el("li", {}, el("strong", { text: `${m.role}: ` }), m.text)));
    replace(log, ...(panel.log || []).slice(-kAssistantShown).reverse()
      .map((e) => el("li", { text: `${new Date(e.at).toLocaleTimeString()} ${e.kind}: ${e.summary}` })));
  }
  async function load() {
    const panel = await attempt(errors, () => call("assistant_state", {}, "reading the assistant's state"));
    if (panel) show(panel);
  }
  async function save(change) {
    if (!config) return;
    const next = { ...config, ...change };
    const done = await attempt(errors, () => call("assistant_set_config", { config: next }, "saving the assistant's settings"));
    if (done !== undefined) await load();
  }
  enabled.addEventListener("change", () => save({ isEnabled: enabled.checked }));
  onLaunch.addEventListener("change", () => save({ startsOnLaunch: onLaunch.checked }));
  cliPath.addEventListener("change", () => save({ cliPath: cliPath.value.trim() }));
  model.addEventListener("change", () => save({ model: model.value.trim() }));
  const off = onEvent("velnor://assistant", () => { if (node.isConnected) load(); else off(); });
  const node = section("Assistant",
                       el("label", { class: "field" }, enabled, el("span", { text: "Assistant" })),
                       el("label", { class: "field" }, onLaunch, el("span", { text: "Start the assistant with the program" })),
                       field("Agent program", cliPath), field("Model", model),
                       el("div", { class: "actions" },
                          button("Start assistant", async () => {
                            if (await attempt(errors, () => call("assistant_start", {}, "starting the assistant")) !== undefined) load();
                          }),
                          button("Stop assistant", async () => {
                            if (await attempt(errors, () => call("assistant_stop", {}, "stopping the assistant")) !== undefined) load();
                          })),
                       status, errors.node,
                       el("h4", { text: "Chat" }), chat,
                       el("form", { on: { submit: async (e) => {
                         e.preventDefault();
                         const text = ask.value.trim();
                         if (!text) return;
                         const done = await attempt(errors, () => call("assistant_chat", { text }, "asking the assistant"));
                         if (done !== undefined) {
                           ask.value = "";
                           load();
                         }
                       } } }, field("Ask the assistant", ask), el("button", { type: "submit", text: "Send to the assistant" })),
                       el("h4", { text: "Activity" }), log);
  load();
  return node;
}

export function settingsView() {
  return el("section", { class: "settings", attrs: { role: "region", "aria-label": "Settings" } },
            el("h2", { text: "Settings" }), mcpSection(), assistantSection(), profileSection(), devicesSection(),
            notificationsSection(), backupSection(), startupSection());
}
