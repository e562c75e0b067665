// The organisation as its administrator runs it in the window: offered to her alone, its settings and the
// GIF service's key (with which another user finds a GIF and sends it), an administrator made (whose window
// then offers it too) and unmade, its workspaces with an archived one apart, a user offboarded from the
// conversations they share, and a user's details and devices, one revoked, restored and purged. The test
// server names alice its administrator.
import assert from "node:assert/strict";

import { Desktop } from "./harness/desktop.mjs";
import { eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { addMember, markOf, neverMarkedRead, openConversation, register, send, startDirectMessage, startNew } from "./harness/steps.mjs";
import { createWorkspace, row, said, workspaceSection } from "./harness/workspace_steps.mjs";

const desktop = new Desktop({ serverArgs: ["--org-admin", "alice"] });
const { programs: everyone, scenario } = cast(desktop, ["alice", "bob", "carol"]);
const [alice, bob, carol] = everyone;

/// Opens the organisation's screen; answers its region.
async function organisation(program) {
  await program.click("button", "Organisation", { within: await program.find("navigation", "Main") });
  return program.find("region", "Organisation");
}

scenario("the organisation is offered to its administrator and to nobody else", async () => {
  await Promise.all(everyone.map((p) => register(p, p.name)));
  await alice.find("button", "Organisation", { within: await alice.find("navigation", "Main") });
  await bob.find("list", "Conversations");
  assert.equal((await bob.findAll("button", "Organisation", await bob.find("navigation", "Main"))).length, 0);
});

scenario("alice changes the organisation's settings and gives it a GIF key", async () => {
  const org = await organisation(alice);
  const settings = await alice.find("region", "Organisation settings", { within: org });
  await alice.click("checkbox", "Message reports", { within: settings });
  await alice.fill("spinbutton", "Keep files for days", "30", { within: settings });
  await alice.click("button", "Save organisation settings", { within: settings });
  await said(alice, settings, "The organisation's settings are saved");
  await alice.fill("textbox", "GIF service key", "gif-key-123", { within: settings });
  await alice.click("button", "Save the GIF key", { within: settings });
  await said(alice, settings, "The GIF service's key is saved");
  await alice.waitForText(settings, (t) => t.includes("The server holds a key for the GIF service."), "no key held");
  // Read again, the screen shows what the server keeps.
  const again = await alice.find("region", "Organisation settings", { within: await organisation(alice) });
  const box = await alice.find("checkbox", "Message reports", { within: again });
  const days = await alice.find("spinbutton", "Keep files for days", { within: again });
  await eventually(async () => (await box.isSelected()) && (await alice.script((e) => e.value, days)) === "30",
                   "the settings read again are not those saved");
  await alice.screenshot("organisation");
});

scenario("with the organisation's GIF key held and GIF search on, carol finds a GIF and sends it to alice", async () => {
  await startDirectMessage(carol, "alice");
  // GIF search is off until an administrator turns it on: the dialog says so.
  await carol.click("button", "GIF");
  let dialog = await carol.find("dialog", "GIF");
  await carol.waitForText(dialog, (t) => t.includes("GIF search is off in this organisation."), "the dialog does not say GIF search is off");
  await carol.click("button", "Close", { within: dialog });
  const settings = await alice.find("region", "Organisation settings", { within: await organisation(alice) });
  await alice.click("checkbox", "GIF search", { within: settings });
  await alice.click("button", "Save organisation settings", { within: settings });
  await said(alice, settings, "The organisation's settings are saved");

  await carol.click("button", "GIF");
  dialog = await carol.find("dialog", "GIF");
  await carol.fill("searchbox", "Search GIFs", "wave", { within: dialog });
  await carol.click("button", "Search", { within: dialog });
  // The test server finds the same GIF for every query.
  const gifs = await carol.find("list", "GIFs", { within: dialog });
  await carol.find("button", "Send A waving hand", { within: gifs });
  await carol.screenshot("gif-search");
  await carol.click("button", "Send A waving hand", { within: gifs });
  await carol.gone("dialog", "GIF");
  await carol.click("button", "Send anyway", { within: await carol.find("alert", { includes: "Send anyway" }) });
  await openConversation(alice, "carol");
  await alice.message("carol", "https://media.example/wave.gif");
});

scenario("alice makes bob an administrator, whose window then offers the organisation; then unmakes him", async () => {
  const admins = await alice.find("region", "Administrators", { within: await organisation(alice) });
  await row(alice, admins, "Administrators", "named by the server's configuration");
  await alice.click("button", "Make an administrator", { within: admins });
  const dialog = await alice.find("dialog", "Make an administrator");
  await alice.fill("searchbox", "Search users", "bob", { within: dialog });
  await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: dialog }) });
  await said(alice, admins, "bob administers the organisation");
  await alice.find("button", "Remove bob as administrator", { within: admins });

  await bob.stop();
  await bob.start();
  await bob.find("button", "Organisation", { within: await bob.find("navigation", "Main") });
  await bob.find("region", "Administrators", { within: await organisation(bob) });

  await alice.click("button", "Remove bob as administrator", { within: admins });
  await said(alice, admins, "bob no longer administers the organisation");
  await alice.gone("button", "Remove bob as administrator", { within: admins });
});

scenario("the organisation's workspaces, and one archived shown apart in the switcher", async () => {
  await createWorkspace(alice, "Acme");
  await createWorkspace(alice, "Old");
  const settings = await workspaceSection(alice, "Old", "Settings");
  // The organisation's administrator knows which are archived: only the one button is offered.
  assert.equal((await alice.findAll("button", "Return the workspace to use", settings)).length, 0);
  await alice.click("button", "Archive the workspace", { within: settings });
  await said(alice, settings, "Old is archived");
  await alice.find("button", { endsWith: "Old" }, { within: await alice.find("list", "Archived workspaces") });
  const all = await alice.find("region", "Workspaces of the organisation", { within: await organisation(alice) });
  await row(alice, all, "Workspaces of the organisation", "archived");
  await row(alice, all, "Workspaces of the organisation", "Acme");
});

scenario("what the organisation switches off in its workspaces: typing notices, link previews and read marks", async () => {
  await alice.click("button", { endsWith: "Acme" }, { within: await alice.find("list", "Workspaces") });
  await startNew(alice, "New channel");
  const dialog = await alice.find("dialog", "New channel");
  await alice.fill("textbox", "Channel name", "ops", { within: dialog });
  await alice.click("button", "Create", { within: dialog });
  await alice.find("heading", "ops");
  // bob is not of Acme: the channel's member search takes the workspace's members only, so he joins it first.
  const members = await workspaceSection(alice, "Acme", "Members");
  await alice.click("button", "Add a member", { within: members });
  const add = await alice.find("dialog", "Add a member");
  await alice.fill("searchbox", "Search users", "bob", { within: add });
  await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: add }) });
  await said(alice, members, "bob is a member of Acme");
  await openConversation(alice, "ops");
  await addMember(alice, "bob");
  await send(alice, "Stand-up at ten");
  await bob.click("button", { endsWith: "Acme" }, { within: await bob.find("list", "Workspaces") });
  await openConversation(bob, "ops");
  await bob.message("alice", "Stand-up at ten");
  // As an organisation that never changed them has them: bob's typing is told, his reading marks alice's post.
  const typing = () => alice.script(() => (document.querySelector(".conversation .typing") || {}).textContent || "");
  await markOf(alice, "Stand-up at ten", "Read by bob");
  await bob.fill("textbox", "Message", "typing");
  await eventually(async () => (await typing()).includes("bob is typing"), "alice is not told that bob types");
  await bob.fill("textbox", "Message", "");

  let settings = await alice.find("region", "Organisation settings", { within: await organisation(alice) });
  for (const name of ["Read receipts", "Typing indicators", "Link previews"]) await alice.click("checkbox", name, { within: settings });
  await alice.click("button", "Save organisation settings", { within: settings });
  await said(alice, settings, "The organisation's settings are saved");
  await openConversation(alice, "ops");
  await send(alice, "Nobody sees who read this");
  await bob.message("alice", "Nobody sees who read this");
  // Bob writes a link, longer than a typing notice's spacing after his last: his window asks for no preview,
  // and sends no typing notice (the server relays what it is sent: alice's page counts what reaches it).
  await alice.script(() => {
    window.typingHeard = 0;
    velnor.listen((name, e) => { if (name === "velnor://event" && e && e.kind === "typing") window.typingHeard += 1; });
  });
  await new Promise((resolve) => setTimeout(resolve, 6500));
  await bob.fill("textbox", "Message", "The runbook is at https://example.org/runbook");
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(await bob.script(() => !document.querySelector(".composer-preview").hidden), false, "bob's window looked the link up");
  assert.equal(await alice.script(() => window.typingHeard), 0, "bob's window told his typing");
  assert.ok(!(await typing()).includes("bob"), "alice is shown that bob types");
  await bob.fill("textbox", "Message", "");
  await send(bob, "The runbook is at https://example.org/runbook");
  await alice.message("bob", "The runbook is at https://example.org/runbook");
  await neverMarkedRead(alice, "Nobody sees who read this");

  settings = await alice.find("region", "Organisation settings", { within: await organisation(alice) });
  for (const name of ["Read receipts", "Typing indicators", "Link previews"]) await alice.click("checkbox", name, { within: settings });
  await alice.click("button", "Save organisation settings", { within: settings });
  await said(alice, settings, "The organisation's settings are saved");
});

scenario("alice offboards bob: his device leaves the conversations they share", async () => {
  const devices = await alice.find("region", "Users and devices", { within: await organisation(alice) });
  await alice.click("button", "Offboard bob", { within: devices });
  await alice.click("button", "Take their devices out", { within: await alice.find("dialog", "Offboard bob") });
  await said(alice, devices, "1 device of bob taken out of 1 conversation");
});

scenario("a user's details and devices: carol's device revoked, restored, revoked again and purged", async () => {
  const devices = await alice.find("region", "Users and devices", { within: await organisation(alice) });
  await alice.click("button", "Details of carol", { within: devices });
  const details = await alice.find("dialog", "About carol");
  await alice.waitForText(details, (t) => /Devices\s*1 \(1 active/.test(t), "carol's details do not count her device");
  await alice.screenshot("organisation-user");
  await alice.click("button", "Close", { within: details });

  // The list is read and drawn anew after each action is said done (and the revocation is told to the
  // conversations carol's device is in meanwhile): each button is looked for in the list drawn last.
  const carols = (word) => eventually(async () => {
    const list = await alice.find("list", "Devices of carol", { within: devices });
    return (await alice.findAll("button", { startsWith: `${word} ` }, list)).length > 0 && list;
  }, `alice: carol's device is not offered "${word}"`);
  await alice.click("button", { startsWith: "Revoke " }, { within: await carols("Revoke") });
  await said(alice, devices, "revoke done");
  await alice.click("button", { startsWith: "Restore " }, { within: await carols("Restore") });
  await said(alice, devices, "restore done");
  await alice.click("button", { startsWith: "Revoke " }, { within: await carols("Revoke") });
  await said(alice, devices, "revoke done");
  await alice.screenshot("organisation-devices");
  await alice.click("button", "Purge revoked devices of carol", { within: devices });
  await alice.click("button", "Purge them", { within: await alice.find("dialog", "Purge revoked devices of carol") });
  await said(alice, devices, "1 revoked device of carol purged");
  await eventually(async () => {
    const left = await alice.find("list", "Devices of carol", { within: await alice.find("region", "Users and devices") });
    return (await alice.text(left)).trim() === "";
  }, "carol's purged device is still listed");
});
