// What a channel holds beside its messages' text, seen by both of its members as it changes: a poll voted
// by two and closed, a note written by two at once, an artifact published and revised, a meeting and an
// action message, and the channel's plugins. Two programs against one test server, in a workspace whose
// plugins are switched on after bob joined it, driven by role and accessible name (docs/desktop.md).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { Desktop } from "./harness/desktop.mjs";
import { Key, eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { createChannel, openConversation, register, seed, send, conversationMenu } from "./harness/steps.mjs";
import { chooseFile, chooseWorkspace, chosenWorkspace, createWorkspace, said, workspaceSection } from "./harness/workspace_steps.mjs";

const desktop = new Desktop();
const { programs: both, scenario } = cast(desktop, ["alice", "bob"]);
const [alice, bob] = both;
let planning = "";  // the channel's id

/// Opens dialog "Add to the conversation" and chooses `what` in it.
async function add(program, what) {
  await conversationMenu(program, "Add a poll, a note, an artifact or a meeting");
  const dialog = await program.find("dialog", "Add to the conversation");
  await program.click("button", what, { within: dialog });
  return program.find("dialog", what);
}

/// Waits until the note's text box `box` reads `wanted`; the failure says what it reads.
async function noteReads(program, box, wanted) {
  let last = null;
  try {
    await eventually(async () => (last = await program.script((t) => t.value, box)) === wanted, "");
  } catch {
    throw new Error(`${program.name}'s note reads ${JSON.stringify(last)}, not ${JSON.stringify(wanted)}`);
  }
}

/// Waits until the message `id` is in the timeline of `program` (a change of a poll, a note or an artifact
/// is there, not shown).
function arrived(program, id) {
  return eventually(() => program.script((i) => !!document.querySelector(`[data-message-id="${i}"]`), id),
                    `${program.name}: the message ${id} did not arrive`);
}

/// Waits until the group `name` says `words` (found again at each try: the timeline may draw its message anew).
function groupSays(program, name, words) {
  return eventually(async () => {
    const [group] = await program.findAll("group", name);
    return group && (await program.text(group).catch(() => "")).includes(words);
  }, `${program.name}: ${name} does not say "${words}"`);
}

/// The text of the option row of the poll `question` whose vote button is `option`, waited for until `test` fits it.
async function pollRow(program, question, option, test, what) {
  return eventually(async () => {
    const [poll] = await program.findAll("group", `Poll: ${question}`);
    if (!poll) return null;
    const [b] = await program.findAll("button", `Vote for ${option}`, poll);
    if (!b) return null;
    const row = await program.script((e) => e.closest("li").innerText, b);
    return test(row) ? row : null;
  }, `${program.name}: ${what}`);
}

// Bob joins before alice switches the plugins on: the server tells her alone, and what bob's window offers
// and his core takes follows the workspace as it is, not as bob last read it.
scenario("alice makes a workspace, bob joins it, alice switches its plugins on, and the two meet in a channel", async () => {
  await Promise.all(both.map((p) => register(p, p.name)));
  await createWorkspace(alice, "Acme");
  const members = await workspaceSection(alice, "Acme", "Members");
  await alice.click("button", "Invite a user", { within: members });
  const invite = await alice.find("dialog", "Invite a user");
  await alice.fill("searchbox", "Search users", "bob", { within: invite });
  await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: invite }) });
  await said(alice, members, "bob is invited to Acme");
  await bob.click("button", { startsWith: "Invitations" }, { within: await bob.find("navigation", "Workspaces") });
  const mine = await bob.find("dialog", "Invitations");
  await bob.click("button", "Accept the invitation to Acme", { within: mine });
  await said(bob, mine, "You joined Acme");
  await bob.click("button", "Close", { within: mine });
  await chosenWorkspace(bob, "Acme");

  const settings = await workspaceSection(alice, "Acme", "Settings");
  for (const plugin of ["Notes", "Polls", "Artifacts", "Meetings"]) {
    await alice.click("checkbox", plugin, { within: settings });
    await said(alice, settings, `${plugin} on in Acme`);
  }
  await createChannel(alice, "planning", ["bob"]);
  await send(alice, "Shall we plan the offsite here?");
  await chooseWorkspace(bob, "Acme");
  await openConversation(bob, "planning");
  await send(bob, "Yes, let us");
});

scenario("a poll voted by two and closed, its results seen live by both", async () => {
  const dialog = await add(alice, "New poll");
  await alice.fill("textbox", "Question", "Where do we eat?", { within: dialog });
  await alice.fill("textbox", "Option 1", "Pizza", { within: dialog });
  await alice.fill("textbox", "Option 2", "Sushi", { within: dialog });
  await alice.click("button", "Add an option", { within: dialog });
  await alice.fill("textbox", "Option 3", "Tacos", { within: dialog });
  await alice.screenshot("new-poll");
  await alice.click("button", "Create poll", { within: dialog });
  await alice.gone("dialog", "New poll");

  const question = "Where do we eat?";
  await bob.click("button", "Vote for Sushi", { within: await bob.find("group", `Poll: ${question}`) });
  await pollRow(alice, question, "Sushi", (t) => t.includes("1 vote: bob"), "bob's vote for Sushi is not seen");
  await alice.click("button", "Vote for Pizza", { within: await alice.find("group", `Poll: ${question}`) });
  await pollRow(bob, question, "Pizza", (t) => t.includes("1 vote: alice"), "alice's vote for Pizza is not seen");
  // Bob changes his mind: one choice, so his vote moves from Sushi to Pizza, on both sides.
  await bob.click("button", "Vote for Pizza", { within: await bob.find("group", `Poll: ${question}`) });
  for (const p of both) {
    await pollRow(p, question, "Pizza", (t) => t.includes("2 votes") && t.includes("alice") && t.includes("bob"), "Pizza does not have both votes");
    await pollRow(p, question, "Sushi", (t) => t.includes("0 votes"), "Sushi still has bob's vote");
  }
  assert.equal(await bob.script((b) => b.getAttribute("aria-pressed"), await bob.find("button", "Vote for Pizza")), "true");
  // The list tells the poll by its question; the votes after it are not its last message.
  await alice.find("button", { startsWith: "planning", includes: "You: Poll: Where do we eat?" },
                   { within: await alice.find("list", "Conversations") });
  await bob.screenshot("poll");
  // Only its creator is offered the closing, and a closing sent by anyone else counts for nothing.
  assert.equal((await bob.findAll("button", "Close poll")).length, 0);
  planning = await bob.script(async () => (await velnor.invoke("sync_conversations", {})).conversations
    .find((m) => m.name === "planning").id);
  const pollId = await bob.script(() => document.querySelector('[aria-label="Poll: Where do we eat?"]').closest("[data-message-id]").dataset.messageId);
  const forged = await bob.script((c, p) => velnor.invoke("close_poll", { conv: c, pollId: p }), planning, pollId);
  await bob.script((c, p) => velnor.invoke("vote_poll", { conv: c, pollId: p, choice: [2] }), planning, pollId);
  await pollRow(alice, question, "Tacos", (t) => t.includes("1 vote: bob"), "bob's vote after his forged closing is not counted");
  await pollRow(alice, question, "Pizza", (t) => t.includes("1 vote: alice"), "bob's vote did not move to Tacos");
  await arrived(alice, forged);
  await alice.waitForText(await alice.find("group", `Poll: ${question}`), (t) => t.includes("2 voters so far."), "bob closed alice's poll");

  await alice.click("button", "Close poll", { within: await alice.find("group", `Poll: ${question}`) });
  for (const p of both) {
    const poll = await p.find("group", `Poll: ${question}`);
    await p.waitForText(poll, (t) => t.includes("Closed with 2 voters."), "the poll is not closed");
    assert.ok(await p.script((b) => b.disabled, await p.find("button", "Vote for Tacos", { within: poll })), `${p.name} can still vote`);
  }
  // A vote sent after the closing does not count.
  await arrived(alice, await bob.script((c, p) => velnor.invoke("vote_poll", { conv: c, pollId: p, choice: [1] }), planning, pollId));
  await pollRow(alice, question, "Sushi", (t) => t.includes("0 votes"), "a vote after the closing is counted");
  await pollRow(alice, question, "Tacos", (t) => t.includes("1 vote: bob"), "the closed poll's results changed");
  // The votes and the closing are not messages of their own.
  const articles = await alice.findAll("article", "Message from bob");
  assert.equal(articles.length, 1, "a vote is drawn as a message");
});

// Another member's change of the channel's policy reaches the other window, which then offers nothing
// its core would refuse.
scenario("polls turned off in the channel by alice are offered to bob no more, until she turns them on", async () => {
  const question = "Where do we eat?";
  async function channelPolls(on) {
    await conversationMenu(alice, "Add a poll, a note, an artifact or a meeting");
    await alice.click("button", "Plugins", { within: await alice.find("dialog", "Add to the conversation") });
    const dialog = await alice.find("dialog", "Plugins");
    const box = await alice.find("checkbox", "Polls on in this channel", { within: dialog });
    if ((await alice.script((b) => b.checked, box)) !== on) await box.click();
    await alice.click("button", "Save the channel's polls", { within: dialog });
    await alice.find("status", "The channel's polls are set.", { within: dialog });
    await alice.click("button", "Close", { within: dialog });
  }
  const offered = async () => {
    await conversationMenu(bob, "Add a poll, a note, an artifact or a meeting");
    const dialog = await bob.find("dialog", "Add to the conversation");
    const polls = (await bob.findAll("button", "New poll", dialog)).length > 0;
    await bob.click("button", "Close", { within: dialog });
    return polls;
  };
  await channelPolls(false);
  await groupSays(bob, `Poll: ${question}`, "Polls are off in this conversation");
  assert.equal(await offered(), false, "bob is offered a new poll in a channel whose polls are off");
  await channelPolls(true);
  await eventually(async () => {
    const [poll] = await bob.findAll("group", `Poll: ${question}`);
    return poll && !(await bob.text(poll).catch(() => "Polls are off")).includes("Polls are off");
  }, "bob's window still takes the channel's polls for off");
  assert.equal(await offered(), true, "bob is not offered a new poll once they are on again");
});

scenario("a note written by two at once, each seeing the other's text", async () => {
  const dialog = await add(alice, "New note");
  await alice.fill("textbox", "Title", "Agenda", { within: dialog });
  await alice.fill("textbox", "Text", "Lunch", { within: dialog });
  const scope = await alice.find("combobox", "Who may edit", { within: dialog });
  await alice.script((s) => { s.value = "everyone"; }, scope);
  await alice.click("button", "Create note", { within: dialog });
  await alice.gone("dialog", "New note");

  // In the timeline a note is a card (its title, its first lines, who may edit it) that opens to write.
  for (const p of both) {
    await p.waitForText(await p.find("group", "Note: Agenda"), (t) => t.includes("Lunch") && t.includes("Every member may edit it."),
                        "the note's card does not show its first line and who may edit it");
  }
  await alice.screenshot("note-card");
  const texts = {};
  for (const p of both) {
    await p.click("button", "Open the note Agenda");
    texts[p.name] = await p.find("textbox", "Text of Agenda", { within: await p.find("dialog", "Note: Agenda") });
    await noteReads(p, texts[p.name], "Lunch");
  }
  // Both write at once: alice before the text, bob after it.
  await alice.script((t) => { t.focus(); t.setSelectionRange(0, 0); }, texts.alice);
  await bob.script((t) => { t.focus(); t.setSelectionRange(t.value.length, t.value.length); }, texts.bob);
  // Typed where the caret is, as keys are (an element's own sendKeys would put the caret at the end first).
  await Promise.all([alice.press("Friday: "), bob.press(" at noon")]);
  const wanted = "Friday: Lunch at noon";
  for (const p of both) {
    await noteReads(p, texts[p.name], wanted);
  }
  // Each hears that the other writes.
  await alice.find("status", "bob is writing…", { within: await alice.find("dialog", "Note: Agenda") });
  // A line more from bob, the caret of alice's kept where she left it.
  await bob.press(Key.ENTER, "Then the walk");
  await noteReads(alice, texts.alice, `${wanted}\nThen the walk`);
  await alice.screenshot("note");

  // A long paragraph from bob: after 200 operations his window sends the whole text with its state, which
  // alice's takes, and what she writes after it reaches him.
  const paragraph = " We meet at the station at nine, take the train to the lake, walk round it and eat there.".repeat(3);
  await bob.press(paragraph);
  let now = `${wanted}\nThen the walk${paragraph}`;
  await noteReads(alice, texts.alice, now);
  await eventually(() => alice.script(async (c) => (await velnor.invoke("messages", { conv: c }))
    .some((m) => typeof m.note === "string" && JSON.parse(m.note).t === "snap"), planning), "bob's window sent no snapshot");
  await alice.script((t) => { t.focus(); t.setSelectionRange(t.value.length, t.value.length); }, texts.alice);
  await alice.press(" Bring shoes.");
  now += " Bring shoes.";
  await noteReads(bob, texts.bob, now);
  await noteReads(alice, texts.alice, now);

  // Renamed by its creator, on both sides.
  await alice.click("button", "Rename", { within: await alice.find("dialog", "Note: Agenda") });
  const rename = await alice.find("dialog", "Rename note");
  await alice.fill("textbox", "Title", "Offsite agenda", { within: rename });
  await alice.click("button", "Rename", { within: rename });
  const renamed = await bob.find("dialog", "Note: Offsite agenda");
  assert.equal(await bob.script((t) => t.value, await bob.find("textbox", "Text of Offsite agenda", { within: renamed })), now);

  // Kept to its creator: bob may read it and no longer write in it, nor is he offered to manage it.
  await alice.click("button", "Who may edit", { within: await alice.find("dialog", "Note: Offsite agenda") });
  const share = await alice.find("dialog", "Who may edit");
  await alice.script((sel) => { sel.value = "creator"; }, await alice.find("combobox", "Who may edit", { within: share }));
  await alice.click("button", "Save", { within: share });
  await alice.gone("dialog", "Who may edit");
  await eventually(() => bob.script((t) => t.readOnly, texts.bob), "bob can still write in a note kept to its creator");
  assert.equal((await bob.findAll("button", "Hide", await bob.find("dialog", "Note: Offsite agenda"))).length, 0);
  await bob.click("button", "Close", { within: await bob.find("dialog", "Note: Offsite agenda") });
  await bob.waitForText(await bob.find("group", "Note: Offsite agenda"), (t) => t.includes("Only its creator may edit it.") && t.includes(wanted),
                        "bob's card does not show the note as it stands");
  // Hidden (which closes it), shown, then removed, for both.
  await alice.click("button", "Hide", { within: await alice.find("dialog", "Note: Offsite agenda") });
  await alice.gone("dialog", "Note: Offsite agenda");
  await groupSays(bob, "Note: Offsite agenda", "The note “Offsite agenda” is hidden.");
  await alice.click("button", "Show", { within: await alice.find("group", "Note: Offsite agenda") });
  await bob.find("button", "Open the note Offsite agenda");
  await alice.click("button", "Open the note Offsite agenda");
  await alice.click("button", "Remove", { within: await alice.find("dialog", "Note: Offsite agenda") });
  await alice.click("button", "Remove for everyone", { within: await alice.find("dialog", "Remove note") });
  await groupSays(bob, "Note: Offsite agenda", "The note “Offsite agenda” was removed.");
});

scenario("an artifact published and revised, the revision seen by the other", async () => {
  const first = path.join(desktop.folder, "plan.html");
  const second = path.join(desktop.folder, "plan-2.html");
  fs.writeFileSync(first, "<!doctype html><title>Plan</title><p>Friday</p>");
  fs.writeFileSync(second, "<!doctype html><title>Plan</title><p>Saturday</p>");
  const dialog = await add(alice, "Publish an artifact");
  await alice.fill("textbox", "Title", "Offsite plan", { within: dialog });
  await chooseFile(alice, "HTML file", first, { within: dialog });
  await alice.click("button", "Publish", { within: dialog });
  await alice.gone("dialog", "Publish an artifact");
  let shown = await bob.find("group", "Artifact: Offsite plan");
  await bob.waitForText(shown, (t) => t.includes("Published by alice") && t.includes("plan.html"), "bob does not see the artifact");
  await bob.find("button", "Save plan.html", { within: shown });
  assert.equal((await bob.findAll("button", "Revise Offsite plan")).length, 0, "bob is offered a revision of alice's artifact");

  await alice.click("button", "Revise Offsite plan");
  const revise = await alice.find("dialog", "Revise artifact");
  await alice.fill("textbox", "Title", "Offsite plan, moved", { within: revise });
  await chooseFile(alice, "HTML file", second, { within: revise });
  await alice.fill("textbox", "What changed", "Moved to Saturday", { within: revise });
  await alice.click("button", "Revise", { within: revise });
  await alice.gone("dialog", "Revise artifact");
  shown = await bob.find("group", "Artifact: Offsite plan, moved");
  await bob.waitForText(shown, (t) => t.includes("alice revised it: Moved to Saturday") && t.includes("plan-2.html"),
                        "bob does not see the revision");
  await bob.screenshot("artifact");

  // A file named as a program, sent by a client of another make, is saved and opened as the page it is.
  const page = Buffer.from("<p>hi</p>").toString("base64");
  await alice.script((c, b64) => velnor.invoke("publish_artifact", { conv: c, title: "Launcher", fileJson: JSON.stringify({
    name: "run.desktop", mime: "text/html", size: 9, att: { name: "run.desktop", mime: "application/x-desktop", size: 9, dataB64: b64 } }) }),
                     planning, page);
  await bob.find("button", "Save run.desktop.html", { within: await bob.find("group", "Artifact: Launcher") });

  await alice.click("button", "Hide Offsite plan, moved");
  await bob.waitForText(await bob.find("group", "Artifact: Offsite plan, moved"), (t) => t.includes("is hidden"), "bob still sees the hidden artifact");
  assert.equal((await bob.findAll("button", "Save plan-2.html")).length, 0);
  await alice.click("button", "Remove Offsite plan, moved");
  await alice.click("button", "Remove for everyone", { within: await alice.find("dialog", "Remove artifact") });
  await groupSays(bob, "Artifact: Offsite plan, moved", "The artifact “Offsite plan, moved” was removed.");
});

scenario("records no attested device vouches for change only what their own device made", async () => {
  // Alice's poll and note, and bob's note, in the channel.
  const made = await alice.script(async (c) => ({
    poll: await velnor.invoke("create_poll", { conv: c, question: "Which day?", options: ["Friday", "Saturday"], multi: false }),
    menu: await velnor.invoke("create_note", { conv: c, title: "Menu", body: "Soup", filesJson: "", edit: "" }),
  }), planning);
  const packing = await bob.script((c) => velnor.invoke("create_note", { conv: c, title: "Packing list", body: "Boots",
                                                                        filesJson: "", edit: "" }), planning);
  await bob.find("group", "Poll: Which day?");
  await groupSays(bob, "Note: Menu", "Soup");
  // Records in alice's name from a device no attestation vouches for (as the core stores a server's claim,
  // or what a revoked device of hers sends): they close her poll, vote in her name, rewrite her note and
  // remove bob's as the channel's owner would.
  await bob.stop();
  const forged = [
    ["closing", "--poll", { t: "close", poll: made.poll }],
    ["vote", "--poll", { t: "vote", poll: made.poll, choice: [1] }],
    ["rewrite", "--note", { t: "edit", note: made.menu, title: "Menu", body: "Nothing" }],
    ["removal", "--note", { t: "remove", note: packing }],
  ];
  for (const [ids, family, event] of forged) {
    await seed(desktop, bob, planning, 1, ["--from", "alice", "--device", "dev-unvouched", "--unverified", "--ids", ids,
                                           family, JSON.stringify(event)]);
  }
  await bob.start();
  await chooseWorkspace(bob, "Acme");
  await openConversation(bob, "planning");
  for (const [ids] of forged) await arrived(bob, `${ids}:1`);
  // Bob's window shows each as it was: the poll open, with his own vote alone; both notes as written.
  await bob.click("button", "Vote for Friday", { within: await bob.find("group", "Poll: Which day?") });
  await pollRow(bob, "Which day?", "Friday", (t) => t.includes("1 vote: bob"), "bob could not vote in the open poll");
  await pollRow(bob, "Which day?", "Saturday", (t) => t.includes("0 votes"), "the unvouched vote counts in alice's name");
  await groupSays(bob, "Poll: Which day?", "1 voter so far.");
  await groupSays(bob, "Note: Menu", "Soup");
  await bob.find("button", "Open the note Packing list");
  await bob.screenshot("unvouched-content");
});

scenario("a meeting and an action message, shown on both sides; the channel's plugins set", async () => {
  const dialog = await add(alice, "Share a meeting");
  await alice.fill("textbox", "Title", "Offsite call", { within: dialog });
  await alice.fill("textbox", "Link", "https://meet.example/offsite", { within: dialog });
  await alice.screenshot("share-meeting");
  await alice.click("button", "Share", { within: dialog });
  await alice.gone("dialog", "Share a meeting");
  const meeting = await bob.find("group", "Meeting: Offsite call");
  await bob.find("link", "https://meet.example/offsite", { within: meeting });

  const box = await alice.find("textbox", "Message");
  await box.sendKeys("/me waves goodbye", Key.ENTER);
  const action = await bob.message("alice", "alice waves goodbye");
  assert.doesNotMatch(await bob.text(action), /\/me/);
  // The list tells it as it is shown (the list is drawn anew as messages come: its entry is found again).
  await bob.find("button", { startsWith: "planning", includes: "alice waves goodbye" }, { within: await bob.find("list", "Conversations") });
  await bob.screenshot("meeting-and-action");

  // The channel's owner lets every member edit its notes; the person turns polls off for themself.
  await conversationMenu(alice, "Add a poll, a note, an artifact or a meeting");
  await alice.click("button", "Plugins", { within: await alice.find("dialog", "Add to the conversation") });
  const plugins = await alice.find("dialog", "Plugins");
  const edits = await alice.find("combobox", "Who edits notes", { within: plugins });
  await alice.script((s) => { s.value = "everyone"; }, edits);
  await alice.click("button", "Save the channel's notes", { within: plugins });
  await alice.find("status", "The channel's notes are set.", { within: plugins });
  await alice.click("checkbox", "Use polls", { within: plugins });
  await alice.find("status", "Polls are off for you.", { within: plugins });
  await alice.screenshot("plugins");
  await alice.click("button", "Close", { within: plugins });
  await conversationMenu(alice, "Add a poll, a note, an artifact or a meeting");
  const offered = await alice.find("dialog", "Add to the conversation");
  assert.equal((await alice.findAll("button", "New poll", offered)).length, 0, "polls are still offered");
  await alice.click("button", "Close", { within: offered });
});

scenario("a conversation whose newest messages only change a note still shows the messages before them", async () => {
  await createChannel(alice, "drafts", ["bob"]);
  await send(alice, "Before the long note");
  const drafts = await alice.script(async () => (await velnor.invoke("sync_conversations", {})).conversations
    .find((m) => m.name === "drafts").id);
  // A note, then more changes of it than a page holds, as another client's typing sends them.
  await alice.script(async (c) => {
    const noteId = await velnor.invoke("create_note", { conv: c, title: "Long", body: "", filesJson: "", edit: "" });
    for (let i = 0; i < 60; ++i) {
      const op = { k: "i", s: "zz", c: i + 1, a: i ? `zz.${i}` : "", x: "a" };
      await velnor.invoke("note_ops", { conv: c, noteId, opsJson: JSON.stringify([op]), filesJson: "" });
    }
  }, drafts);
  await chooseWorkspace(bob, "Acme");
  await openConversation(bob, "drafts");
  await bob.message("alice", "Before the long note");
  await bob.waitForText(await bob.find("group", "Note: Long"), (t) => t.includes("a".repeat(60)), "bob's card of the note does not read its text");
  await bob.click("button", "Open the note Long");
  const text = await bob.find("textbox", "Text of Long", { within: await bob.find("dialog", "Note: Long") });
  await noteReads(bob, text, "a".repeat(60));
  await bob.click("button", "Close", { within: await bob.find("dialog", "Note: Long") });
});
