// Open channels in the window: what each member sees is the core's fold of the channel's posts; threads
// beside the timeline, pins, search and history; moderation offered by role, and the server's refusals in
// its words. Three programs against one test server, driven by role and accessible name.
import assert from "node:assert/strict";
import { before } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, eventually, kPictureSizes } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { conversationMenuEntries, messageAction, openConversation, register, send } from "./harness/steps.mjs";
import { selectOption, row } from "./harness/workspace_steps.mjs";
import { channelDialog, closeDialog, createOpenChannel, join, timelineTexts } from "./harness/open_channel_steps.mjs";

const desktop = new Desktop();
const { programs: [alice, bob, carol], scenario } = cast(desktop, ["alice", "bob", "carol"]);

before(async () => {
  await Promise.all([register(alice, "alice"), register(bob, "bob"), register(carol, "carol")]);
});

// Runs in the page: the actions of a message drawn outside its article, or outside the timeline or thread
// that shows it, as "<action> of <message>".
function actionsOutside() {
  const outside = [];
  for (const group of document.querySelectorAll('[role="group"][aria-label^="Actions on the message"]')) {
    const article = group.closest("article");
    const a = article.getBoundingClientRect();
    const pane = article.closest(".timeline, .thread-body").getBoundingClientRect();
    for (const button of group.querySelectorAll("button")) {
      const r = button.getBoundingClientRect();
      if (r.left < a.left - 0.5 || r.right > a.right + 0.5 || r.top < a.top - 0.5 || r.bottom > a.bottom + 0.5 ||
          r.left < pane.left - 0.5 || r.right > pane.right + 0.5) {
        outside.push(`${button.getAttribute("aria-label")} of ${(article.querySelector(".body") || article).textContent}`);
      }
    }
  }
  return outside;
}

/// The texts of the messages `program`'s timeline shows, oldest first.
function shownTexts(program) {
  return program.script(() => [...document.querySelectorAll("[role=log] article")].map((a) => a.innerText));
}

scenario("a reaction is counted and blanks nothing, an author's edit shows, a deletion hides", async () => {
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

scenario("alice creates a channel in the window, bob and carol join, and a thread is seen by all three as a thread", async () => {
  await createOpenChannel(alice, "square");
  await Promise.all([join(bob, "square"), join(carol, "square")]);

  await send(alice, "the question");
  await messageAction(bob, await bob.message("alice", "the question"), "Reply in thread");
  const thread = await bob.find("complementary", "Thread of alice");
  await bob.fill("textbox", "Reply in thread", "an answer", { within: thread });
  await bob.click("button", "Send reply", { within: thread });
  await bob.find("article", "Message from bob", { within: await bob.find("log", "Replies") });
  await bob.screenshot("open-channel-thread");

  // The root counts its reply; the reply is in the thread, not in the timeline.
  for (const program of [alice, carol]) {
    await program.click("button", "1 reply: open the thread", { within: await program.message("alice", "the question") });
    const replies = await program.find("log", "Replies", { within: await program.find("complementary", "Thread of alice") });
    assert.match(await program.text(await program.find("article", "Message from bob", { within: replies })), /an answer/);
    assert.ok(!(await timelineTexts(program)).some((t) => t.includes("an answer")), `${program.name} shows the reply in the timeline`);
  }
  // Carol answers too: Alice's open thread shows it, and the count follows.
  await carol.fill("textbox", "Reply in thread", "a second answer", { within: await carol.find("complementary", "Thread of alice") });
  await carol.press(Key.ENTER);
  await alice.find("article", "Message from carol", { within: await alice.find("log", "Replies") });
  await alice.inMessage("alice", "the question", "button", "2 replies: open the thread");

  // With the thread open, every action of every message stands inside its article and its pane, at each
  // size (at the smallest the thread lies over the timeline).
  for (const size of [...kPictureSizes, { width: 700, height: 500 }]) {
    await alice.resize(size);
    assert.deepEqual(await alice.script(actionsOutside), [], `at ${size.width} × ${size.height}`);
  }
  await alice.resize(kPictureSizes[0]);
  const replyBox = await alice.find("textbox", "Reply in thread");
  assert.equal(await alice.script((b) => b.placeholder, replyBox), "Reply in thread");
  // The keyboard reaches the channel actions of the root the thread shows, and the focus comes back to
  // their button. (At this size the thread lies over the timeline, which takes no focus beneath it.)
  const pane = await alice.find("complementary", "Thread of alice");
  assert.equal(await alice.script(() => document.querySelector('[role="log"][aria-label="Messages"]').inert), true);
  await alice.script((a) => a.focus(), await alice.find("article", "Message from alice", { within: pane }));
  for (let i = 0; (await alice.focused()).name !== "Channel actions"; ++i) {
    assert.ok(i < 10, "Tab does not reach the message's channel actions");
    await alice.press(Key.TAB);
  }
  await alice.press(Key.ENTER);
  await alice.find("dialog", "Channel actions");
  await alice.press(Key.ESCAPE);
  await alice.gone("dialog", "Channel actions");
  assert.equal((await alice.focused()).name, "Channel actions");
  await alice.screenshot("open-channel-thread-actions");
  // Escape leaves the thread, the focus back in the timeline at its root.
  await alice.script((b) => b.focus(), replyBox);
  await alice.press(Key.ESCAPE);
  await alice.gone("complementary", "Thread of alice");
  const back = await alice.focused();
  assert.match(back.article, /the question/);
  assert.equal(await alice.script(() => document.activeElement.closest('[role="log"]')?.getAttribute("aria-label")), "Messages");
  for (const program of [bob, carol]) await program.click("button", "Close thread");
});

scenario("a post pinned, edited by its author, deleted by a moderator; a reaction changes nothing else", async () => {
  // Alice makes Carol a moderator.
  const members = await channelDialog(alice, "Members");
  await selectOption(alice, "Role of carol", "Moderator", { within: members });
  await alice.click("button", "Set role of carol", { within: members });
  await alice.find("status", { includes: "carol is now moderator." }, { within: members });
  await alice.screenshot("open-channel-members");
  await closeDialog(alice, "Members");
  await carol.find("status", { includes: "You are a moderator." });

  await send(bob, "bob's plan");
  await messageAction(alice, await alice.message("bob", "bob's plan"), "More actions");
  await alice.click("button", "Pin", { within: await alice.find("dialog", "Message actions") });
  await eventually(async () => /Pinned/.test(await bob.text(await bob.message("bob", "bob's plan"))), "bob does not see his post pinned");
  await bob.click("button", "Pinned messages");
  const pins = await bob.find("dialog", "Pinned messages");
  await bob.find("button", { startsWith: "Open bob" }, { within: pins });
  // A plain member is offered no unpinning or pinning, and no deleting of another's post.
  assert.equal((await bob.findAll("button", { startsWith: "Unpin" }, pins)).length, 0);
  await closeDialog(bob, "Pinned messages");
  await messageAction(bob, await bob.message("alice", "the question"), "More actions");
  const more = await bob.find("dialog", "Message actions");
  assert.equal((await bob.findAll("button", "Pin", more)).length, 0, "bob is offered to pin");
  await closeDialog(bob, "Message actions");
  await bob.session.actions({ async: true }).move({ origin: await bob.message("alice", "the question") }).perform();
  assert.equal((await bob.findAll("button", "Delete", await bob.message("alice", "the question"))).length, 0,
               "bob is offered to delete alice's post");

  await messageAction(bob, await bob.message("bob", "bob's plan"), "Edit");
  const box = await bob.find("textbox", "Message");
  await box.clear();
  await box.sendKeys("bob's plan, revised", Key.ENTER);
  for (const program of [alice, carol]) {
    assert.match(await program.text(await program.message("bob", "bob's plan, revised")), /\(edited\)/);
  }

  await messageAction(carol, await carol.message("alice", "the question"), "React");
  await carol.click("button", { startsWith: "React with 🎉" }, { within: await carol.find("dialog", "React") });
  await alice.inMessage("alice", "the question", "button", "🎉 1");
  for (const program of [alice, bob, carol]) {
    const texts = await timelineTexts(program);
    assert.ok(texts.some((t) => t.includes("bob's plan, revised")) && texts.some((t) => t.includes("the question")),
              `${program.name}: ${JSON.stringify(texts)}`);
  }

  // Carol, a moderator, deletes Bob's post: every member sees it gone.
  await messageAction(carol, await carol.message("bob", "bob's plan, revised"), "Delete");
  await carol.click("button", { startsWith: "Delete" }, { within: await carol.find("dialog", "Delete message") });
  for (const program of [alice, bob, carol]) {
    await eventually(async () => !(await timelineTexts(program)).some((t) => t.includes("bob's plan")),
                     `${program.name} still shows the deleted post`);
  }
  // In its place it says who deleted it, since that was not its author.
  for (const [program, words] of [[alice, "Deleted by carol"], [bob, "Deleted by carol"], [carol, "Deleted by you"]])
    await program.message("bob", words);
  await alice.screenshot("deleted-by-a-moderator");
  await alice.click("button", "Pinned messages");
  await alice.find("listitem", "No message is pinned.", { within: await alice.find("dialog", "Pinned messages") });
  await closeDialog(alice, "Pinned messages");
});

scenario("slow mode refuses a second post in its words", async () => {
  const settings = await channelDialog(alice, "Channel settings");
  await alice.fill("spinbutton", "Seconds between two messages of a member", "60", { within: settings });
  await alice.click("button", "Set slow mode", { within: settings });
  await alice.find("status", { includes: "Slow mode is on: one message every 60 seconds." }, { within: settings });
  await alice.screenshot("open-channel-settings");
  await closeDialog(alice, "Channel settings");
  // Whom may not manage the channel is not offered its settings.
  assert.ok(!(await conversationMenuEntries(bob)).includes("Channel settings"), "bob is offered the channel's settings");

  await bob.find("status", { includes: "Slow mode: one message every 60 seconds." });
  await send(bob, "a first slow post");
  const box = await bob.find("textbox", "Message");
  await box.sendKeys("a second post too soon", Key.ENTER);
  await bob.find("alert", "Not posted: slow mode is on: one message every 60 seconds");
  await eventually(async () => !(await timelineTexts(bob)).some((t) => t.includes("too soon")), "bob still shows the refused post");
  assert.ok(!(await timelineTexts(alice)).some((t) => t.includes("too soon")));

  const again = await channelDialog(alice, "Channel settings");
  await alice.fill("spinbutton", "Seconds between two messages of a member", "0", { within: again });
  await alice.click("button", "Set slow mode", { within: again });
  await alice.find("status", { includes: "Slow mode is off." }, { within: again });
  await closeDialog(alice, "Channel settings");
});

scenario("a decoration script refused in its words, then set: a message shown decorated", async () => {
  const settings = await channelDialog(alice, "Channel settings");
  await alice.click("checkbox", "Label", { within: settings });
  await alice.click("button", "Save decorations allowed", { within: settings });
  await alice.find("status", { includes: "The decorations allowed are saved." }, { within: settings });
  await alice.fill("textbox", "Decoration script", '{"version":1,"rules":[{"apply":[["label",""]]}]}', { within: settings });
  await alice.click("button", "Save script", { within: settings });
  await alice.find("alert", { startsWith: "A rule of the script is not valid:" }, { within: settings });
  await alice.fill("textbox", "Decoration script",
                   '{"version":1,"rules":[{"when":{"contains":"ship"},"apply":[["label","Shipped","green"]]}]}', { within: settings });
  await alice.click("button", "Save script", { within: settings });
  await alice.find("status", { includes: "The decoration script is saved." }, { within: settings });
  await closeDialog(alice, "Channel settings");

  await send(carol, "we ship today");
  const decorations = await alice.inMessage("carol", "we ship today", "group", "Decorations");
  assert.match(await alice.text(decorations), /Shipped/);
  await alice.screenshot("open-channel-decorated");
});

scenario("bob muted, then blocked: each refused or gone, in words", async () => {
  const members = await channelDialog(alice, "Members");
  await alice.click("button", "Mute bob", { within: members });
  await alice.find("status", { includes: "bob is muted." }, { within: members });
  await bob.find("status", { includes: "You are muted until" });
  const box = await bob.find("textbox", "Message");
  await box.sendKeys("a muted post", Key.ENTER);
  await bob.find("alert", "Not posted: you are muted in this channel");

  await alice.click("button", "Block bob", { within: members });
  await alice.click("button", "Block", { within: await alice.find("dialog", "Block bob") });
  await alice.find("status", { includes: "bob is blocked." }, { within: members });
  await alice.find("button", "Unblock bob", { within: await alice.find("list", "Blocked", { within: members }) });
  assert.equal((await alice.findAll("listitem", "bob", await alice.find("list", "Channel members", { within: members }))).length, 0);
  await closeDialog(alice, "Members");
});

scenario("a search in the channel finds a post and shows it in its place", async () => {
  const dialog = await channelDialog(carol, "Search in channel");
  await carol.fill("searchbox", "Search in channel", "question", { within: dialog });
  await carol.click("button", "Search", { within: dialog });
  const hit = await row(carol, dialog, "Search results", "the question");
  await carol.click("button", "Show in channel", { within: hit });
  await carol.gone("dialog", "Search in channel");
  await eventually(async () => /the question/.test((await carol.focused()).article), "the found post is not shown in its place");
});

scenario("a moderator moves a post into a thread: every member sees it there, counted on its root", async () => {
  await send(alice, "a stray answer");
  // By keyboard: the message's actions are drawn while the focus is in it.
  const stray = await carol.message("alice", "a stray answer");
  await carol.script((a) => a.focus(), stray);
  await carol.click("button", "Channel actions", { within: stray });
  await carol.click("button", "Move into a thread", { within: await carol.find("dialog", "Channel actions") });
  const dialog = await carol.find("dialog", "Move into a thread");
  await selectOption(carol, "Thread to move it into", "the question", { within: dialog });
  await carol.click("button", "Move", { within: dialog });
  await carol.gone("dialog", "Move into a thread");
  for (const program of [alice, carol]) {
    await program.inMessage("alice", "the question", "button", "3 replies: open the thread");
    await eventually(async () => !(await timelineTexts(program)).some((t) => t.includes("a stray answer")),
                     `${program.name} still shows the moved post in the timeline`);
  }
  // The moved post is in the thread now.
  await alice.click("button", "3 replies: open the thread", { within: await alice.message("alice", "the question") });
  await alice.message("alice", "a stray answer");
  await alice.click("button", "Close thread");
});

scenario("older history read back page by page to the first post", async () => {
  // Alice writes a long history through the bridge, as the composer would post it.
  await alice.script(async () => {
    const conv = [...document.querySelectorAll("[data-conversation]")].map((b) => b.dataset.conversation)
      .find((id) => id.startsWith("open:") && document.querySelector(`[data-conversation="${CSS.escape(id)}"]`).innerText.includes("square"));
    for (let i = 1; i <= 120; ++i) await velnor.invoke("send_message", { conv, body: `history post ${i}` });
  });
  await carol.click("button", "Settings", { within: await carol.find("navigation", "Main") });
  const log = await openConversation(carol, "square");
  await carol.message("alice", "history post 120");
  const pages = await eventually(async () => {
    const state = await carol.script((l) => {
      l.scrollTop = 0;
      l.dispatchEvent(new Event("scroll"));
      const texts = [...l.querySelectorAll("article")].map((a) => a.innerText);
      return { first: texts.some((t) => t.includes("the question")), count: texts.length };
    }, log);
    return state.first ? state : null;
  }, "carol never reaches the first post");
  const texts = await timelineTexts(carol);
  const numbers = texts.map((t) => /history post (\d+)/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
  assert.deepEqual(numbers, Array.from({ length: 120 }, (_, i) => i + 1), "the history is not whole and in order");
  assert.ok(pages.count > 120);
});

scenario("a long thread shows its newest replies, and the earlier ones when asked", async () => {
  await alice.script(async () => {
    const conv = [...document.querySelectorAll("[data-conversation]")].map((b) => b.dataset.conversation)
      .find((id) => id.startsWith("open:") && document.querySelector(`[data-conversation="${CSS.escape(id)}"]`).innerText.includes("square"));
    const root = await velnor.invoke("send_message", { conv, body: "a long thread" });
    for (let i = 1; i <= 60; ++i) await velnor.invoke("send_reply", { conv, body: `long reply ${i}`, replyTo: root });
  });
  await carol.click("button", "60 replies: open the thread", { within: await carol.message("alice", "a long thread") });
  const thread = await carol.find("complementary", "Thread of alice");
  await carol.message("alice", "long reply 60");
  assert.equal((await carol.findAll("article", { startsWith: "Message from" }, await carol.find("log", "Replies", { within: thread }))).length, 50);
  await carol.click("button", "Earlier replies (10)", { within: thread });
  await carol.message("alice", "long reply 1");
  await carol.gone("button", { startsWith: "Earlier replies" }, { within: thread });
  await carol.click("button", "Close thread");
});

/// Waits until the focus is on the message holding `text` in the thread `thread`, marked as found.
async function foundInThread(program, thread, text) {
  await eventually(async () => {
    const shown = await program.script((t) => {
      const a = document.activeElement;
      return !!a && t.contains(a) && a.matches("article.found") ? a.innerText : "";
    }, thread);
    return shown.includes(text);
  }, `${program.name}: the reply holding ${JSON.stringify(text)} is not shown found in its thread`);
}

scenario("a reply found by the search, or pinned, opens in its thread beside its root", async () => {
  // Carol's search over every conversation finds a reply, which the timeline leaves to its thread.
  await carol.fill("searchbox", "Search messages", "a second answer");
  await carol.click("button", { endsWith: ": a second answer" }, { within: await carol.find("list", "Search results") });
  let thread = await carol.find("complementary", "Thread of alice");
  await foundInThread(carol, thread, "a second answer");
  await carol.screenshot("open-channel-reply-found");
  assert.equal((await carol.findAll("alert", { includes: "no longer in this conversation" })).length, 0);
  await carol.message("alice", "the question");
  await carol.click("button", "Close thread");

  // A reply pinned in its thread opens there from "Pinned messages" (its root is in the timeline now).
  await carol.click("button", "3 replies: open the thread", { within: await carol.message("alice", "the question") });
  thread = await carol.find("complementary", "Thread of alice");
  const answer = await carol.message("bob", "an answer");
  await messageAction(carol, answer, "More actions");
  await carol.click("button", "Pin", { within: await carol.find("dialog", "Message actions") });
  await carol.gone("dialog", "Message actions");
  await carol.click("button", "Close thread");
  await alice.click("button", "Pinned messages");
  await alice.click("button", { startsWith: "Open bob" }, { within: await alice.find("dialog", "Pinned messages") });
  await foundInThread(alice, await alice.find("complementary", "Thread of alice"), "an answer");
  await alice.click("button", "Close thread");

  // The first reply of a thread longer than what it draws at first is drawn too.
  await carol.fill("searchbox", "Search messages", "long reply 1");
  await carol.click("button", { endsWith: ": long reply 1" }, { within: await carol.find("list", "Search results") });
  thread = await carol.find("complementary", "Thread of alice");
  await foundInThread(carol, thread, "long reply 1");
  await carol.click("button", "Close thread");
  await carol.click("searchbox", "Search messages");
  await carol.press(Key.ESCAPE);
  await carol.gone("list", "Search results");
});

scenario("an open channel's conversation settings offer no deleting it, even to its owner", async () => {
  await alice.click("button", "Conversation settings");
  const settings = await alice.find("dialog", "Conversation settings");
  await alice.find("button", "Copy link to this conversation", { within: settings });
  assert.equal((await alice.findAll("button", "Delete conversation", settings)).length, 0, "alice is offered to delete the open channel");
  await closeDialog(alice, "Conversation settings");
});
