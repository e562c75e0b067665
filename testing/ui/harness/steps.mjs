// Steps the window's scenarios share, each the way a person does it: register, open or start a
// conversation, write and send (past the send gate), act on a message, and fill a stopped program's store.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";

import { Key, eventually, exited, kCommandMs } from "./program.mjs";

export async function register(program, user) {
  await program.fill("textbox", "User name", user);
  await program.screenshot("sign-in");
  await program.click("button", "Register");
  await program.find("navigation", "Main");
}

/// Writes `text` in the composer and sends it with Enter (or the Send button), then waits until the
/// timeline shows it sent. When the send gate holds it back (a member not verified), `gate` decides:
/// "send anyway" (the default) or "verify" (the member's fingerprint compared and marked verified, then
/// the message sent again).
export async function send(program, text, { button = false, gate = "send anyway" } = {}) {
  const box = await program.find("textbox", "Message");
  if (button) {
    await box.clear();
    await box.sendKeys(text);
    await program.click("button", "Send");
  } else {
    await box.sendKeys(text, Key.ENTER);
  }
  const outcome = await eventually(async () => {
    const article = await program.message(program.name, text, { ms: 1000 }).catch(() => null);
    if (!article) return null;
    const shown = await program.text(article);
    if (/Sending…/.test(shown)) return null;
    if (/Not sent: /.test(shown)) {
      const [banner] = await program.findAll("alert", { includes: "Send anyway" });
      return banner ? { held: article, banner } : null;
    }
    return { sent: article };
  }, `${program.name}: "${text}" was not sent`);
  if (outcome.sent) return outcome.sent;
  const { banner } = outcome;
  // Said in words, naming the users, on the banner and on the message held back.
  assert.match(await program.text(banner), /is not verified yet\. Send anyway, or verify .+ first\./);
  assert.match(await program.text(outcome.held), /Not sent: .+ is not verified yet\./);
  for (const shown of [await program.text(banner), await program.text(outcome.held)]) assert.doesNotMatch(shown, /trust_gate/);
  if (gate === "verify") {
    const verify = await program.find("button", { startsWith: "Verify " }, { within: banner });
    const who = (await verify.getText()).slice("Verify ".length);
    await verify.click();
    const dialog = await program.find("dialog", `Verify ${who}`);
    const fingerprint = await program.find("paragraph", "Fingerprint", { within: dialog });
    assert.ok((await program.text(fingerprint)).trim().length >= 16, "the dialog shows no fingerprint");
    await program.screenshot("verify");
    await program.click("button", "They match: mark verified", { within: dialog });
    await program.gone("dialog", `Verify ${who}`);
    // The focus goes on to the composer, not to the page's body.
    await eventually(async () => (await program.focused()).name === "Message", `${program.name}: the focus is not on the composer after verifying`);
    await program.click("button", { startsWith: "Send again" }, { within: outcome.held });
  } else {
    await program.click("button", "Send anyway", { within: banner });
  }
  const sent = await eventually(async () => {
    const article = await program.message(program.name, text, { ms: 1000 }).catch(() => null);
    return article && !/Sending…|Not sent/.test(await program.text(article)) ? article : null;
  }, `${program.name}: "${text}" was not sent past the send gate`);
  // The gate is clear: its banner is gone.
  await program.gone("alert", { includes: "Send anyway" });
  return sent;
}

/// Chooses `what` ("New direct message", "New group message", "New channel", "New open channel") in the
/// conversation list's menu "New…".
export async function startNew(program, what) {
  await program.click("button", "New…", { within: await program.find("region", "Conversation list") });
  await program.click("menuitem", what, { within: await program.find("menu", "New…") });
}

/// Chooses `what` in the open conversation's menu "Conversation actions" (what its header holds beyond
/// its icon buttons: "Scheduled messages", "Add a poll, a note, an artifact or a meeting", "Pop out", an
/// open channel's "Files", "Members", "Channel settings" …).
export async function conversationMenu(program, what) {
  await program.click("button", "Conversation actions");
  await program.click("menuitem", what, { within: await program.find("menu", "Conversation actions") });
}

/// The entries of the open conversation's menu "Conversation actions", by name (the menu closed again).
export async function conversationMenuEntries(program) {
  await program.click("button", "Conversation actions");
  const menu = await program.find("menu", "Conversation actions");
  const names = await program.script((m) => [...m.querySelectorAll('[role="menuitem"]')].map((i) => i.getAttribute("aria-label") || i.textContent), menu);
  await program.press("\uE00C");
  await program.gone("menu", "Conversation actions");
  return names;
}

/// Opens the conversation whose list entry's name starts with `title` (or fits it, a regular expression).
export async function openConversation(program, title) {
  await program.click("button", title instanceof RegExp ? title : { startsWith: title },
                      { within: await program.find("list", "Conversations") });
  return program.find("log", "Messages");
}

/// Starts a DM with `peer` from the "New direct message" dialog.
export async function startDirectMessage(program, peer) {
  await startNew(program, "New direct message");
  const dialog = await program.find("dialog", "New direct message");
  await program.fill("searchbox", "Search users", peer, { within: dialog });
  await program.screenshot("new-direct-message");
  await program.click("button", { includes: peer }, { within: await program.find("list", "Users", { within: dialog }) });
  await program.gone("dialog", "New direct message");
  return program.find("log", "Messages");
}

/// Opens Settings on the group named `group` ("Account and devices", "Notifications", "Privacy and trust",
/// "The program"); its panel.
export async function openSettings(program, group) {
  await program.click("button", "Settings", { within: await program.find("navigation", "Main") });
  const settings = await program.find("region", "Settings");
  await program.click("tab", group, { within: settings });
  const panel = await program.find("tabpanel", group, { within: settings });
  // As a person waits for the group to fill in before using it: its sections move while their lines
  // still say "Asking…".
  await program.waitForText(panel, (t) => !t.includes("Asking…"), `the settings group "${group}" is still asking`);
  return panel;
}

/// Adds `member` to the open conversation from its "Add member" dialog (`picture` names a picture of the
/// dialog with the search's answer, when given).
export async function addMember(program, member, { picture } = {}) {
  await program.click("button", "Add member");
  const add = await program.find("dialog", "Add member");
  await program.fill("searchbox", "Search users", member, { within: add });
  if (picture) await program.screenshot(picture);
  await program.click("button", { includes: member }, { within: await program.find("list", "Users", { within: add }) });
  await program.gone("dialog", "Add member");
}

/// Creates channel `name` from "New channel" and adds each of `members` (addMember); with `pictures`, the
/// dialogs are pictured ("new-channel", "add-member" for the first member).
export async function createChannel(program, name, members = [], { pictures = false } = {}) {
  await startNew(program, "New channel");
  const dialog = await program.find("dialog", "New channel");
  await program.fill("textbox", "Channel name", name, { within: dialog });
  if (pictures) await program.screenshot("new-channel");
  await program.click("button", "Create", { within: dialog });
  await program.find("heading", name);
  for (const [i, member] of members.entries()) await addMember(program, member, { picture: pictures && i === 0 && "add-member" });
}

/// A button of a message article's actions (Reply, React, Edit, Delete), drawn while the pointer is over
/// the message: the pointer goes there first, as a person's does.
export async function messageAction(program, article, action) {
  // The pointer reaches only a message in the timeline's view. It leaves the page's corner first: a pointer
  // already where the message is (the same message drawn anew) moves nowhere, and the page hears of nothing.
  await program.scrollTo(article);
  await program.session.actions({ async: true }).move({ x: 0, y: 0 }).move({ origin: article }).perform();
  await program.click("button", action, { within: article });
}

/// Attaches the file at `file` (a path) in the composer. The file picker is the desktop's own dialog:
/// WebDriver hands the file to the page's file field instead.
export async function attachFile(program, file) {
  await program.find("button", "Attach file");
  const input = await program.script(() => {
    const field = document.querySelector("form input[type=file]");
    if (field) {
      field.hidden = false;
      field.removeAttribute("aria-hidden");
    }
    return field;
  });
  assert.ok(input, `${program.name}: the composer has no file field`);
  await input.sendKeys(file);
}

/// Runs the store filler on a stopped program's profile.
export function seed(desktop, program, conv, count, extra = []) {
  const db = path.join(program.dataFolder, "profiles", "default", "velnor.db");
  const filler = spawn(desktop.paths.seeder, [db, conv, String(count), ...extra], {
    env: { PATH: process.env.PATH, VELNOR_DB_KEY: program.key },
  });
  let err = "";
  filler.stderr.on("data", (d) => (err += d));
  return exited(filler, kCommandMs, `velnor-ui-seed did not end on ${program.name}'s store`).then((code) => {
    if (code !== 0) throw new Error(`velnor-ui-seed: ${err}`);
  });
}

/// The mark of `program`'s own message holding `text` ("Sending…", "Sent", "Delivered", "Read", "Read by
/// <names>"), waited for until it is `wanted`.
export async function markOf(program, text, wanted) {
  let last = null;
  try {
    await eventually(async () => (last = await shownMark(program, text)) === wanted, "");
  } catch {
    throw new Error(`${program.name}: the message "${text}" is marked ${JSON.stringify(last)}, not "${wanted}"`);
  }
}

/// Fails when `program`'s own message holding `text` is marked read a few seconds on (a read mark that
/// must not come).
export async function neverMarkedRead(program, text) {
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const mark = await shownMark(program, text);
  assert.ok(!mark.startsWith("Read"), `${program.name}: the message "${text}" is marked ${JSON.stringify(mark)}`);
}

async function shownMark(program, text) {
  return program.script((a) => (a.querySelector("header .mark") || {}).textContent || "",
                        await program.message(program.name, text, { ms: 2000 }));
}
