// The program's state as its commands report it, and the events as they arrive. The profile's state is
// asked again while the profile opens; each state it shows is also written to the console as one line
// "velnor page: profile <id>: <state>[ — <error>] (server <WebSocket URL> | no server)".
"use strict";
const stateList = document.getElementById("state");
const eventList = document.getElementById("events");
const summary = document.getElementById("summary");
const profileLine = document.getElementById("profile");
const kShownEvents = 50;
const kProfilePollMs = 500;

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
  const commands = ["app_version", "desktop_info", "media_diagnostics", "list_local_profiles", "profile_state",
                    "profile_degraded", "recovery_state", "get_server_config"];
  let failures = 0;
  stateList.replaceChildren();
  for (const command of commands) {
    try {
      addRow(command, show(await velnor.invoke(command)), false);
    } catch (error) {
      ++failures;
      addRow(command, show(error), true);
    }
  }
  summary.textContent = failures ? `${failures} of ${commands.length} queries failed` : "Running";
}

// The profile's line; true once the profile has left "opening".
async function showProfile() {
  let line;
  let settled = true;
  try {
    const profile = await velnor.invoke("profile_state");
    const server = await velnor.invoke("get_server_config");
    line = `profile ${profile.profileId}: ${profile.state}` + (profile.error ? ` — ${profile.error}` : "") +
           (server ? ` (server ${server.wsUrl})` : " (no server)");
    settled = profile.state !== "opening";
  } catch (error) {
    line = `profile: ${show(error)}`;
  }
  if (profileLine.textContent !== line) {
    profileLine.textContent = line;
    console.info(`velnor page: ${line}`);
  }
  return settled;
}

async function start() {
  await report();
  for (const command of ["ui_ready", "start_events"]) {
    try {
      await velnor.invoke(command);
    } catch (error) {
      addRow(command, show(error), true);
    }
  }
  if (await showProfile()) return;
  while (!(await showProfile())) await new Promise((resolve) => setTimeout(resolve, kProfilePollMs));
  await report();
}

start();
