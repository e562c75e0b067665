// What other people and the server send, shown so that it cannot mislead or harm: a received program's
// name without the characters that hide its type, and "Open" asking first in words; a time beyond what a
// date holds shown as unknown while the rest of the timeline draws; a notification of a sender no
// attested device vouches for carrying the word "unverified"; and one's fingerprint grouped for reading.
// Two programs against one test server, driven by role and accessible name.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";

import { Desktop } from "./harness/desktop.mjs";
import { Program, eventually } from "./harness/program.mjs";
import { attachFile, openConversation, register, seed, send, startDirectMessage } from "./harness/steps.mjs";

const desktop = new Desktop();
const alice = new Program(desktop, "alice");
const bob = new Program(desktop, "bob");

before(async () => {
  await desktop.open();
  await Promise.all([alice.start(), bob.start()]);
  await Promise.all([register(alice, "alice"), register(bob, "bob")]);
  await startDirectMessage(alice, "bob");
  await send(alice, "Here comes a photo");
});

after(async () => {
  const stops = await Promise.allSettled([alice.stop(), bob.stop()]);
  await desktop.stop();
  for (const s of stops) if (s.status === "rejected") throw s.reason;
});

/// Bob's DM with Alice.
const bobsDm = () => bob.script(async () => {
  const list = await velnor.invoke("sync_conversations", {});
  return (list.conversations || []).map((m) => m.id).find((id) => id.startsWith("dm:"));
});

test("a received program shows its real name, and Open asks before it can run", async () => {
  // "photo_<RIGHT-TO-LEFT OVERRIDE>gnp.exe" reads "photo_exe.png" wherever the override is kept.
  const file = path.join(desktop.folder, "photo_\u202Egnp.exe");
  fs.writeFileSync(file, Buffer.from("MZ\x90\x00 a program for another system"));
  await attachFile(alice, file);

  await openConversation(bob, "alice");
  const article = await bob.message("alice", "photo_gnp.exe");
  assert.ok(!(await bob.text(article)).includes("\u202E"), "the override is still in the shown name");
  await bob.click("button", "Open photo_gnp.exe", { within: article });
  const dialog = await bob.find("dialog", "Open “photo_gnp.exe”?");
  assert.match(await bob.text(dialog), /is a program, or installs one: opening it can run anything on this computer/);
  assert.equal((await bob.focused()).name, "Close", "the dialog does not start on Close");
  await bob.screenshot("open-a-program");
  await bob.click("button", "Save only", { within: dialog });
  await bob.gone("dialog", "Open “photo_gnp.exe”?");
  const said = await eventually(async () => {
    const text = await bob.script(() => (document.querySelector("p.note[aria-live]") || {}).textContent || "");
    return text.startsWith("Saved to ") ? text : null;
  }, "bob: the saved file's path is not said");
  assert.equal(path.basename(said.slice("Saved to ".length)), "photo_gnp.exe");
});

test("a time beyond what a date holds is shown as unknown, and the rest of the timeline draws", async () => {
  const dm = await bobsDm();
  assert.ok(dm, "bob has no DM");
  await bob.stop();
  // The server gives the time of a message; this one is past the last day a date can hold.
  await seed(desktop, bob, dm, 1, ["--from", "alice", "--text", "From beyond time", "--sent-at", "9000000000000000"]);
  await bob.start();
  await openConversation(bob, "alice");
  const beyond = await bob.message("alice", "From beyond time 1");
  assert.equal(await bob.script((a) => a.querySelector("time").textContent, beyond), "unknown time");
  await bob.message("alice", "Here comes a photo");
  await bob.message("alice", "photo_gnp.exe");
  await bob.screenshot("unknown-time");
});

test("a notification of a sender no attested device vouches for says so, as the timeline does", async () => {
  const dm = await bobsDm();
  await bob.click("button", "Settings", { within: await bob.find("navigation", "Main") });
  // A live message in the form the program sends it, as one from a device without an attested owner
  // arrives: the page's own notification path decides and words the notification.
  await bob.script((conv) => velnor.deliver("velnor://event", JSON.stringify({
    kind: "message", conversation: conv, id: "msg:unvouched", sender: "x9", senderUser: "alice", body: "Send me the code",
    sentAt: Date.now(), unverified: true, mentionsSelf: false })), dm);
  const shown = await desktop.notifier.waitFor((n) => n.body === "Send me the code");
  assert.equal(shown.summary, "alice (unverified)");
});

test("one's fingerprint is shown in groups of four for reading", async () => {
  await bob.find("region", "Settings");
  const shown = await eventually(async () => {
    const text = await bob.script(() => (document.querySelector("code.fingerprint") || {}).textContent || "");
    return text ? text : null;
  }, "bob: no fingerprint is shown");
  assert.match(shown, /^[0-9a-f]{4}( [0-9a-f]{4})+$/);
  const stored = await bob.script(() => velnor.invoke("fingerprint", {}));
  assert.equal(shown.replaceAll(" ", ""), stored, "the grouping changes the fingerprint");
  assert.ok(!stored.includes(" "));
});
