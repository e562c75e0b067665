// The program's state as its commands report it, and the events as they arrive.
"use strict";
const stateList = document.getElementById("state");
const eventList = document.getElementById("events");
const summary = document.getElementById("summary");
const kShownEvents = 50;

function show(value) {
  return typeof value === "string" ? value : JSON.stringify(value, null, 1);
}

function addRow(name, text, failed) {
  const term = document.createElement("dt");
  term.textContent = name;
  const detail = document.createElement("dd");
  detail.textContent = text;
  if (failed) detail.className = "failed";
  stateList.append(term, detail);
}

velnor.listen((name, payload) => {
  const item = document.createElement("li");
  item.textContent = `${new Date().toLocaleTimeString()} ${name} ${show(payload)}`;
  eventList.prepend(item);
  while (eventList.children.length > kShownEvents) eventList.lastElementChild.remove();
});

async function report() {
  const commands = ["app_version", "desktop_info", "media_diagnostics", "list_local_profiles", "profile_degraded",
                    "recovery_state", "get_server_config"];
  let failures = 0;
  for (const command of commands) {
    try {
      addRow(command, show(await velnor.invoke(command)), false);
    } catch (error) {
      ++failures;
      addRow(command, show(error), true);
    }
  }
  summary.textContent = failures ? `${failures} of ${commands.length} queries failed` : "Running";
  for (const command of ["ui_ready", "start_events"]) {
    try {
      await velnor.invoke(command);
    } catch (error) {
      addRow(command, show(error), true);
    }
  }
}

report();
