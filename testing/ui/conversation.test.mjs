// A conversation as people read it: the send gate said in words and gone once it is clear, one's messages
// marked sent, delivered and read, an image seen in the message, a day's heading, the sender named once for
// a run, the date beside the time of an older message, a sealed file opened in place, and the keyboard
// moving between messages. Two programs against one test server, driven by role and accessible name.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Key, Program, eventually } from "./harness/program.mjs";
import { attachFile, markOf, messageAction, openConversation, register, seed, send, startDirectMessage } from "./harness/steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");

// A 3 × 2 red PNG.
const kPng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGM4IScHQQxwFgBBAAYZPEVBlgAAAABJRU5ErkJggg==", "base64");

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

test("the send gate says in words who is not verified, and its banner goes once they are", async () => {
  // The send step checks the banner's and the held message's words, and that the banner is gone after
  // the fingerprints were compared and the message sent again.
  await startDirectMessage(alice, "bob");
  await send(alice, "Hello Bob, can you read this?", { gate: "verify" });
  await alice.screenshot("gate-cleared");
});

test("one's message is marked sent, then delivered once the other's device has it, then read once they open it", async () => {
  await send(alice, "Are you there?");
  // Bob's program runs but his window has not opened the conversation: his device has the message.
  await markOf(alice, "Are you there?", "Delivered");
  await openConversation(bob, "alice");
  await bob.message("alice", "Are you there?");
  await markOf(alice, "Are you there?", "Read");
  await alice.screenshot("marks");
  // Opened again, the conversation reads the receipts the server keeps.
  await alice.click("button", "Settings", { within: await alice.find("navigation", "Main") });
  await openConversation(alice, "bob");
  await markOf(alice, "Are you there?", "Read");
});

test("a received image is shown in the message, and the sender is named once for a run", async () => {
  const file = path.join(desktop.folder, "red square.png");
  fs.writeFileSync(file, kPng);
  await attachFile(alice, file);
  const article = await bob.message("alice", "red square.png");
  const image = await bob.find("img", "red square.png", { within: article });
  const size = await eventually(() => bob.script((img) => img.complete && img.naturalWidth ? [img.naturalWidth, img.naturalHeight] : null, image),
                                "bob: the image was not decoded");
  assert.deepEqual(size, [3, 2]);
  await bob.find("button", "Save red square.png", { within: article });

  // Two more from alice in a row: the last two show her name no more (the image's message began the run).
  for (const text of ["First of a run", "Second of a run"]) await send(alice, text);
  const second = await bob.message("alice", "Second of a run");
  assert.equal(await bob.script((a) => a.querySelectorAll("header .sender-name, .avatar").length, second), 0);
  assert.match(await bob.script((a) => a.getAttribute("aria-label"), second), /^Message from alice$/);
  await bob.screenshot("image-and-run");
});

test("an older message shows its day's heading and its date, and a sealed file is opened in place", async () => {
  const dm = await bob.script(async () => (await velnor.invoke("sync_conversations", {})).conversations.map((m) => m.id)
    .find((id) => id.startsWith("dm:")));
  // A sealed copy of the image (AES-256-GCM, the tag after the bytes), as a client that seals its files sends it.
  const key = crypto.randomBytes(32);
  const nonce = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv("aes-256-gcm", key, nonce);
  const sealed = Buffer.concat([cipher.update(kPng), cipher.final(), cipher.getAuthTag()]);
  const attachment = JSON.stringify({ name: "sealed square.png", mime: "image/png", size: kPng.length,
                                      key: key.toString("base64"), nonce: nonce.toString("base64"),
                                      ciphertextB64: sealed.toString("base64") });
  const threeDaysAgo = new Date();
  threeDaysAgo.setDate(threeDaysAgo.getDate() - 3);
  threeDaysAgo.setHours(9, 30, 0, 0);
  await bob.stop();
  await seed(desktop, bob, dm, 1, ["--from", "alice", "--text", "From three days ago", "--sent-at", String(threeDaysAgo.getTime()),
                                   "--attachment", attachment]);
  await bob.start();
  const log = await openConversation(bob, "alice");
  const old = await bob.message("alice", "From three days ago");
  const weekday = threeDaysAgo.toLocaleDateString([], { weekday: "long" });
  await bob.find("heading", { startsWith: weekday }, { within: log });
  await bob.find("heading", "Today", { within: log });
  const time = await bob.script((a) => a.querySelector("time").textContent, old);
  assert.ok(time.includes(String(threeDaysAgo.getDate())), `the time "${time}" names no date`);
  const image = await bob.find("img", "sealed square.png", { within: old });
  const size = await eventually(() => bob.script((img) => img.complete && img.naturalWidth ? [img.naturalWidth, img.naturalHeight] : null, image),
                                "bob: the sealed image was not decoded");
  assert.deepEqual(size, [3, 2]);
  await bob.screenshot("days-and-sealed-file");
});

test("the keyboard moves between messages and into their actions; a deletion keeps the focus on the message", async () => {
  await openConversation(alice, "bob");
  await send(alice, "Soon to be deleted");
  const log = await alice.find("log", "Messages");
  await alice.script((l) => l.focus(), log);
  await alice.press(Key.ARROW_UP);
  assert.match((await alice.focused()).article, /Soon to be deleted/);
  await alice.press(Key.ARROW_UP);
  assert.match((await alice.focused()).article, /Second of a run/);
  await alice.press(Key.END);
  assert.match((await alice.focused()).article, /Soon to be deleted/);
  // Tab goes into the message's actions, drawn now that the focus is in it.
  await alice.press(Key.TAB);
  assert.equal((await alice.focused()).name, "Reply");

  await messageAction(alice, await alice.message("alice", "Soon to be deleted"), "Delete");
  const dialog = await alice.find("dialog", "Delete message");
  assert.equal((await alice.focused()).name, "Close", "the delete dialog does not start on Close");
  await alice.click("button", "Delete for everyone", { within: dialog });
  await eventually(async () => {
    const now = await alice.focused();
    return now.tag === "article" && /This message was deleted/.test(now.article);
  }, "alice: the focus did not stay on the deleted message");
  await bob.message("alice", "This message was deleted");
});
