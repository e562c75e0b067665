// One person's profile and program, through the window: the recovery phrase shown once, made anew and
// then opening the profile when the key store has lost its key, or holds one that does not open it; a
// second profile made, chosen and deleted; a bad server address refused with its words; the update check's words; the assistant's agent
// found, tested and sent to; calls, location and the diagnostics in words. The program keeps its key in a
// key store of the test desktop, as on a person's machine.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Program, eventually } from "./harness/program.mjs";
import { openSettings, register } from "./harness/steps.mjs";

const desktop = new Desktop();
const dana = new Program(desktop, "dana", {}, { keyring: true });

before(async () => {
  await desktop.open();
  await desktop.keyring();
  await dana.start();
});

after(async () => {
  const stops = await Promise.allSettled([dana.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

/// The recovery phrase a dialog or section shows (the element named "Recovery phrase"), waited for.
async function shownPhrase(program, within) {
  const code = await program.find("textbox", "Recovery phrase", { within });
  const phrase = (await program.text(code)).trim();
  assert.equal(phrase.split(/\s+/).length, 24, `not a phrase of 24 words: ${phrase.length} characters`);
  return phrase;
}

/// Opens the profile of the group "Locked profile" with `words`: the program restarts into it.
async function unlock(locked, words) {
  await dana.fill("textbox", "Recovery phrase", words, { within: locked });
  const starts = dana.starts();
  await dana.click("button", "Unlock with the recovery phrase", { within: locked });
  await dana.afterRestart(starts);
  await dana.find("navigation", "Main");
}

let phrase = "";

test("the recovery phrase is shown once, then made anew", async () => {
  await register(dana, "dana");
  const dialog = await dana.find("dialog", "Your recovery phrase");
  const first = await shownPhrase(dana, dialog);
  await dana.screenshot("recovery-phrase");
  await dana.click("button", "I have written it down", { within: dialog });
  await dana.gone("dialog", "Your recovery phrase");
  const panel = await openSettings(dana, "Account and devices");
  const section = await dana.find("region", "Recovery phrase", { within: panel });
  await dana.find("status", { startsWith: "Your recovery phrase was shown once" }, { within: section });
  assert.equal((await dana.findAll("textbox", "Recovery phrase", section)).length, 0, "the phrase was shown a second time");
  await dana.click("button", "Make a new recovery phrase", { within: section });
  await dana.click("button", "Make a new phrase", { within: await dana.find("dialog", "Make a new recovery phrase") });
  phrase = await shownPhrase(dana, section);
  assert.notEqual(phrase, first);
  await dana.screenshot("recovery-phrase-rotated");
});

test("a profile whose key the key store lost opens with the new recovery phrase", async () => {
  assert.ok(phrase, "no phrase from the step before");
  await dana.stop();
  await desktop.keyring();
  await dana.start();
  const locked = await dana.find("group", "Locked profile");
  await dana.screenshot("locked");
  await unlock(locked, phrase);
  await dana.find("list", "Conversations");
});

test("a profile whose stored key does not open it opens with its recovery phrase", async () => {
  // A second profile's files in the first one's folder: the key store's key for "default" does not open
  // them, the recovery phrase that came with them does.
  let panel = await openSettings(dana, "Account and devices");
  await dana.fill("textbox", "Account's e-mail address", "Dana.Spare@example.org", { within: panel });
  await dana.reloadedBy(() => dana.click("button", "Open this profile", { within: panel }));
  await register(dana, "dana-spare");
  const dialog = await dana.find("dialog", "Your recovery phrase");
  const spare = await shownPhrase(dana, dialog);
  await dana.click("button", "I have written it down", { within: dialog });
  const profiles = await dana.find("list", "Profiles", { within: await openSettings(dana, "Account and devices") });
  await dana.reloadedBy(() => dana.click("button", "Open the profile default", { within: profiles }));
  await dana.find("navigation", "Main");
  await dana.stop();
  const folder = (id) => path.join(dana.dataFolder, "profiles", id);
  for (const name of fs.readdirSync(folder("default"))) if (name.startsWith("velnor.db")) fs.rmSync(path.join(folder("default"), name));
  for (const name of fs.readdirSync(folder("dana-spare-example-org")))
    if (name.startsWith("velnor.db")) fs.copyFileSync(path.join(folder("dana-spare-example-org"), name), path.join(folder("default"), name));

  await dana.start();
  const locked = await dana.find("group", "Locked profile");
  assert.match(await dana.text(locked), /the key store holds a key that does not open it/);
  // A profile that did not open has no core: its server is named, and no query of the core is asked.
  const facts = await dana.find("list", "What the program reports");
  await dana.find("listitem", { startsWith: `Its server is ${desktop.ws}, `, endsWith: ": it connects once the profile is open." },
                  { within: facts });
  assert.equal((await dana.findAll("listitem", { includes: "no server configured" }, facts)).length, 0);
  await dana.screenshot("wrong-key");
  await unlock(locked, spare);
  panel = await openSettings(dana, "Account and devices");
  await dana.find("listitem", { startsWith: "default (in use)" }, { within: await dana.find("list", "Profiles", { within: panel }) });
});

test("a second profile is made, chosen and deleted", async () => {
  const panel = await openSettings(dana, "Account and devices");
  await dana.fill("textbox", "Account's e-mail address", "Dana.Work@example.org", { within: panel });
  await dana.reloadedBy(() => dana.click("button", "Open this profile", { within: panel }));
  await dana.find("region", "Sign in");
  await register(dana, "dana-work");
  await dana.click("button", "I have written it down", { within: await dana.find("dialog", "Your recovery phrase") });
  let profiles = await dana.find("list", "Profiles", { within: await openSettings(dana, "Account and devices") });
  await dana.find("listitem", { startsWith: "dana-work-example-org (in use)" }, { within: profiles });
  await dana.screenshot("profiles");
  await dana.reloadedBy(() => dana.click("button", "Open the profile default", { within: profiles }));
  await dana.find("navigation", "Main");
  profiles = await dana.find("list", "Profiles", { within: await openSettings(dana, "Account and devices") });
  await dana.find("listitem", { startsWith: "default (in use)" }, { within: profiles });
  await dana.click("button", "Delete the profile dana-work-example-org", { within: profiles });
  await dana.click("button", "Delete the profile", { within: await dana.find("dialog", "Delete the profile dana-work-example-org") });
  await dana.gone("listitem", { startsWith: "dana-work-example-org" }, { within: profiles });
  assert.equal(fs.existsSync(path.join(dana.dataFolder, "profiles", "dana-work-example-org")), false, "the profile's folder stayed");
});

test("a bad server address is refused with its words; the server in use is checked", async () => {
  const panel = await openSettings(dana, "The program");
  const server = await dana.find("region", "Server", { within: panel });
  await dana.find("status", { startsWith: "Velnor connects to ws://" }, { within: server });
  await dana.fill("textbox", "Server address", "http://example.com", { within: server });
  await dana.click("button", "Check this server", { within: server });
  await dana.find("alert", { includes: "Velnor servers must be reached over https://" }, { within: server });
  await dana.screenshot("server-refused");
  await dana.gone("button", "Use this server", { within: server });
  const http = desktop.ws.replace(/^ws:/, "http:").replace(/\/ws$/, "");
  await dana.fill("textbox", "Server address", http, { within: server });
  await dana.click("button", "Check this server", { within: server });
  await dana.find("status", { includes: "is a Velnor server" }, { within: server });
  await dana.find("button", "Use this server", { within: server });
});

test("an update check says that updates are off in this build", async () => {
  const panel = await openSettings(dana, "The program");
  await dana.click("button", "Check for updates", { within: panel });
  await dana.find("status", "Updates are off: this build names no release endpoint or verification key.", { within: panel });
});

test("the assistant's agent is found, tested, sent a test event, and its lists cleared", async () => {
  const folder = path.join(desktop.folder, "agent");
  fs.mkdirSync(folder, { recursive: true });
  const agent = path.join(folder, "claude");
  fs.copyFileSync(desktop.paths.standInCli, agent);
  fs.chmodSync(agent, 0o755);
  const panel = await openSettings(dana, "The program");
  const assistant = await dana.find("region", "Assistant", { within: panel });
  const program = await dana.fill("textbox", "Agent program", agent, { within: assistant });
  await program.sendKeys("\t");
  await dana.click("button", "Find the agent program", { within: assistant });
  await dana.find("status", { startsWith: `Found ${agent}` }, { within: assistant });
  await dana.click("button", "Test the agent", { within: assistant });
  await dana.find("status", { startsWith: "The agent answered" }, { within: assistant });
  await dana.click("checkbox", "Assistant", { within: assistant });
  await dana.click("button", "Start assistant", { within: assistant });
  await dana.find("status", { startsWith: "Running" }, { within: assistant });
  // A developer's test event is sent from Diagnostics, not Settings.
  assert.equal((await dana.findAll("button", "Send a test event", panel)).length, 0, "Settings offers a developer's test event");
  await dana.click("button", "Diagnostics", { within: await dana.find("navigation", "Main") });
  const testEvent = await dana.find("group", "Assistant test event");
  await dana.fill("textbox", "Test event text", "Is anybody there?", { within: testEvent });
  await dana.click("button", "Send a test event", { within: testEvent });
  await dana.find("status", { startsWith: "The test event went to the assistant's session" }, { within: testEvent });
  const back = await openSettings(dana, "The program");
  const assistantAgain = await dana.find("region", "Assistant", { within: back });
  const activity = await dana.find("list", "Assistant activity", { within: assistantAgain });
  await dana.find("listitem", { includes: "test → your account" }, { within: activity });
  await dana.fill("textbox", "Ask the assistant", "hello", { within: assistantAgain });
  await dana.click("button", "Send to the assistant", { within: assistantAgain });
  const chat = await dana.find("list", "Assistant chat", { within: assistantAgain });
  await dana.find("listitem", { includes: "stand-in heard: hello" }, { within: chat });
  await dana.screenshot("assistant");
  await dana.click("button", "Clear the activity", { within: assistantAgain });
  await dana.click("button", "Clear the chat", { within: assistantAgain });
  await eventually(async () => (await dana.findAll("listitem", { includes: "stand-in heard" }, chat)).length === 0, "the chat was not cleared");
  await dana.click("button", "Stop assistant", { within: assistantAgain });
});

test("calls, location and the diagnostics are said in words", async () => {
  const panel = await openSettings(dana, "The program");
  const calls = await dana.find("region", "Calls and location", { within: panel });
  await dana.find("status", { includes: "this desktop has no call facility" }, { within: calls });
  await dana.find("status", { includes: "no source of positions" }, { within: calls });
  // Without a source of positions, sharing one's location is not offered.
  assert.equal((await dana.findAll("button", "Share my location", calls)).length, 0, "Share my location is offered without a source of positions");
  // The protocol versions are a developer's: in Diagnostics, not in the program's settings.
  assert.doesNotMatch(await dana.text(panel), /protocol version/);
  assert.equal((await dana.findAll("group", "Management session", panel)).length, 0, "the management session is in Settings");
  await dana.click("button", "Diagnostics", { within: await dana.find("navigation", "Main") });
  const facts = await dana.find("list", "What the program reports");
  await dana.find("listitem", { startsWith: "It draws its window with WebKitGTK" }, { within: facts });
  await dana.find("listitem", "The link to the server is up.", { within: facts });
  await dana.find("listitem", { includes: "speaks protocol version" }, { within: facts });
  await dana.find("group", "Management session");
  // The events in words, each with its raw record one click away.
  const events = await dana.find("list", "Events");
  const [entry] = await eventually(() => dana.findAll("listitem", undefined, events).then((l) => l.length && l), "no event is listed");
  assert.doesNotMatch((await dana.text(entry)).split("Raw record")[0], /[{}]|velnor:\/\//, "an event is said as its record");
  const record = await dana.script((li) => { const d = li.querySelector("details"); d.open = true; return d.querySelector("code").textContent; }, entry);
  assert.match(record, /^velnor:\/\/\S+ \{/, "the event's raw record is not beside it");
  await dana.screenshot("diagnostics-in-words");
});
