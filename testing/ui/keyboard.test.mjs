// The window as a person who lives on the keyboard and the screen reader meets it, keys only: Escape
// leaving a dialog from its search field; the live log taking only what is new (counted by a
// MutationObserver on it), one's own message changing in place along its way; the typing notice ending
// with its writer's message; a continued message said with its sender and a link with its preview one Tab
// stop; the timeline one Tab stop among 51 messages, each message's actions in the accessibility tree, the
// composer near the top and the links past the chrome; the focus where it was after a reaction, a dialog
// and Settings; the list back after a search's hit is opened; the shortcuts and their dialog. Two programs
// against one test server.
import assert from "node:assert/strict";
import { before } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { createChannel, openConversation, register, seed, send, startDirectMessage } from "./harness/steps.mjs";

const desktop = new Desktop();
const { programs: [alice, bob], scenario } = cast(desktop, ["alice", "bob"]);

before(async () => {
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
});

/// Presses `key` with the modifier keys `held` (Key.CONTROL, Key.ALT, Key.SHIFT) down.
async function chord(program, held, key) {
  program.step(`press ${held.length} modifier(s) and ${JSON.stringify(key)}`);
  let actions = program.session.actions({ async: true });
  for (const m of held) actions = actions.keyDown(m);
  actions = actions.sendKeys(key);
  for (const m of [...held].reverse()) actions = actions.keyUp(m);
  await actions.perform();
}

/// Puts the focus on `el` (where Tab would bring it), as the steps below start from.
const focusOn = (program, el) => program.script((e) => e.focus(), el);

/// Presses Tab until the focus is on an element named `name` (or whose name fits it, a function), at most
/// `most` times; the focus then.
async function tabTo(program, name, most = 12) {
  const fits = typeof name === "function" ? name : (n) => n === name;
  for (let i = 0; i < most; ++i) {
    await program.press(Key.TAB);
    const now = await program.focused();
    if (fits(now.name)) return now;
  }
  throw new Error(`${program.name}: ${most} Tabs did not reach "${name}"`);
}

/// Counts what is added to and removed from the direct children of the log "Messages" from now on
/// (`logChanges` reads it): the articles a screen reader is handed as additions.
async function watchLog(program) {
  const log = await program.find("log", "Messages");
  await program.script((l) => {
    if (window.velnorLogWatch) window.velnorLogWatch.disconnect();
    window.velnorLogCounts = { added: 0, removed: 0 };
    window.velnorLogRemoved = [];
    window.velnorLogWatch = new MutationObserver((changes) => {
      for (const c of changes) {
        window.velnorLogCounts.added += [...c.addedNodes].filter((n) => n.nodeType === 1).length;
        const removed = [...c.removedNodes].filter((n) => n.nodeType === 1);
        window.velnorLogCounts.removed += removed.length;
        window.velnorLogRemoved.push(...removed.map((n) => n.textContent.slice(0, 60)));
      }
    });
    window.velnorLogWatch.observe(l, { childList: true });
  }, log);
}
const logChanges = (program) => program.script(() => ({ ...window.velnorLogCounts }));
/// The beginnings of the texts of what left the log since `watchLog`, for a failure to name.
const logRemoved = (program) => program.script(() => JSON.stringify(window.velnorLogRemoved));

/// The mark of one's own message holding `text`, waited for until it is `wanted`.
async function markIs(program, text, wanted) {
  await eventually(async () => {
    const article = await program.message(program.name, text, { ms: 2000 });
    return (await program.script((a) => (a.querySelector("header .mark") || {}).textContent || "", article)) === wanted;
  }, `${program.name}: "${text}" is not marked "${wanted}"`);
}

scenario("Escape empties a dialog's search field first, then closes the dialog", async () => {
  await focusOn(alice, await alice.find("button", "New…"));
  await alice.press(Key.ENTER);
  await eventually(async () => (await alice.focused()).name === "New direct message", "alice: the menu's first item has no focus");
  await alice.press(Key.ENTER);
  const dialog = await alice.find("dialog", "New direct message");
  assert.equal((await alice.focused()).name, "Search users");
  await alice.press("bo");
  await alice.find("button", "bob", { within: dialog });
  await alice.press(Key.ESCAPE);
  await eventually(() => alice.script(() => document.activeElement.value === ""), "alice: Escape did not empty the search field");
  await alice.find("dialog", "New direct message");
  await alice.press(Key.ESCAPE);
  await alice.gone("dialog", "New direct message");
  assert.equal((await alice.focused()).name, "New…", "the focus did not go back to the menu's button");
});

scenario("the composer and the search say what they are for; a message's writer ends their typing notice", async () => {
  await startDirectMessage(alice, "bob");
  await send(alice, "Hello bob");
  await openConversation(bob, "alice");
  const box = await alice.find("textbox", "Message");
  assert.equal(await alice.script((b) => b.placeholder, box), "Message bob");
  assert.equal(await alice.script((b) => b.placeholder, await alice.find("searchbox", "Search messages")), "Search messages");

  // Bob's first key tells alice he types; his message, once past the send gate, ends the notice at once
  // (not six seconds after it came).
  const typing = () => alice.script(() => document.querySelector(".typing").textContent);
  const noticed = eventually(async () => (await typing()) === "bob is typing…", "alice: no typing notice");
  await send(bob, "Hello alice");
  await noticed;
  await alice.message("bob", "Hello alice");
  assert.equal(await typing(), "", "the typing notice stays after bob's message");
});

scenario("a live message adds its article and nothing else; a reaction redraws only its message", async () => {
  await watchLog(alice);
  for (const text of ["One from bob", "Two from bob", "Three from bob"]) await send(bob, text);
  await alice.message("bob", "Three from bob");
  assert.deepEqual(await logChanges(alice), { added: 3, removed: 0 });

  // A reaction chosen by keyboard: the message's React, then the dialog's first reaction.
  await focusOn(alice, await alice.message("bob", "Two from bob"));
  await tabTo(alice, "React");
  await alice.press(Key.ENTER);
  await alice.find("dialog", "React");
  await tabTo(alice, "React with 👍");
  await alice.press(Key.ENTER);
  await alice.inMessage("bob", "Two from bob", "button", "👍 1");
  assert.deepEqual(await logChanges(alice), { added: 4, removed: 1 }, `the reaction drew more than its message anew: ${await logRemoved(alice)}`);
  // The focus is back on the message's React.
  await eventually(async () => {
    const now = await alice.focused();
    return now.name === "React" && now.article.includes("Two from bob");
  }, "alice: the focus is not on the reacted message's React");
});

scenario("one's own message changes in place on its way from sending to read; a continued one names its sender", async () => {
  await watchLog(alice);
  await (await alice.find("textbox", "Message")).sendKeys("On its way", Key.ENTER);
  await markIs(alice, "On its way", "Read");
  assert.deepEqual(await logChanges(alice), { added: 1, removed: 0 }, `the message was drawn anew on its way: ${await logRemoved(alice)}`);

  // Bob's second message goes on his run: no name is drawn, a listener hears it.
  const second = await alice.message("bob", "Two from bob");
  const header = await alice.script((a) => ({ drawn: !!a.querySelector("header .sender-name"), said: a.querySelector("header").textContent }), second);
  assert.equal(header.drawn, false);
  assert.match(header.said, /^bob /);
});

scenario("a link with its preview is one Tab stop", async () => {
  await bob.fill("textbox", "Message", "The plan is at https://example.org/plan");
  await eventually(async () => /Link preview:/.test(await bob.script(() => document.querySelector(".composer-preview").textContent)),
                   "bob: the link's preview is not shown");
  await bob.press(Key.ENTER);
  const received = await alice.message("bob", "The plan is at");
  await eventually(async () => /A page the test server describes/.test(await alice.text(received)), "alice: no preview");
  assert.equal(await alice.script((a) => a.querySelectorAll("a[href]").length, received), 1);
});

scenario("after More or Delete, Escape brings the focus back to the button", async () => {
  for (const [button, dialog] of [["More actions", "Message actions"], ["Delete", "Delete message"]]) {
    await focusOn(alice, await alice.message("alice", "On its way"));
    await tabTo(alice, button);
    await alice.press(Key.ENTER);
    await alice.find("dialog", dialog);
    await alice.press(Key.ESCAPE);
    await alice.gone("dialog", dialog);
    const now = await alice.focused();
    assert.equal(now.name, button, `after dialog "${dialog}"`);
    assert.match(now.article, /On its way/);
  }
  await alice.screenshot("message-actions");
});

scenario("51 messages are one Tab stop, each with its actions in the tree; the composer is near the top, and skip links lead past the chrome", async () => {
  const dm = await alice.script(async () => (await velnor.invoke("sync_conversations", {})).conversations.map((m) => m.id)
    .find((id) => id.startsWith("dm:")));
  await alice.stop();
  await seed(desktop, alice, dm, 50, ["--from", "bob", "--text", "See https://example.org/page"]);
  await alice.start();
  const log = await openConversation(alice, "bob");
  await alice.message("bob", "See https://example.org/page 50");
  const shown = await alice.script((l) => l.querySelectorAll(":scope > article").length, log);
  assert.ok(shown >= 50, `${shown} messages shown`);
  const groups = await alice.findAll("group", { startsWith: "Actions on the message from" }, log);
  assert.equal(groups.length, shown, "a message's actions are out of the accessibility tree");
  // The log says its keys.
  const said = await alice.script((l) => [l.getAttribute("aria-keyshortcuts"), document.getElementById(l.getAttribute("aria-describedby"))?.textContent], log);
  assert.equal(said[0], "ArrowUp ArrowDown Home End");
  assert.match(said[1], /Up and Down arrows move from message to message/);

  // From the top of the page, Tab by Tab to the composer.
  await alice.script(() => document.activeElement && document.activeElement.blur());
  let stops = 0;
  for (;;) {
    await alice.press(Key.TAB);
    stops += 1;
    const now = await alice.focused();
    if (now.name === "Message" && now.tag === "textarea") break;
    assert.ok(stops < 30, `the composer is more than 30 Tab stops from the top (the 30th: ${JSON.stringify(now)})`);
  }
  await alice.screenshot("keyboard-timeline");

  // In the log: the newest message, the arrows, Tab into the message's controls and out to the composer.
  await alice.script(() => document.activeElement.blur());
  await alice.press(Key.TAB);
  assert.equal((await alice.focused()).name, "Skip to the composer");
  await alice.press(Key.TAB);
  assert.equal((await alice.focused()).name, "Skip to the messages");
  await alice.press(Key.ENTER);
  assert.match((await alice.focused()).article, /page 50/);
  await alice.press(Key.ARROW_UP);
  assert.match((await alice.focused()).article, /page 49/);
  await alice.press(Key.TAB);
  assert.equal((await alice.focused()).name, "https://example.org/page");
  await tabTo(alice, "Message", 8);
  // Back into the log, Shift+Tab comes to the message it left (past the controls of none other).
  for (let i = 0; ; ++i) {
    await chord(alice, [Key.SHIFT], Key.TAB);
    const now = await alice.focused();
    if (now.tag === "article") {
      assert.match(now.article, /page 49/);
      break;
    }
    assert.ok(i < 8, "Shift+Tab does not come back to the message");
  }
  await alice.script(() => document.activeElement.blur());
  await alice.press(Key.TAB);
  await alice.press(Key.ENTER);
  assert.equal((await alice.focused()).name, "Message", "the skip link did not lead to the composer");
});

scenario("back from Settings the conversation is open again with the focus where it was", async () => {
  await focusOn(alice, await alice.message("bob", "See https://example.org/page 47"));
  await focusOn(alice, await alice.find("button", "Settings", { within: await alice.find("navigation", "Main") }));
  await alice.press(Key.ENTER);
  await alice.find("region", "Settings");
  await focusOn(alice, await alice.find("button", "Conversations", { within: await alice.find("navigation", "Main") }));
  await alice.press(Key.ENTER);
  await alice.find("heading", "bob");
  await eventually(async () => /page 47/.test((await alice.focused()).article), "alice: the focus is not on the message it was on");
});

scenario("a search's hit opened gives the list back", async () => {
  await chord(alice, [Key.CONTROL], "f");
  assert.equal((await alice.focused()).name, "Search messages");
  await alice.press("Three from");
  const results = await alice.find("list", "Search results");
  await focusOn(alice, await alice.find("button", { includes: "Three from bob" }, { within: results }));
  await alice.press(Key.ENTER);
  await eventually(async () => /Three from bob/.test((await alice.focused()).article), "alice: the hit's message has no focus");
  await alice.gone("list", "Search results");
  await alice.find("list", "Conversations");
  // Escape leaves a search from its results.
  await chord(alice, [Key.CONTROL], "f");
  await alice.press("from bob");
  await focusOn(alice, await alice.find("button", { includes: "One from bob" }, { within: await alice.find("list", "Search results") }));
  await alice.press(Key.ESCAPE);
  await alice.gone("list", "Search results");
  assert.equal((await alice.focused()).name, "Search messages");
});

scenario("the shortcuts: listed in their dialog, a conversation by its name, the next one and the next unread", async () => {
  await createChannel(alice, "porch", ["bob"]);
  await send(alice, "Welcome to the porch");
  await openConversation(alice, "bob");
  await openConversation(bob, "porch");
  await send(bob, "News from the porch");
  await alice.find("button", { startsWith: "porch, 1 unread" });

  await focusOn(alice, await alice.find("button", "Keyboard shortcuts"));
  await alice.press(Key.ENTER);
  const list = await alice.find("dialog", "Keyboard shortcuts");
  const listed = await alice.text(list);
  for (const keys of ["Ctrl+K", "Ctrl+F", "Alt+Up", "Alt+Down", "Alt+Shift+Up", "Alt+Shift+Down", "Escape"]) assert.ok(listed.includes(keys), `${keys} is not listed`);
  await alice.screenshot("keyboard-shortcuts");
  await alice.press(Key.ESCAPE);
  await alice.gone("dialog", "Keyboard shortcuts");

  // The next unread is the channel, above the DM; there is none below it.
  await focusOn(alice, await alice.find("textbox", "Message"));
  await chord(alice, [Key.ALT, Key.SHIFT], Key.ARROW_DOWN);
  await alice.find("heading", "bob");
  await chord(alice, [Key.ALT, Key.SHIFT], Key.ARROW_UP);
  await alice.find("heading", "porch");
  await alice.message("bob", "News from the porch");
  await chord(alice, [Key.ALT], Key.ARROW_DOWN);
  await alice.find("heading", "bob");
  await chord(alice, [Key.ALT], Key.ARROW_UP);
  await alice.find("heading", "porch");

  // Ctrl+K from the composer: the conversation by its name.
  await chord(alice, [Key.CONTROL], "k");
  const jump = await alice.find("dialog", "Jump to a conversation");
  await alice.press("bo");
  await alice.find("button", "bob", { within: jump });
  await alice.screenshot("jump-to-conversation");
  await alice.press(Key.ENTER);
  await alice.gone("dialog", "Jump to a conversation");
  await alice.find("heading", "bob");
  assert.equal((await alice.focused()).name, "Message");
});
