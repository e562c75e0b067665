// The assistant: its configuration (the master switch, start with the program, the agent's program and
// model), finding and testing the agent program, start and stop, its state and cost, the chat with it and
// its activity log, each list with the way to clear it (a developer's test event is in Diagnostics). Every change
// sends the whole configuration back (`assistant_set_config`), as the panel read it.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { onEvent } from "../../lib/events.js";
import { section, checkbox } from "../../lib/form.js";

/// The newest entries of the assistant's activity log and chat shown.
const kAssistantShown = 30;

export function assistantSection() {
  const errors = errorRegion();
  const enabled = checkbox("Assistant");
  const onLaunch = checkbox("Start the assistant with the program");
  const cliPath = el("input", { type: "text", attrs: { "aria-label": "Agent program" } });
  const model = el("input", { type: "text", attrs: { "aria-label": "Model" } });
  const status = statusLine();
  const agent = statusLine();
  const chat = el("ol", { class: "assistant-chat", attrs: { "aria-label": "Assistant chat" } });
  const log = el("ol", { class: "assistant-log", attrs: { "aria-label": "Assistant activity" } });
  const ask = el("textarea", { rows: 2, attrs: { "aria-label": "Ask the assistant" } });
  let config = null;

  function show(panel) {
    config = panel.config;
    enabled.input.checked = !!config.isEnabled;
    onLaunch.input.checked = !!config.startsOnLaunch;
    if (document.activeElement !== cliPath) cliPath.value = config.cliPath || "";
    if (document.activeElement !== model) model.value = config.model || "";
    const st = panel.status || {};
    status.say([st.isRunning ? `Running${st.model ? ` (${st.model})` : ""}` : "Not running",
                          `cost $${Number(st.costUsd || 0).toFixed(2)}`,
                          st.lastError ? `last error: ${st.lastError}` : ""].filter(Boolean).join(" — "));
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
    await attempt(errors, () => call("assistant_set_config", { config: next }, "saving the assistant's settings"));
    await load();
  }
  const act = (command, label) => async () => {
    if (await attempt(errors, () => call(command, {}, label)) !== undefined) load();
  };
  enabled.input.addEventListener("change", () => save({ isEnabled: enabled.input.checked }));
  onLaunch.input.addEventListener("change", () => save({ startsOnLaunch: onLaunch.input.checked }));
  cliPath.addEventListener("change", () => save({ cliPath: cliPath.value.trim() }));
  model.addEventListener("change", () => save({ model: model.value.trim() }));
  const off = onEvent("velnor://assistant", () => { if (node.isConnected) load(); else off(); });
  const node = section("Assistant",
                       enabled.node, onLaunch.node,
                       field("Agent program", cliPath), field("Model", model),
                       el("div", { class: "actions" },
                          button("Find the agent program", async () => {
                            agent.say("Looking for the agent program…");
                            const probe = await attempt(errors, () => call("assistant_probe", {}, "looking for the agent program"));
                            agent.say(!probe ? "" : probe.isFound
                              ? `Found ${probe.path}, version ${probe.version} (${probe.source}).` : `Not found: ${probe.detail}`);
                          }),
                          button("Test the agent", async () => {
                            agent.say("Testing the agent program…");
                            const test = await attempt(errors, () => call("assistant_test", {}, "testing the agent program"));
                            agent.say(!test ? "" : test.isOk
                              ? `The agent answered${test.model ? ` with ${test.model}` : ""}: ${test.detail}` : `The test failed: ${test.detail}`);
                          })),
                       agent.node,
                       el("div", { class: "actions" },
                          button("Start assistant", act("assistant_start", "starting the assistant")),
                          button("Stop assistant", act("assistant_stop", "stopping the assistant"))),
                       status.node, errors.node,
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
                       button("Clear the chat", act("assistant_clear_chat", "clearing the chat")),
                       el("h4", { text: "Activity" }), log,
                       button("Clear the activity", act("assistant_clear_log", "clearing the activity")));
  load();
  return node;
}
