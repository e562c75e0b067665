// Open channels in the window: what each member sees is the core's fold of the channel's posts. Two
// programs against one test server, driven by role and accessible name.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, Program, eventually } from "./harness/program.mjs";
import { messageAction, openConversation, register, send } from "./harness/steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

/// Joins the open channel `name` from "Browse open channels"; its timeline.
async function join(program, name) {
  await program.click("button", "Browse open channels");
  const dialog = await program.find("dialog", "Browse open channels");
  await program.click("button", `Join ${name}`, { within: dialog });
  await program.gone("dialog", "Browse open channels");
  return program.find("log", "Messages");
}

/// The texts of the messages `program`'s timeline shows, oldest first.
function shownTexts(program) {
  return program.script(() => [...document.querySelectorAll("[role=log] article")].map((a) => a.innerText));
}

test("a reaction is counted and blanks nothing, an author's edit shows, a deletion hides", async () => {
  // The channel is made through the bridge, as the window's own dialog would make it.
  await alice.script(async () => {
    const workspaces = await velnor.invoke("list_workspaces", {});
    return velnor.invoke("create_open_channel", { name: "town", workspaceId: workspaces.activeId || "" });
  });
  await join(alice, "town");
  await join(bob, "town");
  for (const text of ["the first post", "the second post", "the third post"]) await send(alice, text);
  for (const text of ["the first post", "the second post", "the third post"]) await bob.message("alice", text);

  // Bob reacts to the second post: Alice sees it counted, and every post still as it was.
  await messageAction(bob, await bob.message("alice", "the second post"), "React");
  await bob.click("button", { startsWith: "React with 👍" }, { within: await bob.find("dialog", "React") });
  await alice.inMessage("alice", "the second post", "button", "👍 1");
  for (const program of [alice, bob]) {
    const texts = await shownTexts(program);
    assert.equal(texts.length, 3, `${program.name}: ${JSON.stringify(texts)}`);
    assert.ok(!texts.some((t) => t.includes("This message was deleted")), `${program.name} blanked a post: ${JSON.stringify(texts)}`);
  }

  // Alice edits her first post: Bob sees her new words, marked edited.
  await messageAction(alice, await alice.message("alice", "the first post"), "Edit");
  const box = await alice.find("textbox", "Message");
  await box.clear();
  await box.sendKeys("the first post, edited", Key.ENTER);
  const edited = await bob.message("alice", "the first post, edited");
  assert.match(await bob.text(edited), /\(edited\)/);

  // Alice deletes her third post: Bob sees it no more.
  await messageAction(alice, await alice.message("alice", "the third post"), "Delete");
  await alice.click("button", { startsWith: "Delete" }, { within: await alice.find("dialog", "Delete message") });
  await eventually(async () => !(await shownTexts(bob)).some((t) => t.includes("the third post")),
                   "bob still shows the deleted post");
  await bob.screenshot("open-channel-fold");

  // Read again from the start, the channel shows the same.
  await bob.click("button", "Settings", { within: await bob.find("navigation", "Main") });
  await openConversation(bob, "town");
  await bob.message("alice", "the first post, edited");
  await bob.inMessage("alice", "the second post", "button", "👍 1");
  const again = await eventually(async () => {
    const texts = await shownTexts(bob);
    return texts.length === 2 ? texts : null;
  }, "bob's channel read again does not show the two posts left");
  assert.ok(!again.some((t) => t.includes("the third post")), JSON.stringify(again));
});
