// Running an open channel in the window, as its owner and a member see it: a member's crafted
// administration refused, who may join and auto-join, focus mode and the archive said in words, no
// disappearing posts offered, a post sent decorated and one decorated after, its files and a reply shown
// in its context, a post moved to another channel, the channel merged into another, its ownership handed
// over and the channel moved into another workspace.
// Two programs against one test server, driven by role and accessible name.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { before } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { attachFile, conversationMenuEntries, messageAction, openConversation, register, send } from "./harness/steps.mjs";
import { createWorkspace, row, said, selectOption } from "./harness/workspace_steps.mjs";
import { channelDialog, closeDialog, createOpenChannel, join, timelineTexts } from "./harness/open_channel_steps.mjs";

const desktop = new Desktop();
const { programs: [alice, bob], scenario } = cast(desktop, ["alice", "bob"]);

before(async () => {
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
});

/// Waits until `program`'s state line of the channel says `words`, or (with `shown` false) no longer does.
function stateSays(program, words, shown = true) {
  return eventually(async () => (await program.findAll("status", { includes: words })).length > 0 === shown,
                    `${program.name}: the channel's state ${shown ? "does not say" : "still says"} ${JSON.stringify(words)}`);
}

/// Opens the conversation `title` from the list, or from the archived ones' fold where the list holds it so:
/// a member's list hears of the channel's archive when it reads the channel again.
async function openListed(program, title) {
  const listed = await program.findAll("button", { startsWith: title }, await program.find("list", "Conversations"));
  if (listed.length) return openConversation(program, title);
  await program.script(() => {
    for (const d of document.querySelectorAll("details")) if (d.querySelector("summary")?.textContent === "Archived") d.open = true;
  });
  await program.click("button", { startsWith: title }, { within: await program.find("list", "Archived conversations") });
  return program.find("log", "Messages");
}

scenario("alice makes a channel that allows labels and backgrounds, and bob joins it", async () => {
  await createOpenChannel(alice, "harbour");
  const settings = await channelDialog(alice, "Channel settings");
  for (const kind of ["Label", "Background"]) await alice.click("checkbox", kind, { within: settings });
  await alice.click("button", "Save decorations allowed", { within: settings });
  await said(alice, settings, "The decorations allowed are saved.");
  await closeDialog(alice, "Channel settings");
  await join(bob, "harbour");
});

scenario("a member's crafted administration of the channel is refused in words, and nothing changes", async () => {
  // Bob is offered none of it; his window's commands, sent as a page that offers them would, are refused.
  const harbour = await bob.script(async () => (await velnor.invoke("list_open_channels", {})).find((c) => c.name === "harbour"));
  const ws = await bob.script(() => velnor.invoke("create_workspace", { slug: "skiff", name: "Skiff", icon: "" }));
  const refusals = await bob.script(async (conv, workspaceId) => {
    const tries = [
      ["remove_open_member", { userId: "alice" }], ["block_open_member", { userId: "alice" }],
      ["set_open_channel_archived", { archived: true }], ["set_open_channel_admission", { admission: "invite" }],
      ["set_open_channel_auto_join", { autoJoin: true }],
      ["transfer_open_channel", { workspaceId, memberPolicy: "drop" }],
    ];
    const out = {};
    for (const [command, args] of tries) {
      out[command] = await velnor.invoke(command, { conv, ...args }).then(() => "done", (error) => String(error));
    }
    return out;
  }, harbour.id, ws);
  for (const [command, answer] of Object.entries(refusals)) assert.equal(answer, "not_authorized", command);
  const now = await alice.script(async (id) => (await velnor.invoke("list_open_channels", {})).find((c) => c.id === id), harbour.id);
  for (const key of ["memberUsers", "archived", "admission", "workspaceId", "ownerUserId"]) {
    assert.deepEqual(now[key], harbour[key], `${key} changed`);
  }
});

scenario("who may join saved and read back; auto-join switched on and off", async () => {
  let settings = await channelDialog(alice, "Channel settings");
  await selectOption(alice, "Who may join", "People ask; admins decide", { within: settings });
  await alice.click("button", "Save who may join", { within: settings });
  await said(alice, settings, "Who may join is saved.");
  await alice.click("button", "Auto-join on", { within: settings });
  await said(alice, settings, "New members of the workspace join it.");
  await alice.click("button", "Auto-join off", { within: settings });
  await said(alice, settings, "New members of the workspace no longer join it.");
  await closeDialog(alice, "Channel settings");
  settings = await channelDialog(alice, "Channel settings");
  const admission = await alice.find("combobox", "Who may join", { within: settings });
  await eventually(async () => (await alice.script((s) => s.value, admission)) === "request", "who may join does not read back");
  await selectOption(alice, "Who may join", "Anyone in the workspace", { within: settings });
  await alice.click("button", "Save who may join", { within: settings });
  await said(alice, settings, "Who may join is saved.");
  await closeDialog(alice, "Channel settings");
});

scenario("focus mode switched on and off, said to a member in words", async () => {
  const settings = await channelDialog(alice, "Channel settings");
  await alice.click("checkbox", "Focus mode", { within: settings });
  await said(alice, settings, "Focus mode is on.");
  await stateSays(bob, "Focus mode.");
  await alice.click("checkbox", "Focus mode", { within: settings });
  await said(alice, settings, "Focus mode is off.");
  await closeDialog(alice, "Channel settings");
  await stateSays(bob, "Focus mode.", false);
});

scenario("an open channel's settings offer no disappearing posts, which the core keeps for encrypted conversations", async () => {
  const settings = await channelDialog(alice, "Channel settings");
  await alice.find("region", "Decorations", { within: settings });
  assert.equal((await alice.findAll("combobox", "Posts disappear after", settings)).length, 0, "alice is offered a timer");
  assert.equal((await alice.findAll("button", "Remove what expired", settings)).length, 0);
  await closeDialog(alice, "Channel settings");
});

scenario("a post sent with decorations and one decorated after, each seen decorated by the other", async () => {
  const dialog = await channelDialog(alice, "Send with decorations");
  await alice.fill("textbox", "Message", "the tide turns", { within: dialog });
  await alice.fill("textbox", "Label", "Urgent", { within: dialog });
  await selectOption(alice, "Background", "Red", { within: dialog });
  await alice.click("button", "Send", { within: dialog });
  await alice.gone("dialog", "Send with decorations");
  assert.match(await bob.text(await bob.inMessage("alice", "the tide turns", "group", "Decorations")), /Urgent/);
  // Drawn on red for the other and for its sender, whose own messages have a background of their own.
  for (const program of [bob, alice]) {
    const article = await program.message("alice", "the tide turns");
    assert.equal(await program.script((a) => getComputedStyle(a).backgroundColor, article), "rgb(253, 226, 226)",
                 `${program.name} does not draw alice's post on red`);
  }

  // Bob decorates his own post after it was sent.
  const post = await send(bob, "a plain post");
  await messageAction(bob, post, "Channel actions");
  await bob.click("button", "Decorate", { within: await bob.find("dialog", "Channel actions") });
  const decorate = await bob.find("dialog", "Decorate message");
  await bob.fill("textbox", "Label", "Mine", { within: decorate });
  await bob.click("button", "Save decorations", { within: decorate });
  await bob.gone("dialog", "Decorate message");
  assert.match(await alice.text(await alice.inMessage("bob", "a plain post", "group", "Decorations")), /Mine/);
  await alice.screenshot("open-channel-decorated-after");

  // Alice takes the backgrounds back; the server tells no other member, and bob's channel is open all
  // along: his window reads the channel again as he decorates, and his post is drawn as the channel now
  // allows, on both sides.
  const settings = await channelDialog(alice, "Channel settings");
  await alice.click("checkbox", "Background", { within: settings });
  await alice.click("button", "Save decorations allowed", { within: settings });
  await said(alice, settings, "The decorations allowed are saved.");
  await closeDialog(alice, "Channel settings");
  const late = await channelDialog(bob, "Send with decorations");
  await bob.fill("textbox", "Message", "no red any more", { within: late });
  await bob.fill("textbox", "Label", "Late", { within: late });
  await selectOption(bob, "Background", "Red", { within: late });
  await bob.click("button", "Send", { within: late });
  await bob.gone("dialog", "Send with decorations");
  for (const program of [alice, bob]) {
    assert.match(await program.text(await program.inMessage("bob", "no red any more", "group", "Decorations")), /Late/);
    const article = await program.message("bob", "no red any more");
    assert.notEqual(await program.script((a) => getComputedStyle(a).backgroundColor, article), "rgb(253, 226, 226)",
                    `${program.name} draws bob's post on a background the channel no longer allows`);
  }
});

scenario("a file listed in Files and shown in the channel; a reply shown in its context", async () => {
  const file = path.join(desktop.folder, "tide table.txt");
  fs.writeFileSync(file, "high water at noon\n");
  await attachFile(bob, file);
  await alice.message("bob", "tide table.txt");

  const files = await channelDialog(alice, "Files");
  await alice.click("button", "Show in channel", { within: await row(alice, files, "Files", "tide table.txt") });
  await alice.gone("dialog", "Files");
  await eventually(async () => /tide table\.txt/.test((await alice.focused()).article), "the file's post is not shown in its place");

  // A reply is in its thread, not in the timeline: the search shows it in its context.
  await messageAction(bob, await bob.message("alice", "the tide turns"), "Reply in thread");
  const thread = await bob.find("complementary", "Thread of alice");
  await bob.fill("textbox", "Reply in thread", "a reply about the tide", { within: thread });
  await bob.click("button", "Send reply", { within: thread });
  await bob.message("bob", "a reply about the tide");
  await bob.click("button", "Close thread");
  const search = await channelDialog(alice, "Search in channel");
  await alice.fill("searchbox", "Search in channel", "reply about", { within: search });
  await alice.click("button", "Search", { within: search });
  await alice.click("button", "Show in channel", { within: await row(alice, search, "Search results", "a reply about the tide") });
  const context = await alice.find("dialog", "In the channel");
  const around = await alice.find("list", "Messages around it", { within: context });
  const current = await eventually(() => alice.script((l) => l.querySelector("[aria-current=true]")?.innerText || null, around),
                                   "no message is the current one in its context");
  assert.match(current, /a reply about the tide/);
  assert.match(await alice.text(around), /the tide turns/);
  await alice.screenshot("open-channel-context");
  await closeDialog(alice, "In the channel");
});

scenario("the channel archived and taken out: said in words to its owner and to a member", async () => {
  const settings = await channelDialog(alice, "Channel settings");
  await alice.click("checkbox", "Archived", { within: settings });
  await said(alice, settings, "The channel is archived.");
  await closeDialog(alice, "Channel settings");
  await stateSays(alice, "Archived.");
  // The member reads it when the channel opens again.
  await bob.click("button", "Settings", { within: await bob.find("navigation", "Main") });
  await openConversation(bob, "harbour");
  await stateSays(bob, "Archived.");
  // The channel's archive is not a person's own: once the list is read again (a channel made meanwhile),
  // the conversation settings offer to archive it for oneself, not to take it out, which that button
  // cannot do.
  await createOpenChannel(alice, "dock");
  await join(bob, "dock");
  for (const program of [alice, bob]) {
    await openListed(program, "harbour");
    await program.click("button", "Conversation settings");
    const own = await program.find("dialog", "Conversation settings");
    await program.find("button", "Archive", { within: own });
    assert.equal((await program.findAll("button", "Take out of the archive", own)).length, 0);
    await closeDialog(program, "Conversation settings");
  }

  const again = await channelDialog(alice, "Channel settings");
  await alice.click("checkbox", "Archived", { within: again });
  await said(alice, again, "The channel is in use again.");
  await closeDialog(alice, "Channel settings");
  await stateSays(alice, "Archived.", false);
});

scenario("a post moved to another channel, then the channel merged into it", async () => {
  await openConversation(alice, "harbour");
  await openListed(bob, "harbour");

  const stray = await send(alice, "a post for the dock");
  await messageAction(alice, stray, "Channel actions");
  await alice.click("button", "Move to another channel", { within: await alice.find("dialog", "Channel actions") });
  const move = await alice.find("dialog", "Move to another channel");
  await selectOption(alice, "Channel to move it to", "dock", { within: move });
  await alice.click("button", "Move", { within: move });
  await alice.gone("dialog", "Move to another channel");
  for (const program of [alice, bob]) {
    await eventually(async () => !(await timelineTexts(program)).some((t) => t.includes("a post for the dock")),
                     `${program.name} still shows the moved post in harbour`);
  }
  await openConversation(bob, "dock");
  await bob.message("alice", "a post for the dock");

  const settings = await channelDialog(alice, "Channel settings");
  await selectOption(alice, "Channel to merge into", "dock", { within: settings });
  await alice.click("button", "Merge into channel", { within: settings });
  await alice.click("button", "Merge", { within: await alice.find("dialog", "Merge channels") });
  await said(alice, settings, "Merged into dock:");
  await closeDialog(alice, "Channel settings");
  await bob.message("alice", "the tide turns");
  await bob.message("bob", "a plain post");
});

scenario("ownership handed over: the new owner is offered the settings, the old one stays an admin", async () => {
  await openConversation(alice, "dock");
  const members = await channelDialog(alice, "Members");
  await alice.click("button", "Make owner: bob", { within: members });
  await alice.click("button", "Make owner", { within: await alice.find("dialog", "Make bob the owner") });
  await said(alice, members, "bob owns the channel now.");
  await closeDialog(alice, "Members");
  await stateSays(alice, "You are a channel admin.");
  await stateSays(bob, "You are its owner.");
  assert.ok((await conversationMenuEntries(bob)).includes("Channel settings"), "bob is not offered the channel's settings");
});

scenario("the channel moved into another workspace: its member outside it is invited", async () => {
  await createWorkspace(bob, "Quay");
  await openConversation(bob, "dock");
  const settings = await channelDialog(bob, "Channel settings");
  await selectOption(bob, "Workspace", "Quay", { within: settings });
  await selectOption(bob, "Its members who are not in that workspace", "Are invited to it", { within: settings });
  await bob.click("button", "Move to workspace", { within: settings });
  await bob.click("button", "Move", { within: await bob.find("dialog", "Move channel") });
  await said(bob, settings, "The channel moved: 0 left, 1 invited.");
  await closeDialog(bob, "Channel settings");
  await send(alice, "still here after the move");
  await bob.message("alice", "still here after the move");
});
