// The account as its person handles it, through the window: signing out and in again with the history
// kept, a second device approved and given the history, a user distrusted and trusted again, presence
// seen by the other side, and do-not-disturb holding back a notification. Real programs against one
// protocol test server, found by role and accessible name (docs/desktop.md).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Program, eventually } from "./harness/program.mjs";
import { openConversation, openSettings, register, send, startDirectMessage, conversationMenu } from "./harness/steps.mjs";
import { createWorkspace, selectOption } from "./harness/workspace_steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");
const laptop = new Program(desktop, "alice-laptop");
const tablet = new Program(desktop, "alice-tablet");

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
  await startDirectMessage(alice, "bob");
  await send(alice, "Written before signing out", { gate: "verify" });
  await openConversation(bob, "alice");
  await bob.message("alice", "Written before signing out");
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop(), laptop.stop(), tablet.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

test("signing out and in again keeps the history", async () => {
  const panel = await openSettings(alice, "Account and devices");
  await alice.click("button", "Sign out", { within: panel });
  const confirm = await alice.find("dialog", "Sign out");
  await alice.screenshot("sign-out");
  await alice.click("button", "Sign out now", { within: confirm });
  const signIn = await alice.find("region", "Sign in");
  await alice.gone("navigation", "Main");
  // It says which profile it signs in for, and, holding the registration, that it signs in.
  await alice.waitForText(signIn, (t) => t.includes("For the profile “default” on this computer."), "the sign-in names no profile");
  assert.equal(await alice.script((f) => f.value, await alice.find("textbox", "User name")), "alice");
  await alice.screenshot("sign-in-again");
  await alice.click("button", "Sign in", { within: signIn });
  await alice.find("navigation", "Main");
  await openConversation(alice, "bob");
  await alice.message("alice", "Written before signing out");
  // The same device, taken up again: no second registration.
  const devices = await openSettings(alice, "Account and devices");
  const list = await alice.find("list", "Devices", { within: devices });
  await alice.find("listitem", { includes: "this device" }, { within: list });
  assert.equal((await alice.findAll("listitem", undefined, list)).length, 1, "signing in again made another device");
});

test("a distrusted sender's messages are marked, until they are trusted again", async () => {
  await send(bob, "Bob writes to Alice");
  await openConversation(alice, "bob");
  await alice.message("bob", "Bob writes to Alice");
  const distrusted = (a) => alice.script((el) => !!el.querySelector(".distrusted") && el.querySelector(".distrusted").checkVisibility(), a);
  assert.equal(await distrusted(await alice.message("bob", "Bob writes to Alice")), false);
  // His page, from his name on the message.
  await alice.click("button", "bob", { within: await alice.message("bob", "Bob writes to Alice") });
  const page = await alice.find("dialog", "bob");
  await alice.click("button", "Distrust bob", { within: page });
  await alice.find("button", "Trust bob again", { within: page });
  await alice.find("status", { includes: "You distrust bob" }, { within: page });
  await alice.screenshot("user-page");
  await alice.click("button", "Close", { within: page });
  await eventually(async () => distrusted(await alice.message("bob", "Bob writes to Alice")), "bob's message shows no distrusted mark");
  await alice.screenshot("distrusted");
  // Trusted again from the privacy settings, where the distrusted are listed.
  const privacy = await openSettings(alice, "Privacy and trust");
  await alice.click("button", "Trust bob again", { within: await alice.find("list", "People you distrust", { within: privacy }) });
  await alice.find("listitem", "You distrust nobody.", { within: privacy });
  await openConversation(alice, "bob");
  await eventually(async () => !(await distrusted(await alice.message("bob", "Bob writes to Alice"))), "bob's message keeps the mark");
});

test("alice sets herself away, and bob sees it beside her name", async () => {
  await openSettings(alice, "Account and devices");
  await selectOption(alice, "Show me as", "Away");
  await alice.find("status", { includes: "Others see you as: Away" });
  await openConversation(bob, "alice");
  const presence = await bob.find("status", "Presence of alice");
  await bob.waitForText(presence, (t) => t.trim() === "away", "bob does not see alice away");
  await bob.screenshot("presence");
  await selectOption(alice, "Show me as", "Automatically: active while you use Velnor");
});

test("do not disturb holds back a notification the same message raises otherwise", async () => {
  await openSettings(alice, "Notifications");
  const list = await alice.find("list", "Conversations");
  const unread = async () => {
    const [entry] = await alice.findAll("button", { startsWith: "bob" }, list);
    const m = entry ? (await alice.script((e) => e.textContent, entry)).match(/, (\d+) unread/) : null;
    return m ? Number(m[1]) : 0;
  };
  await send(bob, "Notify me: first");
  await desktop.notifier.waitFor((n) => n.body === "Notify me: first");
  await selectOption(alice, "Do not disturb", "For 1 hour");
  await alice.find("status", { startsWith: "Do not disturb is on until" });
  await alice.screenshot("do-not-disturb");
  const before = await unread();
  await send(bob, "Held back by do not disturb");
  await eventually(async () => (await unread()) > before, "the held-back message never reached alice");
  // What would have raised a notification has had its time to.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(desktop.notifier.shown.some((n) => n.body === "Held back by do not disturb"), false, "do not disturb let a notification through");
  await selectOption(alice, "Do not disturb", "Off");
  await alice.find("status", "Do not disturb is off.");
  await send(bob, "Notify me: again");
  await desktop.notifier.waitFor((n) => n.body === "Notify me: again");
});

test("a device asking to join is offered both answers, and one denied leaves the account", async () => {
  await tablet.start();
  await tablet.fill("textbox", "User name", "alice");
  // Named at its registration, so that the account's devices are told apart.
  await tablet.fill("textbox", "Device name", "Tablet");
  await tablet.click("button", "Register");
  await tablet.find("region", "Approval");
  const approvals = await alice.find("list", "Devices asking for approval");
  const request = await alice.find("listitem", { startsWith: "Tablet, asking since " }, { within: approvals });
  await alice.find("button", "Approve", { within: request });
  await alice.screenshot("approval");
  await alice.click("button", "Deny", { within: request });
  await alice.click("button", "Deny it", { within: await alice.find("dialog", "Deny Tablet") });
  await alice.gone("listitem", { startsWith: "Tablet, asking since " });
  const devices = await openSettings(alice, "Account and devices");
  const listed = await alice.find("list", "Devices", { within: devices });
  await alice.waitForText(listed, (t) => t.includes("this device") && !t.includes("Tablet"), "the denied device is still among alice's devices");
  await tablet.stop();
});

test("what alice set stays set across a restart: a muted DM notifies nothing, a template variable is kept", async () => {
  await openConversation(alice, "bob");
  await alice.click("button", "Conversation settings");
  let dialog = await alice.find("dialog", "Conversation settings");
  const mute = await alice.find("combobox", "Mute", { within: dialog });
  await alice.script((select) => { select.value = "3"; select.dispatchEvent(new Event("change")); }, mute);
  await alice.find("status", "Muted until you unmute it.", { within: dialog });
  await alice.click("button", "Close", { within: dialog });
  await conversationMenu(alice, "Scheduled messages");
  let scheduled = await alice.find("dialog", "Scheduled messages");
  await alice.fill("textbox", "Name", "team", { within: scheduled });
  await alice.fill("textbox", "Value", "the kitchen", { within: scheduled });
  await alice.click("button", "Set variable", { within: scheduled });
  await alice.find("listitem", { startsWith: "{{team}} = the kitchen" }, { within: scheduled });
  await alice.click("button", "Close", { within: scheduled });

  await alice.stop();
  await alice.start();
  await alice.find("navigation", "Main");
  // The entry of the DM among the muted ones (a closed section), with its unread count: its text less
  // what a listener is not given (the avatar's initials).
  const mutedEntry = () => alice.script(() => [...document.querySelectorAll('[role="list"][aria-label="Muted conversations"] button[data-conversation]')]
    .map((b) => {
      const named = b.cloneNode(true);
      for (const hidden of named.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
      return named.textContent.replace(/\s+/g, " ").trim();
    }).find((t) => t.startsWith("bob")) || null);
  await eventually(async () => (await mutedEntry()) !== null, "the DM is no longer muted after the restart");
  const unread = async () => Number(((await mutedEntry()) || "").match(/, (\d+) unread/)?.[1] || 0);
  const before = await unread();
  await send(bob, "Written while alice has the DM muted");
  await eventually(async () => (await unread()) > before, "the message never reached alice");
  await new Promise((resolve) => setTimeout(resolve, 3000));
  assert.equal(desktop.notifier.shown.some((n) => n.body === "Written while alice has the DM muted"), false,
               "the mute set before the restart let a notification through");

  // The DM is opened from the muted ones, where the list keeps it.
  await alice.script(() => {
    for (const d of document.querySelectorAll("details")) if (d.querySelector("summary")?.textContent === "Muted") d.open = true;
  });
  await alice.click("button", { startsWith: "bob" }, { within: await alice.find("list", "Muted conversations") });
  await alice.find("log", "Messages");
  await conversationMenu(alice, "Scheduled messages");
  scheduled = await alice.find("dialog", "Scheduled messages");
  await alice.find("listitem", { startsWith: "{{team}} = the kitchen" }, { within: scheduled });
  await alice.click("button", "Close", { within: scheduled });
  // Unmuted again, for what follows.
  await alice.click("button", "Conversation settings");
  dialog = await alice.find("dialog", "Conversation settings");
  await alice.find("status", "Muted until you unmute it.", { within: dialog });
  const again = await alice.find("combobox", "Mute", { within: dialog });
  await alice.script((select) => { select.value = "unmute"; select.dispatchEvent(new Event("change")); }, again);
  await alice.gone("status", "Muted until you unmute it.", { within: dialog });
  await alice.click("button", "Close", { within: dialog });
});

test("a second device is approved, given the history, and shows it", async () => {
  await laptop.start();
  await laptop.fill("textbox", "User name", "alice");
  await laptop.fill("textbox", "Device name", "Laptop");
  await laptop.click("button", "Register");
  await laptop.find("region", "Approval");
  await laptop.screenshot("waiting-for-approval");
  const approvals = await alice.find("list", "Devices asking for approval");
  await alice.click("button", "Approve", { within: await alice.find("listitem", { startsWith: "Laptop, asking since " }, { within: approvals }) });
  await laptop.find("navigation", "Main");
  // Its conversation has arrived, without what was written before it joined.
  await openConversation(laptop, "bob");
  const devices = await openSettings(alice, "Account and devices");
  const send = await alice.find("button", "Send history to Laptop", { within: devices });
  await alice.script((el) => el.scrollIntoView({ block: "center" }), send);
  await alice.screenshot("devices");
  await send.click();
  await alice.find("status", { includes: "is on its way" }, { within: devices });
  await openConversation(laptop, "bob");
  await laptop.message("alice", "Written before signing out");
  await laptop.screenshot("history-received");
});

test("a workspace's own level is reached from the notifications settings, in the workspace's settings", async () => {
  await createWorkspace(alice, "Acme");
  const panel = await openSettings(alice, "Notifications");
  await alice.click("button", "Notification level of Acme", { within: panel });
  const settings = await alice.find("region", "Settings", { within: await alice.find("region", "Workspace Acme") });
  await selectOption(alice, "Notify me in Acme of", "Mentions only", { within: settings });
  const back = await openSettings(alice, "Notifications");
  await alice.find("listitem", { startsWith: "Acme: Mentions only" }, { within: back });
});

test("a conversation pops out into a window of its own, which shows it", async () => {
  await openConversation(alice, "bob");
  const main = await alice.session.getWindowHandle();
  await conversationMenu(alice, "Pop out");
  const popout = await eventually(async () => (await alice.session.getAllWindowHandles()).find((h) => h !== main),
                                  "no pop-out window came");
  await alice.session.switchTo().window(popout);
  try {
    await alice.find("heading", "bob");
    await alice.message("bob", "Bob writes to Alice");
    await alice.gone("navigation", "Main");
    await alice.screenshot("pop-out");
  } finally {
    await alice.session.switchTo().window(main);
  }
});
