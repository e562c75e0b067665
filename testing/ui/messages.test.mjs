// What a person does with messages beyond writing them: search (a message found, and not its forged edit),
// a link to a message opened in its place, a conversation's link, a link's preview, forwarding, a report,
// pins and bookmarks, a disappearing message gone on both sides, and a message scheduled for later sent at
// its time.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, Program, eventually } from "./harness/program.mjs";
import { messageAction, openConversation, register, seed, send, startDirectMessage, conversationMenu } from "./harness/steps.mjs";
import { selectOption } from "./harness/workspace_steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");
let dm = "";

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
  await startDirectMessage(alice, "bob");
  await send(alice, "The quarterly numbers are ready");
  await openConversation(bob, "alice");
  await bob.message("alice", "The quarterly numbers are ready");
  await send(bob, "Thanks, reading them now");
  dm = await alice.script(async () => (await velnor.invoke("sync_conversations", {})).conversations.map((m) => m.id)
    .find((id) => id.startsWith("dm:")));
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

/// The id of the message from `sender` holding `text`.
async function idOf(program, sender, text) {
  return program.script((a) => a.dataset.messageId, await program.message(sender, text));
}

/// Opens dialog "Message actions" of the message from `sender` holding `text`.
async function moreOf(program, sender, text) {
  await messageAction(program, await program.message(sender, text), "More actions");
  return program.find("dialog", "Message actions");
}

test("a search finds a message in its conversation, not the words of a forged edit, and opens it in place", async () => {
  // A forged edit of alice's message in bob's store: his own record naming her message, which no rule applies.
  const target = await idOf(bob, "alice", "The quarterly numbers are ready");
  await bob.stop();
  await seed(desktop, bob, dm, 1, ["--from", "bob", "--edit-of", target, "--text", "Forged numbers"]);
  await bob.start();
  await bob.fill("searchbox", "Search messages", "quarterly");
  const results = await bob.find("list", "Search results");
  const hit = await bob.find("button", { startsWith: "alice, alice, " }, { within: results });
  assert.match(await bob.text(hit), /The quarterly numbers are ready/);
  // The words found are marked in the result.
  assert.deepEqual(await bob.script((h) => [...h.querySelectorAll("mark")].map((m) => m.textContent), hit), ["quarterly"]);
  // Started again, the window showed the stored picture before the server took the device up: the
  // workspace switcher reads again then, and keeps no refusal from before.
  await eventually(async () => !/not registered/.test(await bob.text(await bob.find("navigation", "Workspaces"))),
                   "bob: the workspace switcher still shows the refusal from before the device was taken up");
  await bob.screenshot("search");
  await bob.fill("searchbox", "Search messages", "Forged");
  await bob.find("status", "No message found.");
  // One's own message is said to be one's own.
  await bob.fill("searchbox", "Search messages", "reading them");
  const own = await bob.find("button", { startsWith: "alice, You, " }, { within: await bob.find("list", "Search results") });
  assert.deepEqual(await bob.script((h) => [...h.querySelectorAll("mark")].map((m) => m.textContent), own), ["reading", "them"]);
  // Typing searches as it goes: the first results of the last key come within 100 ms of it, without
  // Enter (the page measures from the key to the results drawn; the median of three).
  const took = [];
  for (const query of ["numbers", "ready", "quarter"]) {
    await bob.fill("searchbox", "Search messages", query);
    const list = await bob.find("list", "Search results");
    await bob.find("button", { includes: query }, { within: list });
    took.push(Number(await eventually(() => bob.script((l) => l.dataset.firstShownMs, list), "bob: the search's time is not kept")));
  }
  took.sort((a, b) => a - b);
  bob.step(`typed search, the last key to the first results: ${took.join(", ")} ms`);
  assert.ok(took[1] < 100, `the first results of a typed search took ${took[1]} ms (median of ${took.join(", ")})`);
  // The hit opens the message in its place, marked and focused.
  await bob.fill("searchbox", "Search messages", "quarterly");
  await bob.click("button", { startsWith: "alice, alice, " }, { within: await bob.find("list", "Search results") });
  await eventually(async () => /The quarterly numbers are ready/.test((await bob.focused()).article),
                   "bob: the found message is not focused");
  assert.equal(await bob.script(() => document.activeElement.classList.contains("found")), true);
  // Escape in the searchbox leaves the results for the list.
  await bob.click("searchbox", "Search messages");
  await bob.press(Key.ESCAPE);
  await bob.find("list", "Conversations");
});

test("a message's link is copied, and a link sent in a message opens the message in its place", async () => {
  const dialog = await moreOf(alice, "alice", "The quarterly numbers are ready");
  await alice.click("button", "Copy link", { within: dialog });
  await eventually(async () => /link is copied/.test(await alice.script(() => document.querySelector(".composer .note").textContent)),
                   "alice: the copy is not confirmed");
  const target = await idOf(alice, "alice", "The quarterly numbers are ready");
  const link = await alice.script((conv, id) => velnor.invoke("permalink_for", { conv, anchor: id, host: "", workspace: "" }), dm, target);
  assert.equal(link, `velnor://msg/${dm}/${target}`);
  await send(alice, `See ${link} for the numbers`);
  const holding = await bob.message("alice", "for the numbers");
  await bob.click("link", link, { within: holding });
  await eventually(async () => /The quarterly numbers are ready/.test((await bob.focused()).article),
                   "bob: the linked message is not focused");
});

test("a conversation's link is copied from its settings, and a link to it with a host opens it", async () => {
  await alice.click("button", "Conversation settings");
  const settings = await alice.find("dialog", "Conversation settings");
  await alice.click("button", "Copy link to this conversation", { within: settings });
  await alice.find("status", "The link to this conversation is copied.", { within: settings });
  await alice.click("button", "Close", { within: settings });
  // The form a server's host gives: velnor://<host>/<workspace>/channel/<conversation>.
  const link = await bob.script((conv) => velnor.invoke("channel_permalink_for", { conv, host: "example.org", workspace: "" }), dm);
  assert.match(link, new RegExp(`^velnor://example\\.org/[^/]+/channel/${dm.replace(/[:.]/g, "\\$&")}$`));
  await openConversation(bob, "bob (you)");
  await send(bob, `The DM is at ${link}`);
  await bob.click("link", link, { within: await bob.message("bob", "The DM is at") });
  await bob.find("heading", "alice");
  await bob.message("alice", "The quarterly numbers are ready");
});

test("a link's preview is shown while the message is written, sent with it, and seen on the other side", async () => {
  await alice.fill("textbox", "Message", "The report is at https://example.org/report");
  // The test server gives every link the same preview.
  await eventually(async () => /Link preview: A page the test server describes/.test(
    await alice.script(() => document.querySelector(".composer-preview").textContent)), "alice: the link's preview is not shown");
  await alice.find("button", "Remove preview");
  await alice.press(Key.ENTER);
  const received = await bob.message("alice", "The report is at");
  await eventually(async () => /A page the test server describes/.test(await bob.text(received)),
                   "bob: the message shows no preview of its link");
  await bob.find("link", "https://example.org/report", { within: received });
  // The preview says where its link leads.
  await bob.find("group", "Preview of example.org", { within: received });
  await bob.screenshot("link-preview");

  // A preview is the sender's word: one whose address is no link of its message, or that comes with a
  // message holding no link at all, is not shown.
  for (const body of ["Nothing to see here", "Again: https://example.org/report"]) {
    await alice.script((conv, text) => velnor.invoke("send_link_preview", { conv, body: text, replyTo: null,
      linkPreviewJson: JSON.stringify({ url: "https://bank.example/login", title: "Your bank: sign in again", description: "Your session ended." }) }),
    dm, body);
  }
  await bob.message("alice", "Nothing to see here");
  await bob.message("alice", "Again: https://example.org/report");
  assert.doesNotMatch(await bob.text(await bob.find("log", "Messages")), /Your bank/, "bob is shown a preview of a link its message does not hold");
});

test("a message is forwarded to another conversation with where it comes from", async () => {
  const dialog = await moreOf(alice, "bob", "Thanks, reading them now");
  await alice.click("button", "Forward", { within: dialog });
  const forward = await alice.find("dialog", "Forward");
  await alice.click("button", { startsWith: "Forward to alice (you)" }, { within: forward });
  await alice.gone("dialog", "Forward");
  await openConversation(alice, "alice (you)");
  const copy = await alice.message("alice", "Thanks, reading them now");
  assert.match(await alice.text(copy), /Forwarded from bob \(bob\)/);
  await openConversation(alice, "bob");
});

test("another's message is reported with the reporter's words", async () => {
  const dialog = await moreOf(alice, "bob", "Thanks, reading them now");
  await alice.click("button", "Report", { within: dialog });
  const report = await alice.find("dialog", "Report message");
  await alice.fill("textbox", "Why you report it", "A test of reporting", { within: report });
  await alice.click("button", "Send the report", { within: report });
  await alice.gone("dialog", "Report message");
  await eventually(async () => /The message was reported\./.test(await alice.script(() => document.querySelector(".composer .note").textContent)),
                   "alice: the report is not confirmed");
});

test("a pinned message is marked on both sides and listed; a bookmarked one is listed and opened", async () => {
  let dialog = await moreOf(alice, "alice", "The quarterly numbers are ready");
  await alice.click("button", "Pin", { within: dialog });
  await alice.gone("dialog", "Message actions");
  for (const [program, sender] of [[alice, "alice"], [bob, "alice"]]) {
    await eventually(async () => /Pinned/.test(await program.text(await program.message(sender, "The quarterly numbers are ready"))),
                     `${program.name}: the message is not marked pinned`);
  }
  await bob.click("button", "Pinned messages");
  const pins = await bob.find("dialog", "Pinned messages");
  await bob.find("button", { startsWith: "Open alice, " }, { within: pins });
  await bob.screenshot("pinned-messages");
  await bob.click("button", "Close", { within: pins });

  dialog = await moreOf(alice, "bob", "Thanks, reading them now");
  await alice.click("button", "Bookmark", { within: dialog });
  await eventually(async () => /Bookmarked/.test(await alice.text(await alice.message("bob", "Thanks, reading them now"))),
                   "alice: the message is not marked bookmarked");
  await alice.click("button", "Bookmarks");
  const marks = await alice.find("dialog", "Bookmarks");
  await alice.screenshot("bookmarks");
  await alice.click("button", { startsWith: "Open bob: bob: Thanks" }, { within: marks });
  await eventually(async () => /Thanks, reading them now/.test((await alice.focused()).article),
                   "alice: the bookmarked message is not focused");
});

test("a disappearing conversation says its timer in its header and marks its messages", async () => {
  await alice.click("button", "Conversation settings");
  const settings = await alice.find("dialog", "Conversation settings");
  // The short timers are offered beside an hour, a day and a week.
  const offered = await alice.script((s) => [...s.options].map((o) => o.textContent),
                                     await alice.find("combobox", "Messages disappear", { within: settings }));
  for (const timer of ["After 30 seconds", "After 5 minutes", "After an hour", "After a day", "After a week"])
    assert.ok(offered.includes(timer), `${timer} is not offered`);
  await selectOption(alice, "Messages disappear", "After 30 seconds", { within: settings });
  await alice.click("button", "Close", { within: settings });
  for (const program of [alice, bob]) {
    await program.waitForText(await program.find("region", program === alice ? "bob" : "alice"),
                              (t) => t.includes("Messages disappear after 30 seconds"), `${program.name}: the header does not say the timer`);
  }
  await send(alice, "Gone in half a minute");
  for (const program of [alice, bob]) {
    await program.waitForText(await program.message("alice", "Gone in half a minute"), (t) => /Disappears at /.test(t),
                              `${program.name}: the disappearing message carries no mark`);
  }
  await bob.screenshot("disappearing");
});

test("a disappearing message is gone on both sides when it expires: timelines, lists and a search drawn", async () => {
  // A timer of 8 s, shorter than any the window offers, set as the settings would.
  await alice.script((conv) => velnor.invoke("set_expire_timer", { conv, expireAfterMs: 8000 }), dm);
  await alice.click("button", "Conversation settings");
  const settings = await alice.find("dialog", "Conversation settings");
  const select = await alice.find("combobox", "Messages disappear", { within: settings });
  await eventually(async () => (await alice.script((s) => s.value, select)) === "8000", "alice: the timer is not shown");
  await alice.click("button", "Close", { within: settings });
  // The conversation opened again knows its timer.
  await openConversation(alice, "alice (you)");
  await openConversation(alice, "bob");
  await send(alice, "This will vanish");
  await bob.message("alice", "This will vanish");
  // Bob's search found it before its time.
  await bob.fill("searchbox", "Search messages", "vanish");
  const results = await bob.find("list", "Search results");
  await bob.find("button", { includes: "This will vanish" }, { within: results });
  await eventually(async () => (await bob.findAll("button", { includes: "This will vanish" }, results)).length === 0,
                   "bob: the search still shows the disappeared message", 20000);
  await bob.click("searchbox", "Search messages");
  await bob.press(Key.ESCAPE);
  for (const program of [alice, bob]) {
    await eventually(async () => !(await program.text(await program.find("log", "Messages"))).includes("This will vanish"),
                     `${program.name}: the disappearing message is still shown`, 20000);
    const list = await program.find("list", "Conversations");
    await eventually(async () => !(await program.text(list)).includes("This will vanish"),
                     `${program.name}: the conversation list still shows the disappeared message`);
  }
  await alice.script((conv) => velnor.invoke("set_expire_timer", { conv, expireAfterMs: 0 }), dm);
});

test("a message scheduled for later is sent at its time", async () => {
  await alice.find("textbox", "Message");
  await alice.click("button", "Schedule message");
  const dialog = await alice.find("dialog", "Schedule message");
  await alice.fill("textbox", "Message", "Sent a little later", { within: dialog });
  const at = await alice.find("textbox", "Send at", { within: dialog });
  await alice.script((input) => {
    const d = new Date(Date.now() + 4000);
    const two = (n) => String(n).padStart(2, "0");
    input.value = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  }, at);
  await alice.screenshot("schedule-message");
  await alice.click("button", "Schedule", { within: dialog });
  await alice.gone("dialog", "Schedule message");
  await conversationMenu(alice, "Scheduled messages");
  const list = await alice.find("dialog", "Scheduled messages");
  await alice.find("button", { startsWith: "Cancel: " }, { within: list });
  await alice.screenshot("scheduled-messages");
  await alice.click("button", "Close", { within: list });
  await bob.message("alice", "Sent a little later", { ms: 20000 });
});
