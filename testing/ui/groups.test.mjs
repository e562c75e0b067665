// The conversation list and the ways to talk beyond a DM: a group DM of three, the list sorted by the
// newest message with the sender before a group's last message, muted and archived conversations apart,
// a channel's name and topic, leaving and deleting, and an unsecured DM said in words and answered.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Program, eventually } from "./harness/program.mjs";
import { createChannel, openConversation, register, send, startDirectMessage, startNew } from "./harness/steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");
const carol = new Program(desktop, "carol");

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start(), carol.start()]);
  await Promise.all([register(alice, "alice"), register(bob, "bob"), register(carol, "carol")]);
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop(), carol.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

/// The names of the entries of the list `name` ("Conversations", "Muted conversations", ...), in order,
/// shown or inside a closed section (their text less what is hidden from a listener, an avatar's initials).
function entries(program, name = "Conversations") {
  return program.script((n) => [...document.querySelectorAll(`[role="list"][aria-label="${n}"] button[data-conversation]`)]
    .map((b) => {
      const named = b.cloneNode(true);
      for (const hidden of named.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
      return named.textContent.replace(/\s+/g, " ").trim();
    }), name);
}

/// Opens dialog "Conversation settings" of the open conversation.
async function settings(program) {
  await program.click("button", "Conversation settings");
  return program.find("dialog", "Conversation settings");
}

test("a group DM of three: each sees the others' messages", async () => {
  await startDirectMessage(alice, "bob");
  await send(alice, "A word for bob alone");
  await startNew(alice, "New group message");
  const dialog = await alice.find("dialog", "New group message");
  for (const who of ["bob", "carol"]) {
    await alice.fill("searchbox", "Search users", who, { within: dialog });
    await alice.click("button", { includes: who }, { within: await alice.find("list", "Users", { within: dialog }) });
    await alice.find("button", `Remove ${who}`, { within: dialog });
  }
  await alice.screenshot("new-group-message");
  await alice.click("button", "Start the group", { within: dialog });
  await alice.gone("dialog", "New group message");
  await alice.find("heading", { includes: "carol" });
  await send(alice, "Hello both");
  // Nobody renamed the group: each member's window names it by the others in it, while the name it was
  // registered under (its creator's, "bob, carol") stays as it is.
  for (const [member, title] of [[bob, "alice, carol"], [carol, "alice, bob"]]) {
    await openConversation(member, title);
    await member.find("heading", title);
    await member.message("alice", "Hello both");
    const registered = await member.script(async () => (await velnor.invoke("sync_conversations", {})).conversations
      .filter((c) => c.id.startsWith("gdm:")).map((c) => c.name));
    assert.deepEqual(registered, ["bob, carol"]);
  }
  await bob.screenshot("group-named-by-its-others");
  await send(carol, "Hi all");
  await bob.message("carol", "Hi all");
  await alice.message("carol", "Hi all");
});

test("the list puts the newest conversation first, and names who wrote a group's last message", async () => {
  // The group's last message is carol's: its entry says so, and it is above the older DM.
  await alice.click("button", "Settings", { within: await alice.find("navigation", "Main") });
  const [first, second] = await entries(alice);
  assert.match(first, /^bob, carol, .*carol: Hi all/);
  assert.match(second, /^bob, Direct message/);
  // Bob writes in the DM: it goes to the top.
  await openConversation(bob, /^alice, (\d+ unread, )?Direct message/);
  await send(bob, "Back to our DM");
  await eventually(async () => /^bob, (\d+ unread, )?Direct message/.test((await entries(alice))[0] || ""),
                   "alice's list did not put the DM first");
  assert.match((await entries(alice))[0], /Back to our DM/);
  await alice.screenshot("list-sorted");
});

test("a muted conversation and an archived one are listed apart", async () => {
  await openConversation(alice, /^bob, (\d+ unread, )?Direct message/);
  let dialog = await settings(alice);
  await alice.screenshot("conversation-settings");
  const mute = await alice.find("combobox", "Mute", { within: dialog });
  await alice.script((select) => { select.value = "0"; select.dispatchEvent(new Event("change")); }, mute);
  await alice.find("status", { startsWith: "Muted until" }, { within: dialog });
  // Muted until unmuted: said so, not as a date.
  await alice.script((select) => { select.value = "3"; select.dispatchEvent(new Event("change")); }, mute);
  await alice.find("status", "Muted until you unmute it.", { within: dialog });
  await alice.click("button", "Close", { within: dialog });
  const dm = /^bob, (\d+ unread, )?Direct message/;
  await eventually(async () => (await entries(alice, "Muted conversations")).some((e) => dm.test(e)),
                   "the muted DM is not in the list of muted conversations");
  assert.ok(!(await entries(alice)).some((e) => dm.test(e)), "the muted DM is still among the others");

  // The group is archived, then taken out again.
  await openConversation(alice, "bob, carol");
  dialog = await settings(alice);
  await alice.click("button", "Archive", { within: dialog });
  await alice.find("button", "Take out of the archive", { within: dialog });
  await alice.click("button", "Close", { within: dialog });
  await eventually(async () => (await entries(alice, "Archived conversations")).some((e) => /^bob, carol/.test(e)),
                   "the archived group is not in the archived list");
  await alice.screenshot("muted-and-archived");
});

test("a channel's name and topic are set, a member leaves it, and its owner deletes it", async () => {
  await createChannel(alice, "planning", ["bob"]);
  await send(alice, "Welcome to planning");

  let dialog = await settings(alice);
  await alice.fill("textbox", "Topic", "The plans for next quarter", { within: dialog });
  await alice.click("button", "Save topic", { within: dialog });
  await alice.fill("textbox", "Channel name", "planning-q3", { within: dialog });
  await alice.click("button", "Rename", { within: dialog });
  await alice.click("button", "Close", { within: dialog });
  await alice.find("heading", "planning-q3");
  await eventually(async () => (await alice.script(() => document.querySelector(".conversation-header .topic").textContent)) ===
                   "The plans for next quarter", "alice: the channel's topic is not under its name");

  // Bob leaves: the channel leaves his list.
  await openConversation(bob, "planning");
  await bob.message("alice", "Welcome to planning");
  dialog = await settings(bob);
  await bob.find("list", "Members", { within: dialog });
  await bob.click("button", "Leave conversation", { within: dialog });
  const confirm = await bob.find("dialog", "Leave conversation");
  await bob.click("button", "Leave", { within: confirm });
  await eventually(async () => !(await entries(bob)).some((e) => /^planning/.test(e)), "bob still lists the channel");

  // Alice deletes it for everyone.
  dialog = await settings(alice);
  await alice.click("button", "Delete conversation", { within: dialog });
  await alice.click("button", "Delete for everyone", { within: await alice.find("dialog", "Delete conversation") });
  await alice.find("heading", "No conversation open");
  await eventually(async () => !(await entries(alice)).some((e) => /^planning/.test(e)), "alice still lists the channel");
});

test("an unsecured DM says in words that it is not end-to-end encrypted, and its invitee answers it", async () => {
  await startNew(alice, "New direct message");
  const dialog = await alice.find("dialog", "New direct message");
  await alice.click("checkbox", { startsWith: "Without end-to-end encryption" }, { within: dialog });
  await alice.fill("searchbox", "Search users", "carol", { within: dialog });
  await alice.click("button", { includes: "carol" }, { within: await alice.find("list", "Users", { within: dialog }) });
  await alice.find("note", "Not end-to-end encrypted");
  const words = await alice.text(await alice.find("note", "Not end-to-end encrypted"));
  assert.match(words, /not end-to-end encrypted: the server can read/);
  await send(alice, "Plain words for carol");
  await openConversation(carol, /^alice, (\d+ unread, )?Unsecured DM/);
  await carol.message("alice", "Plain words for carol");
  await carol.screenshot("unsecured-dm");
  await carol.click("button", "Accept the unsecured conversation");
  await carol.find("note", "Not end-to-end encrypted");
  await eventually(async () => /You accepted it/.test(await carol.text(await carol.find("note", "Not end-to-end encrypted"))),
                   "carol's banner does not say she accepted");
});
