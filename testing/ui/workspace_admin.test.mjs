// Running a workspace in the window: a member added at once and one removed, invitations and links revoked
// and declined, the directory switched on with an entry hidden, profiles everywhere and in the workspace,
// notifications, plugins and emoji, the order of the workspaces and one archived. Real programs against one
// test server, driven by role and accessible name (docs/desktop.md); pictures in <build>/ui/screens/.
import assert from "node:assert/strict";

import { Desktop } from "./harness/desktop.mjs";
import { eventually } from "./harness/program.mjs";
import { cast } from "./harness/scenarios.mjs";
import { markOf, neverMarkedRead, openConversation, register, send, startDirectMessage } from "./harness/steps.mjs";
import { chooseFile, chooseWorkspace, createWorkspace, row, said, selectOption, workspaceSection, writePng }
  from "./harness/workspace_steps.mjs";

const desktop = new Desktop();
const { programs: everyone, scenario } = cast(desktop, ["alice", "bob", "carol"]);
const [alice, bob, carol] = everyone;

/// Invites `whom` into `workspace` from alice's Members section.
async function invite(whom, workspace) {
  const members = await workspaceSection(alice, workspace, "Members");
  await alice.click("button", "Invite a user", { within: members });
  const dialog = await alice.find("dialog", "Invite a user");
  await alice.fill("searchbox", "Search users", whom, { within: dialog });
  await alice.click("button", { includes: whom }, { within: await alice.find("list", "Users", { within: dialog }) });
  await said(alice, members, `${whom} is invited to ${workspace}`);
}

scenario("alice adds bob to her workspace at once; an invitation of carol is revoked, another declined", async () => {
  await Promise.all(everyone.map((p) => register(p, p.name)));
  await createWorkspace(alice, "Acme");
  const members = await workspaceSection(alice, "Acme", "Members");
  await alice.click("button", "Add a member", { within: members });
  const add = await alice.find("dialog", "Add a member");
  await alice.fill("searchbox", "Search users", "bob", { within: add });
  await alice.click("button", { includes: "bob" }, { within: await alice.find("list", "Users", { within: add }) });
  await said(alice, members, "bob is a member of Acme");
  await row(alice, members, "Members of Acme", "bob");
  // The server tells bob, whose switcher shows the workspace.
  await chooseWorkspace(bob, "Acme");

  await invite("carol", "Acme");
  let invitations = await workspaceSection(alice, "Acme", "Invitations");
  await alice.click("button", "Revoke the invitation of carol", { within: invitations });
  await said(alice, invitations, "The invitation of carol is revoked");
  await row(alice, invitations, "Invitations of Acme", "revoked");

  await invite("carol", "Acme");
  await carol.click("button", { startsWith: "Invitations" }, { within: await carol.find("navigation", "Workspaces") });
  const mine = await carol.find("dialog", "Invitations");
  await row(carol, mine, "Your invitations", "revoked");
  await carol.click("button", "Decline the invitation to Acme", { within: mine });
  await said(carol, mine, "You declined the invitation to Acme");
  await carol.click("button", "Close", { within: mine });
  invitations = await workspaceSection(alice, "Acme", "Invitations");
  await row(alice, invitations, "Invitations of Acme", "declined");
});

scenario("a revoked invite link admits nobody, in the server's words", async () => {
  const invitations = await workspaceSection(alice, "Acme", "Invitations");
  await alice.click("button", "Create an invite link", { within: invitations });
  const link = (await alice.text(await alice.find("textbox", "New invite link", { within: invitations }))).trim();
  const token = link.slice("velnor://invite/".length);
  await alice.click("button", `Revoke link ${token}`, { within: invitations });
  await said(alice, invitations, "The link is revoked");
  await row(alice, invitations, "Invite links of Acme", "revoked");
  await carol.openLink(link);
  const dialog = await carol.find("dialog", "Invitation");
  await carol.waitForText(dialog, (t) => t.includes("(revoked"), "the invitation does not say it is revoked");
  await carol.click("button", "Join the workspace", { within: dialog });
  await carol.find("alert", "revoked", { within: dialog });
  await carol.click("button", "Close", { within: dialog });
});

scenario("the directory switched on; bob's profiles shown; alice hides him, which a member does not see", async () => {
  const settings = await workspaceSection(alice, "Acme", "Settings");
  await alice.click("checkbox", "The workspace has a directory", { within: settings });
  await alice.click("button", "Save settings", { within: settings });
  await said(alice, settings, "The settings of Acme are saved");

  const profile = await workspaceSection(bob, "Acme", "Your profile");
  await bob.fill("textbox", "Title", "Quartermaster", { within: profile });
  await bob.click("button", "Save your profile", { within: profile });
  await said(bob, profile, "Your profile is saved");
  await bob.fill("textbox", "Name in Acme", "Bob of Acme", { within: profile });
  await bob.click("button", "Save your profile in Acme", { within: profile });
  await said(bob, profile, "Your profile in Acme is saved");
  await bob.screenshot("workspace-profile");

  // Alice sees his title in the directory and his name in Acme among the members.
  let directory = await workspaceSection(alice, "Acme", "Directory");
  await row(alice, directory, "Directory of Acme", "Quartermaster");
  await alice.click("button", "Hide bob in the directory", { within: directory });
  await said(alice, directory, "bob is hidden in the directory");
  await row(alice, directory, "Directory of Acme", "hidden by an administrator");
  await alice.screenshot("workspace-directory");
  const members = await workspaceSection(alice, "Acme", "Members");
  await row(alice, members, "Members of Acme", "Bob of Acme");

  // A member is offered no hiding; bob, hidden, still sees his own entry.
  directory = await workspaceSection(bob, "Acme", "Directory");
  await row(bob, directory, "Directory of Acme", "Quartermaster");
  assert.equal((await bob.findAll("button", { startsWith: "Hide" }, directory)).length, 0);

  // Switched back on for bob: alice shows him again.
  directory = await workspaceSection(alice, "Acme", "Directory");
  await alice.click("button", "Show bob in the directory", { within: directory });
  await said(alice, directory, "bob is shown in the directory again");
});

// Hidden read receipts go both ways: nobody sees bob's, and bob sees nobody's.
scenario("bob hides his read receipts: alice is shown none of his, and he none of hers", async () => {
  let profile = await workspaceSection(bob, "Acme", "Your profile");
  await bob.click("checkbox", "Hide my read receipts", { within: profile });
  await bob.click("button", "Save your profile", { within: profile });
  await said(bob, profile, "Your profile is saved");
  await startDirectMessage(alice, "bob");
  await send(alice, "Hello bob");
  await send(alice, "Did you read the minutes?");
  await openConversation(bob, "alice");
  await bob.message("alice", "Did you read the minutes?");
  await send(bob, "Hello alice");
  await send(bob, "I did, quietly");
  await alice.message("bob", "I did, quietly");
  await neverMarkedRead(alice, "Did you read the minutes?");
  await neverMarkedRead(bob, "I did, quietly");
  // Opened again, the conversation reads the receipts the server keeps: still none of bob's.
  await alice.click("button", { endsWith: "Acme" }, { within: await alice.find("list", "Workspaces") });
  await openConversation(alice, "bob");
  await neverMarkedRead(alice, "Did you read the minutes?");

  profile = await workspaceSection(bob, "Acme", "Your profile");
  await bob.click("checkbox", "Hide my read receipts", { within: profile });
  await bob.click("button", "Save your profile", { within: profile });
  await said(bob, profile, "Your profile is saved");
  await openConversation(bob, "alice");
  await markOf(bob, "I did, quietly", "Read");
});

scenario("bob's notifications of the workspace, alice's plugins and a custom emoji deleted", async () => {
  let settings = await workspaceSection(bob, "Acme", "Settings");
  await selectOption(bob, "Notify me in Acme of", "Mentions only", { within: settings });
  await said(bob, settings, "Notifications of Acme: mentions only");
  // Read back from the settings document when the section opens again.
  settings = await workspaceSection(bob, "Acme", "Settings");
  const level = await bob.find("combobox", "Notify me in Acme of", { within: settings });
  await eventually(async () => (await bob.script((s) => s.value, level)) === "mentions",
                   "bob's workspace level does not read back as mentions only");
  assert.equal((await bob.findAll("checkbox", "Polls", settings)).length, 0, "a member is offered the plugins");

  settings = await workspaceSection(alice, "Acme", "Settings");
  await alice.click("checkbox", "Polls", { within: settings });
  await said(alice, settings, "Polls on in Acme");
  await alice.fill("textbox", "Emoji name", "wave", { within: settings });
  await chooseFile(alice, "Emoji image", writePng(desktop.folder, "wave.png", [40, 120, 230]), { within: settings });
  await alice.click("button", "Add emoji", { within: settings });
  await row(alice, settings, "Custom emoji of Acme", ":wave:");
  await alice.screenshot("workspace-plugins-and-emoji");
  await alice.click("button", "Delete :wave:", { within: settings });
  await said(alice, settings, ":wave: is deleted");
  await row(alice, settings, "Custom emoji of Acme", "No custom emoji");

  settings = await workspaceSection(bob, "Acme", "Settings");
  await bob.waitForText(settings, (t) => t.includes("Plugins: Polls."), "bob does not see the plugin switched on");
});

scenario("alice removes bob; the counts of what he left are shown", async () => {
  const members = await workspaceSection(alice, "Acme", "Members");
  await alice.click("button", "Remove Bob of Acme", { within: members });
  const confirm = await alice.find("dialog", "Remove Bob of Acme");
  await alice.click("button", "Remove from the workspace", { within: confirm });
  await said(alice, members, "Bob of Acme left Acme");
  await alice.gone("listitem", { includes: "Bob of Acme" }, { within: members });
  // The server tells bob: Acme leaves his switcher.
  await bob.gone("button", { endsWith: "Acme" }, { within: await bob.find("list", "Workspaces") });
});

scenario("alice orders her workspaces, and archives one", async () => {
  await createWorkspace(alice, "Zeta");
  await alice.click("button", "Reorder workspaces", { within: await alice.find("navigation", "Workspaces") });
  const order = await alice.find("dialog", "Reorder workspaces");
  await alice.click("button", "Move Zeta up", { within: order });
  await alice.screenshot("reorder-workspaces");
  await alice.click("button", "Close", { within: order });
  const rail = await alice.find("list", "Workspaces");
  // The rail shows each workspace's initials; its buttons are named by the workspaces' names.
  await eventually(async () => /Zeta[\s\S]*Acme/.test((await alice.script((l) => [...l.querySelectorAll("button")]
    .map((b) => b.getAttribute("aria-label")).join(" "), rail))), "the switcher does not put Zeta before Acme");

  const settings = await workspaceSection(alice, "Zeta", "Settings");
  await alice.click("button", "Archive the workspace", { within: settings });
  await said(alice, settings, "Zeta is archived");
});
