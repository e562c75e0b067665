// The chat window as people use it: real programs, each with its own data folder and profile, started by
// WebKitWebDriver on one virtual display against one protocol test server, and driven through their
// windows by role and accessible name (the names listed in docs/desktop.md). A picture of every screen
// goes to <build>/ui/screens/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, Program, eventually, exited, kCommandMs } from "./harness/program.mjs";
import { addMember, attachFile, createChannel, messageAction, openConversation, openSettings, register, seed, send, startDirectMessage }
  from "./harness/steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");
const carol = new Program(desktop, "carol");

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop(), carol.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

// ---- the scenarios, in the order a person meets them

test("both register and reach the main view", async () => {
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
  await alice.screenshot("main");
});

test("a DM sent by one is seen live by the other, who replies; the unread count shows until it is read", async () => {
  await startDirectMessage(alice, "bob");
  await send(alice, "Hello Bob, this is Alice", { gate: "verify" });
  // Bob's list shows the new conversation with its unread message before he opens it.
  const list = await bob.find("list", "Conversations");
  await bob.find("button", { startsWith: "alice, 1 unread" }, { within: list });
  await bob.screenshot("unread");
  await openConversation(bob, "alice");
  await bob.message("alice", "Hello Bob, this is Alice");
  await bob.gone("button", /^alice, \d+ unread/, { within: list });
  // The reply goes with the Send button; Alice's open conversation shows it as it arrives.
  await send(bob, "Hi Alice, Bob here", { button: true });
  await alice.message("bob", "Hi Alice, Bob here");
  await alice.screenshot("conversation");
});

test("a reply, a reaction, an edit and a deletion are seen on the other side", async () => {
  // Bob replies to Alice's message; Alice sees the reply with what it answers.
  await messageAction(bob, await bob.message("alice", "Hello Bob, this is Alice"), "Reply");
  await bob.find("button", "Cancel reply");
  await send(bob, "Replying to your hello");
  const reply = await alice.message("bob", "Replying to your hello");
  assert.match(await alice.text(reply), /Hello Bob, this is Alice/);

  // Alice reacts to Bob's reply; Bob sees the count.
  await messageAction(alice, reply, "React");
  const picker = await alice.find("dialog", "React");
  await alice.screenshot("react");
  await alice.click("button", { startsWith: "React with 👍" }, { within: picker });
  await bob.inMessage("bob", "Replying to your hello", "button", "👍 1");

  // Alice edits her first message and writes the next one straight after, while the edit is on its way:
  // Bob sees the new text marked as edited, and the next message as one of its own.
  await messageAction(alice, await alice.message("alice", "Hello Bob, this is Alice"), "Edit");
  const box = await alice.find("textbox", "Message");
  await box.clear();
  await box.sendKeys("Hello Bob, this is Alice (now edited)", Key.ENTER, "A message about to be deleted", Key.ENTER);
  const edited = await bob.message("alice", "(now edited)");
  assert.match(await bob.text(edited), /\(edited\)/);
  assert.doesNotMatch(await bob.text(edited), /about to be deleted/);

  // Alice deletes a message she sent; Bob sees that it was deleted, and its text no more.
  await bob.message("alice", "A message about to be deleted");
  await messageAction(alice, await alice.message("alice", "A message about to be deleted"), "Delete");
  const confirm = await alice.find("dialog", "Delete message");
  await alice.screenshot("delete");
  await alice.click("button", { startsWith: "Delete" }, { within: confirm });
  await bob.message("alice", "This message was deleted");
  await eventually(async () => {
    const log = await bob.find("log", "Messages");
    return !(await bob.text(log)).includes("A message about to be deleted");
  }, "bob still shows the deleted message's text");
  await bob.screenshot("edited-and-deleted");
});

test("an attachment is sent and saved with the same bytes", async () => {
  const bytes = Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 37 + 11) % 256));
  const file = path.join(desktop.folder, "notes 1.bin");
  fs.writeFileSync(file, bytes);
  await attachFile(alice, file);
  await bob.message("alice", "notes 1.bin");
  await bob.screenshot("attachment");
  await bob.click("button", "Save notes 1.bin");
  const saved = await eventually(async () => {
    const found = [];
    const downloads = path.join(bob.home, "Downloads");
    for (const dir of [downloads, bob.home])
      if (fs.existsSync(dir)) for (const f of fs.readdirSync(dir)) if (f.startsWith("notes 1")) found.push(path.join(dir, f));
    return found[0];
  }, "the saved file did not appear in bob's Downloads");
  assert.deepEqual(fs.readFileSync(saved), bytes);
});

test("a channel of three: created, two members added, all three see its messages", async () => {
  await carol.start();
  await register(carol, "carol");
  await createChannel(alice, "planning", ["bob", "carol"], { pictures: true });
  await send(alice, "Welcome to planning, both of you");
  for (const member of [bob, carol]) {
    await openConversation(member, "planning");
    await member.message("alice", "Welcome to planning, both of you");
  }
  await send(carol, "Glad to be here");
  await bob.message("carol", "Glad to be here");
  await alice.message("carol", "Glad to be here");
  await carol.screenshot("channel");
});

test("what others write is shown as text and runs nothing", async () => {
  const hostile = ["<img src=x onerror=alert(1)>", "javascript:alert(2)", "<b>bold?</b> and http://127.0.0.1/x"];
  await openConversation(alice, "bob");
  for (const body of hostile) await send(alice, body);
  await openConversation(bob, "alice");
  for (const body of hostile) await bob.message("alice", body.replace(/ and .*/, ""));
  const report = await bob.script(() => {
    const log = document.querySelector('[role="log"]');
    return {
      images: log.querySelectorAll("img").length,
      bold: log.querySelectorAll("b").length,
      scriptLinks: [...document.querySelectorAll("a")].filter((a) => /^\s*javascript:/i.test(a.getAttribute("href") || "")).length,
      links: [...log.querySelectorAll("a")].map((a) => a.dataset.url || a.getAttribute("href")),
    };
  });
  assert.deepEqual(
    { images: report.images, bold: report.bold, scriptLinks: report.scriptLinks },
    { images: 0, bold: 0, scriptLinks: 0 },
  );
  // Only the http: address became a link.
  assert.deepEqual(report.links.filter((l) => l && l !== "#"), ["http://127.0.0.1/x"]);
  // A name with markup: a channel named so is shown as its text, in the list and as the heading.
  const name = '<img src=y onerror=alert(3)><i>odd</i>';
  await createChannel(alice, name);
  const shown = await alice.script(() => ({
    images: document.querySelectorAll("img").length,
    italic: document.querySelectorAll("i").length,
  }));
  assert.deepEqual(shown, { images: 0, italic: 0 });
  // No script ran: an alert would be open now.
  for (const p of [alice, bob])
    await assert.rejects(p.session.switchTo().alert(), (e) => e.name === "NoSuchAlertError");
  await bob.screenshot("rendering-safety");
});

test("a command's error text is shown in words", async () => {
  // The MCP server asked to listen on a port another program holds: mcp_configure's own text is shown.
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
  const taken = holder.address().port;
  try {
    const settings = await openSettings(alice, "The program");
    // The section shows the server's state once it has read it, port and switch included: a port typed
    // before that would be written over.
    const token = await alice.find("textbox", "MCP token", { within: settings });
    await alice.waitForText(token, (t) => t.trim() !== "", "the MCP section does not show the server's state");
    const port = await alice.fill("spinbutton", "Port", String(taken), { within: settings });
    await alice.click("checkbox", "MCP server", { within: settings });
    await port.sendKeys(Key.TAB);
    const wanted = `couldn't listen on 127.0.0.1:${taken}`;
    await alice.find("alert", { includes: wanted }, { within: settings });
    await alice.screenshot("command-error");
  } finally {
    holder.close();
  }
});

test("the MCP server switched on in settings serves the official client with the token the page shows", async () => {
  const settings = await alice.find("tabpanel", "The program");
  const free = await new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const port = await alice.fill("spinbutton", "Port", String(free), { within: settings });
  await port.sendKeys(Key.TAB);
  const checkbox = await alice.find("checkbox", "MCP server", { within: settings });
  if (!(await checkbox.isSelected())) await checkbox.click();
  const token = await eventually(async () => {
    const [el] = await alice.findAll("textbox", "MCP token", settings);
    const text = el ? (await alice.text(el)).trim() : "";
    return /^[A-Za-z0-9_-]{16,}$/.test(text) ? text : null;
  }, "the page shows no MCP token");
  await alice.screenshot("settings");
  const client = spawn(process.execPath, [path.join(desktop.paths.mcpClient, "list_tools.mjs"), `http://127.0.0.1:${free}/mcp`, token]);
  let out = "";
  let err = "";
  client.stdout.on("data", (d) => (out += d));
  client.stderr.on("data", (d) => (err += d));
  if ((await exited(client, kCommandMs, "the MCP client did not end")) !== 0) throw new Error(`the MCP client failed: ${err}`);
  const listed = JSON.parse(out);
  assert.ok(listed.tools.includes("read_messages"), JSON.stringify(listed));
  assert.ok(listed.tools.length > 5);
});

test("a clicked notification opens its conversation", async () => {
  // Alice is on the settings screen; a notification for the DM is shown and clicked.
  const dm = await alice.script(async () => {
    const list = await velnor.invoke("sync_conversations", {});
    return (list.conversations || []).map((m) => m.id).find((id) => id.startsWith("dm:"));
  });
  assert.ok(dm, "alice has no DM");
  await alice.script(
    (conv) => velnor.invoke("notify", { title: "bob", body: "A new message", sound: false, chime: false, conv }),
    dm,
  );
  const shown = await desktop.notifier.waitFor((n) => n.summary === "bob" && n.body === "A new message");
  assert.ok(shown.actions.includes("default"));
  desktop.notifier.click(shown.id);
  const heading = await alice.find("heading", { startsWith: "bob" });
  assert.ok(heading);
  await alice.find("log", "Messages");
  await alice.message("bob", "Hi Alice, Bob here");
  await alice.screenshot("opened-from-notification");
});

test("an unverified sender's mark is shown in words beside the name", async () => {
  // A message stored as from a sender no attested device vouches for (as the core stores one from an
  // unattested device), put into Bob's stopped profile.
  const dm = await bob.script(async () => {
    const list = await velnor.invoke("sync_conversations", {});
    return (list.conversations || []).map((m) => m.id).find((id) => id.startsWith("dm:"));
  });
  assert.ok(dm, "bob has no DM");
  await bob.stop();
  await seed(desktop, bob, dm, 1, ["--from", "alice", "--unverified", "--text", "Unvouched"]);
  await bob.start();
  await openConversation(bob, "alice");
  // Whether the message holding `text` shows the word "unverified" in its header (looked for again while
  // the timeline draws it anew).
  const marked = (text) =>
    eventually(async () => {
      const article = await bob.message("alice", text, { ms: 2000 });
      const shown = await bob.script(
        (a) => [...a.querySelectorAll("header *")].some((e) => e.textContent.trim() === "unverified" && e.checkVisibility()),
        article,
      );
      return { shown };
    }, `bob: the message holding "${text}" could not be read`);
  assert.equal((await marked("Unvouched 1")).shown, true, "the unverified message shows no mark");
  assert.equal((await marked("(now edited)")).shown, false, "a verified message shows the mark");
  await bob.screenshot("unverified");
});

test("the diagnostics view shows the profile's state", async () => {
  await bob.click("button", "Diagnostics", { within: await bob.find("navigation", "Main") });
  await bob.find("region", "Profile state");
  await bob.screenshot("diagnostics");
});
